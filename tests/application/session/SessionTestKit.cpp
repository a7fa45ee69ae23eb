/*
 * Builds the surroundings of a display session for tests: recording neighbours that write a line
 * into one shared transcript when the session calls them, a handshake that turns wire messages
 * into readings, and a fixture that runs everything on a step executor and a virtual clock. A test
 * starts the session, connects a peer, delivers messages and then compares the transcript. The
 * fixture runs the executor after each input it passes on, so what the input caused is on record
 * when the call returns. Openings, plans and panel holds can be made to wait on a queue until the
 * test releases them.
 */
#include "SessionTestKit.h"

#include "application/handshake/InputMapping.h"
#include "application/handshake/WireMapping.h"
#include "wire/control/CameraMessages.h"
#include "core/common/EnumTokens.h"

#include <asio/post.hpp>

namespace ov::testing {

namespace {
namespace R = session::Reading;
namespace E = SessionEvents;

// The build under test and the peer computers both use this range, so their versions meet by
// default. The result is dereferenced unchecked, so the two versions must form a range that make
// accepts.
ProtocolVersionRange sessionRange() {
    return *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1});
}

/// A surface whose presenters draw nothing; its panel never changes. It says when its picture is
/// removed.
class QuietSurface final : public StageSurface, FramePresenter, CursorPresenter, OverlayPresenter, PanelFactsProvider {
public:
    explicit QuietSurface(SessionTranscript& transcript) : transcript_(transcript) {}
    // The surface is its own presenter, cursor, overlay and panel source, so these references live
    // exactly as long as the surface.
    FramePresenter& presenter() override { return *this; }
    CursorPresenter& cursorPresenter() override { return *this; }
    OverlayPresenter& overlayPresenter() override { return *this; }
    PanelFactsProvider& panelFacts() override { return *this; }

    void attach(asio::any_io_executor, std::weak_ptr<FramePresenterOutput>) override {}
    void present(DisplaySample) override {}
    void flush(bool removingImage) override {
        if (removingImage) {
            transcript_.add("surface removes its picture");
        }
    }
    void updateImage(CursorImage image) override {
        transcript_.add("cursor image " + std::to_string(image.pixelSize.width) + "x" +
                        std::to_string(image.pixelSize.height));
    }
    void updatePresence(const CursorSample&) override {}
    void reset() override {}
    void present(std::optional<OverlayPicture>) override {}
    void present(OverlayPicture, DisplaySample) override {}
    // The same panel that the stage plans with, so planning and the opened surface agree.
    asio::awaitable<std::optional<DisplayPanel>> currentPanel() override { co_return ScriptedStage::panel(); }
    /// The panel it is on, then nothing more.
    AsyncQueue<std::optional<DisplayPanel>> panelUpdates() override {
        // A new queue for each call, filled before it is returned, so each caller finds the
        // current panel waiting.
        AsyncQueue<std::optional<DisplayPanel>> updates;
        updates.push(ScriptedStage::panel());
        return updates;
    }

private:
    // Borrowed, so the transcript must outlive the surface. The fixture declares its transcript
    // before the stage and the session, and members are destroyed in reverse order.
    SessionTranscript& transcript_;
};

// Writes its number into each line, so a transcript can tell a pipeline from its successor:
// "pipeline 1 handed over", then "pipeline 2 configured for 7".
class RecordingPipeline final : public session::PicturePipeline {
public:
    RecordingPipeline(SessionTranscript& transcript, int number,
                      std::shared_ptr<std::optional<session::PictureStatisticsWindow>> window)
        : transcript_(transcript), number_(number), window_(std::move(window)) {}
    void configure(const session::AnnouncedStream& stream) override {
        transcript_.add("pipeline " + std::to_string(number_) + " configured for " +
                        std::to_string(stream.generation.value()));
    }
    void stop(session::PicturePipeline* successor) override {
        // The successor is only tested for null: a pipeline that follows means a handover, none
        // means a plain stop.
        transcript_.add("pipeline " + std::to_string(number_) + (successor ? " handed over" : " stopped"));
    }
    void removePicture() override { transcript_.add("pipeline " + std::to_string(number_) + " removes its picture"); }
    void resizeOverlay(PixelSize size) override {
        transcript_.add("pipeline " + std::to_string(number_) + " overlay at " + std::to_string(size.width) + "x" +
                        std::to_string(size.height));
    }
    // Leaves no line, so clock estimates don't disturb the expected transcripts.
    void updateClockOffset(std::optional<ClockOffsetEstimate>) override {}
    void recordCursor(const CursorSample& sample) override {
        transcript_.add("pipeline " + std::to_string(number_) + " records cursor " +
                        (sample.presence.isVisible() ? "visible" : "hidden"));
    }
    std::optional<session::PictureStatisticsWindow> closeStatisticsWindow(LinkKind link,
                                                                          const ProcessResources&) override {
        transcript_.add("pipeline " + std::to_string(number_) + " closes its window over " +
                        std::string(toToken(link)));
        // Read when the window closes, not when the pipeline was built. A test can therefore
        // change the shared value later and pipelines already made will return the new one; an
        // empty value means no statistics.
        return *window_;
    }

private:
    SessionTranscript& transcript_;
    int number_;
    std::shared_ptr<std::optional<session::PictureStatisticsWindow>> window_;
};
} // namespace

// Puts n in the last byte and sets the version 4 and variant bits of a UUID. For n = 1 this gives
// 00000000-0000-4000-8000-000000000001, and the same n gives the same connection again.
ConnectionID sessionConnection(std::uint8_t n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = n;
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    return ConnectionID(Uuid(bytes));
}

// Reads back only the last byte, which undoes sessionConnection: 1 becomes "C1". Identifiers made
// another way can share a name.
std::string sessionConnectionName(const ConnectionID& id) {
    return "C" + std::to_string(id.uuid().bytes()[15]);
}

// Here n goes into the first byte, so computer 1 and connection 1 have different UUIDs.
InstallationID sessionComputer(std::uint8_t n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[0] = n;
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    return InstallationID(Uuid(bytes));
}

// Only the installation differs with n; two computers share name, model and versions, so tell them
// apart by identifier.
PeerDescription sessionComputerPeer(std::uint8_t n) {
    PeerDescription peer;
    peer.installationID = sessionComputer(n);
    peer.name = "Studio";
    peer.role = Role::computer;
    peer.modelFamily = ComputerModelFamily::macStudio;
    peer.protocolVersions = sessionRange();
    return peer;
}

BuildVersions sessionBuild() { return BuildVersions{AppVersion{}, sessionRange()}; }

// The number is ignored because the greeting carries no identity here; ScriptedHandshake::receive
// supplies the computer's facts.
wire::ControlMessage computerGreetingMessage(std::uint8_t) { return wire::ComputerGreeting{}; }
wire::ControlMessage streamAnnouncementMessage(std::uint64_t generation) {
    wire::StreamAnnouncement announcement;
    // The wire field has 32 bits, so a generation of 4294967297 would arrive as 1.
    announcement.generation = static_cast<std::uint32_t>(generation);
    // ScriptedHandshake doesn't read this size; the stream's profile comes from its
    // announcedProfile.
    announcement.width = 1920;
    announcement.height = 1080;
    return announcement;
}
wire::ControlMessage goodbyeMessage(wire::WireGoodbyeReason reason) { return wire::GoodbyeNotice{reason}; }
wire::ControlMessage sleepMessage() { return wire::SleepNotice{wire::WireSleepReason::systemSleep}; }
wire::ControlMessage wakeMessage() { return wire::WakeNotice{}; }

// Queued readings go first, one per message and whatever its kind. Otherwise the first matching
// kind decides, and a message that matches none, or whose feature isn't shared, reads as ignored.
session::MessageFromComputer ScriptedHandshake::receive(const wire::ControlMessage& message, MonotonicInstant) {
    if (!readings.empty()) {
        // Taken out before the pop, which destroys the front element. Returning here skips the
        // bookkeeping below: a queued greeting doesn't fill facts_, so the computer still doesn't
        // count as accepted.
        auto reading = std::move(readings.front());
        readings.pop_front();
        return reading;
    }
    if (message.as<wire::ComputerGreeting>()) {
        // Each greeting is read as computer 1, whichever connection it came on. Until this has
        // run, computer() and linkViews() are empty and isComputerAccepted() is false.
        facts_ = ComputerFacts{sessionComputerPeer(1), localLink_, false};
        return R::Greeted{*facts_};
    }
    if (const auto* announced = message.as<wire::StreamAnnouncement>()) {
        return R::StreamAnnounced{session::AnnouncedStream{CaptureGeneration(announced->generation), 1,
                                                           announcedProfile.value_or(StreamProfile{})}};
    }
    if (const auto* goodbye = message.as<wire::GoodbyeNotice>()) {
        using G = wire::WireGoodbyeReason;
        // A reason other than these two reads as quitting.
        const PeerFarewell farewell = goodbye->reason == G::disconnect       ? PeerFarewell::disconnecting
                                      : goodbye->reason == G::stoppedSharing ? PeerFarewell::stoppedSharing
                                                                             : PeerFarewell::quitting;
        return R::Notice{PeerNotice::of(farewell)};
    }
    if (const auto* sleep = message.as<wire::SleepNotice>()) {
        // Kept until a wake notice arrives; a goodbye doesn't clear it.
        sleepReason_ = sleep->reason;
        return R::Notice{PeerNotice::of(PeerFarewell::sleeping)};
    }
    if (message.as<wire::WakeNotice>()) {
        sleepReason_.reset();
        return R::Notice{PeerNotice::awake()};
    }
    if (const auto* probe = message.as<wire::TimeProbe>()) {
        return R::TimeProbeAsked{*probe};
    }
    // Without the shared feature the request falls through to the end and is ignored, as are
    // input, camera and keyboard messages below.
    if (const auto* desktop = message.as<wire::DesktopControlRequest>(); desktop && features_.desktopControl) {
        return R::DesktopControlRequested{desktop->active};
    }
    if (const auto* input = message.as<wire::DesktopInput>(); input && features_.desktopControl) {
        return R::DesktopInput{mapping::desktopInputEvents(*input)};
    }
    if (const auto* format = message.as<wire::CameraFormatRequest>(); format && features_.camera) {
        return R::CameraFormatRequested{mapping::cameraFormat(format->format)};
    }
    if (message.as<wire::CameraPictureRequest>() && features_.camera) {
        return R::CameraPictureRequested{};
    }
    if (const auto* cursor = message.as<wire::CursorPosition>()) {
        // Only the sequence comes from the message; the cursor always reads as hidden.
        return R::CursorMoved{cursor->sequence, CursorPresence::hidden(), std::nullopt};
    }
    if (const auto* lock = message.as<wire::ComputerLockState>()) {
        return R::ComputerLocked{lock->locked};
    }
    if (const auto* start = message.as<wire::SpeedTestStart>()) {
        return R::SpeedTestStarted{*start};
    }
    if (const auto* cancel = message.as<wire::SpeedTestCancel>()) {
        return R::SpeedTestCancelled{cancel->test};
    }
    if (const auto* beat = message.as<wire::HealthBeat>()) {
        return R::HealthBeat{*beat};
    }
    if (const auto* keyboardMouse = message.as<wire::KeyboardMouseState>(); keyboardMouse && features_.keyboardMouse) {
        using W = wire::WireKeyboardMouseState;
        return R::KeyboardMouseStated{keyboardMouse->state == W::ready             ? KeyboardMouseStatus::ready
                                      : keyboardMouse->state == W::needsPermission ? KeyboardMouseStatus::needsPermission
                                                                                   : KeyboardMouseStatus::turnedOff};
    }
    return R::Ignored{};
}

// Translates the readings that concern the session's state and stamps each with this handshake's
// connection. The others, such as input or time probes, give no event.
std::optional<DisplaySessionEvent> ScriptedHandshake::sessionEvent(const session::MessageFromComputer& reading) const {
    if (const auto* greeted = std::get_if<R::Greeted>(&reading)) {
        return E::ComputerGreeted{connection_, greeted->facts, localLink_};
    }
    if (const auto* announced = std::get_if<R::StreamAnnounced>(&reading)) {
        return E::StreamAnnounced{connection_, announced->stream.generation};
    }
    if (const auto* notice = std::get_if<R::Notice>(&reading)) {
        return E::NoticeReceived{connection_, notice->notice};
    }
    if (const auto* locked = std::get_if<R::ComputerLocked>(&reading)) {
        return E::ComputerLockChanged{connection_, locked->locked};
    }
    // receive never produces this reading by itself; a test has to queue it in readings.
    if (std::holds_alternative<R::ProtocolViolation>(reading)) {
        return E::ConnectionEnded{connection_, ConnectionFailure::Kind::protocolViolation};
    }
    return std::nullopt;
}

// Sleeping has its own message; any other farewell is sent as a goodbye with the reason quit.
wire::ControlMessage ScriptedHandshake::notice(PeerFarewell farewell) const {
    if (farewell == PeerFarewell::sleeping) {
        return wire::SleepNotice{};
    }
    return wire::GoodbyeNotice{wire::WireGoodbyeReason::quit};
}

std::optional<wire::ControlMessage> ScriptedHandshake::statement(const DisplayPanel&) {
    if (stated_ && !restatesEveryPanel) {
        return std::nullopt;
    }
    // This also turns hasStated() true and lets statedFrameLimit() return the limit, which is
    // withheld before the first statement.
    stated_ = true;
    return wire::DisplayGreeting{};
}

std::optional<std::pair<LinkKind, LinkKind>> ScriptedHandshake::linkViews() const {
    if (!facts_) {
        return std::nullopt;
    }
    return std::pair(localLink_, facts_->linkView);
}

wire::ControlMessage ScriptedHandshake::incompatibleRefusal() const {
    return wire::Refusal{wire::WireRefusalReason::incompatibleVersion, wire::ProtocolVersions::thisBuild()};
}

wire::ControlMessage ScriptedHandshake::unsupportedStreamRefusal() const {
    return wire::Refusal{wire::WireRefusalReason::unsupportedStream, wire::ProtocolVersions::thisBuild()};
}

asio::awaitable<void> RecordingPowerActivities::keepPanelAwake(bool wanted, InstallationID,
                                                               std::optional<DisplaySleepCause>, bool,
                                                               bool computerAsleep) {
    // Waits before writing its line, so the transcript shows the change at its release, not at the
    // request. The flag is read on entry: clearing it doesn't free a call that already waits.
    if (holdsPanelHolds) {
        co_await held_.next(asio::use_awaitable);
    }
    transcript_.add(std::string("panel awake ") + (wanted ? "held" : "released") +
                    (computerAsleep ? " (computer asleep)" : ""));
}

asio::awaitable<void> RecordingPowerActivities::forget(InstallationID) {
    transcript_.add("power forgets computer");
    co_return;
}

asio::awaitable<void> RecordingPowerActivities::lightPanel() {
    transcript_.add("panel lit");
    co_return;
}

ScriptedStage::ScriptedStage(SessionTranscript& transcript)
    : transcript_(transcript), surface_(std::make_shared<QuietSurface>(transcript)) {}

// Whichever computer asks, the result is the one surface made in the constructor, so a surface
// closed and opened again is the same object.
asio::awaitable<std::shared_ptr<StageSurface>> ScriptedStage::openSurface(InstallationID) {
    if (holdsOpenings) {
        co_await held_.next(asio::use_awaitable);
    }
    transcript_.add("surface opened");
    co_return surface_;
}

asio::awaitable<void> ScriptedStage::closeSurface(InstallationID) {
    transcript_.add("surface closed");
    co_return;
}

asio::awaitable<std::optional<DisplayPanel>> ScriptedStage::plannedPanel(InstallationID) {
    if (holdsPlans) {
        // Openings wait on this same queue, and each release() pushes a single value. With both
        // flags set, a test must release once for each waiting call.
        co_await held_.next(asio::use_awaitable);
    }
    co_return panel();
}

DisplayPanel ScriptedStage::panel() {
    // The sizes agree with each other: 1440x900 points at scale 2.0 are 2880x1800 pixels.
    return DisplayPanel(PixelSize{2880, 1800}, PixelSize{2880, 1800}, PointSize{1440, 900}, BackingScale{2.0}, true,
                        RefreshRate(60), PhysicalSize{302.0, 189.0});
}

std::shared_ptr<session::PicturePipeline> ScriptedPictures::make(int, std::shared_ptr<FrameReceiver>, std::shared_ptr<StageSurface>,
                                                                 std::function<void(session::PictureReport)> report) {
    // Stored before counting, so the first pipeline is number 1, and report() speaks for the one
    // built last.
    reports_.push_back(std::move(report));
    transcript_.add("pipeline " + std::to_string(reports_.size()) + " built");
    auto pipeline = std::make_shared<RecordingPipeline>(transcript_, static_cast<int>(reports_.size()), window);
    // Held weakly, so alive() counts only pipelines that somebody else still keeps.
    built_.push_back(pipeline);
    return pipeline;
}

// The clock is built on the step executor, so step must stay declared before it. The environment
// shares the stage and pictures with the fixture, so flags a test sets on them later still take
// effect.
SessionFixture::SessionFixture() : clock(std::make_shared<VirtualClock>(step, MonotonicInstant(1'000'000'000))) {
    environment.build = sessionBuild();
    environment.clock = clock;
    environment.log = log;
    environment.surfaces = stage;
    environment.pictures = pictures;
}

SessionFixture::~SessionFixture() {
    if (session) {
        // Ending the mailbox first and running the executor lets the session handle the end of its
        // input before it is stopped. A test that never started a session skips all this.
        session->mailbox()->finish();
        step.runReady();
        // What the session started ends before the executor stops running.
        session->stop();
        step.runReady();
    }
}

void SessionFixture::startSession() {
    // The callback captures the fixture, which holds because the destructor stops the session
    // before the members go.
    session = std::make_shared<DisplaySession>(
        step.executor(), computer, environment, board, activities, DisplaySessionFacts{CableState::unknown(), {}},
        [this](InstallationID, std::shared_ptr<DisplaySessionMailbox>) -> asio::awaitable<void> {
            ++dormantCalls;
            lines.add("dormant");
            co_return;
        });
    session->start();
    step.runReady();
}

// Needs a started session. Using a number again replaces its entries in peers, heard and
// handshakes, so later deliveries go with the new ones.
std::shared_ptr<FakeDisplayPeerConnection> SessionFixture::connect(std::uint8_t n, session::SharedFeatures features,
                                                                   bool sealed, bool inSetup, bool sealsData) {
    const ConnectionID id = sessionConnection(n);
    FakeDisplayPeerConnection::DisplayFacts displayFacts;
    displayFacts.isControlSealed = sealed;
    displayFacts.peerAddress = connectionsAddress;
    FakePeerConnection::Facts facts;
    facts.interface = connectionsInterface;
    // Sealed data needs sealed control too; with sealed false, sealsData has no effect.
    if (sealed && sealsData) {
        facts.securityMode = ConnectionSecurityMode::sealed;
    }
    auto peer = std::make_shared<FakeDisplayPeerConnection>(step.executor(), facts, displayFacts);
    const std::string name = sessionConnectionName(id);
    // Installed before the bind, so messages the session sends while taking the connection are
    // recorded as well.
    peer->onSend([this, name](const wire::ControlMessage& message) {
        lines.add(name + " > " + std::string(wire::toToken(message.kind())));
    });
    peers[n] = peer;
    // The session gets this same object through the greeting, so deliver() can move the time of
    // last hearing forward.
    heard[n] = std::make_shared<LockedValue<MonotonicInstant>>(clock->now());
    handshakes[n] = std::make_shared<ScriptedHandshake>(id, connectionsLink, features);
    // Set before the bind, since the session may ask the handshake as soon as it has the
    // connection.
    handshakes[n]->inSetup = inSetup;
    handshakes[n]->takesCapsLockKey = connectionsTakeCapsLockKey;
    GreetedConnection greeted{id, peer, handshakes[n], computerGreetingMessage(1), heard[n], clock->now()};
    // The greeting travels with the bind, not through deliver(). A refused bind fails the test but
    // doesn't end it.
    EXPECT_TRUE(session->mailbox()->bind(std::move(greeted)));
    step.runReady();
    return peer;
}

// The number must belong to an earlier connect(). The time of hearing is updated before the
// message is queued, so the session never handles a message with an older time on record.
void SessionFixture::deliver(std::uint8_t n, wire::ControlMessage message) {
    heard[n]->withLock([this](MonotonicInstant& at) { at = clock->now(); });
    yield(SessionInputs::Message{sessionConnection(n), std::move(message), clock->now()});
    step.runReady();
}

// Only tells the session of the closure; the fake peer and its time of last hearing stay as they
// were.
void SessionFixture::closedByTransport(std::uint8_t n, ConnectionClosureCause cause) {
    yield(SessionInputs::Closed{sessionConnection(n), std::move(cause)});
    step.runReady();
}

// Needs an earlier connect() with this number. The receiver and its ender come from the same
// object, which the test gets back.
std::shared_ptr<FakeFrameReceiver> SessionFixture::arriveVideo(std::uint8_t n, std::uint8_t index) {
    auto receiver = std::make_shared<FakeFrameReceiver>(step.executor(), index);
    EXPECT_TRUE(peers[n]->arriveVideoStream(receiver, FakeDisplayPeerConnection::enderOf(receiver)));
    step.runReady();
    return receiver;
}

} // namespace ov::testing
