// A display session made by the assembly, on a step executor and a virtual clock, whose compressed
// frame assembler is the display's own over a decoder measurement the test answers. A computer that
// greets right after a start, while the measurement is still under way, is told the offers the
// measurement kept, later statements tell the offers as they are then, and every stream in a format
// the display stated is taken by the display's own assembler.

#include "ShrugPowerActivities.h"

#include "application/assembly/DisplaySessionAssembly.h"
#include "application/assembly/RoutedDisplaySession.h"
#include "application/handshake/FrameAssemblerFactory.h"
#include "application/handshake/WireMapping.h"
#include "application/session/DisplaySession.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/stage/StageSurface.h"
#include "ports/testing/FakeDisplayPeerConnection.h"
#include "ports/testing/FakeFrameReceiver.h"
#include "video/compressed/CompressedFrameAssembler.h"
#include "wire/control/StreamAnnouncement.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace ov::offers_while_measuring_test {
namespace {

/// The decoders' measurement as the display's assembler sees it: the offers as they stand (a
/// placeholder until the answer) and the wait for the answer.
class FakeMeasurement {
public:
    explicit FakeMeasurement(std::vector<FormatOffer> placeholder) : offers(std::move(placeholder)) {}

    // The offers are replaced before the answer is published, so whoever wakes on the answer
    // already reads the measured ones.
    void answer(std::vector<FormatOffer> measured) {
        offers = std::move(measured);
        answered_.publish(true);
    }

    // Both closures share ownership of the measurement, so it lives as long as an assembler holds
    // the capability. The first reads the offers at the moment of each call and not when the
    // capability is made, which is how a later change to them becomes visible.
    static video::HardwareDecodeCapability capability(const std::shared_ptr<FakeMeasurement>& measurement) {
        return {[measurement] { return measurement->offers; }, [measurement] { return answered(measurement); }};
    }

    // Open to the tests, which also write it directly to change the offers after the answer
    // without publishing anything.
    std::vector<FormatOffer> offers;

private:
    // The pointer is taken by value so the coroutine's own frame keeps the measurement alive while
    // it is suspended. The stream first brings the latest value: false is skipped and the wait
    // goes on, while true ends it at once, so a waiter that comes after the answer does not hang.
    // The loop also ends if the stream finishes.
    static asio::awaitable<void> answered(std::shared_ptr<FakeMeasurement> measurement) {
        auto updates = measurement->answered_.makeStream();
        while (const auto answered = co_await updates.next()) {
            if (*answered) {
                co_return;
            }
        }
    }

    // Starting from false gives an early waiter a value that means "not yet", and keeping the
    // latest lets a late one still see the answer.
    Broadcast<bool> answered_ = Broadcast<bool>::withLatest(false, StreamBuffering::unbounded());
};

// Every offer made here is capped at 60 frames a second; the two flags and the size are what tell
// offers of one codec apart.
FormatOffer compressedOffer(CompressedCodec codec, PixelSize size, bool hardware, bool atMaximumSize = false) {
    FormatOffer offer;
    offer.format = OfferedFormat::compressed(codec);
    offer.limits = FormatLimits{size, FrameRate{60}};
    offer.isHardwareAccelerated = hardware;
    offer.decodesMaximumSizeInHardware = atMaximumSize;
    return offer;
}

const FormatOffer hevc = compressedOffer(CompressedCodec::hevc, {5120, 2880}, true);
const FormatOffer h264 = compressedOffer(CompressedCodec::h264, {4096, 2304}, false);
/// H.264 once the decoder probe found the hardware decoding its largest size.
const FormatOffer h264InHardware = compressedOffer(CompressedCodec::h264, {4096, 2304}, false, true);

// The session's surface and the expected statements both use this one landscape panel, so offers
// are oriented alike on either side of a comparison.
DisplayPanel testPanel() {
    return DisplayPanel(PixelSize{1920, 1080}, PixelSize{1920, 1080}, PointSize{1920, 1080}, BackingScale{1.0}, true,
                        RefreshRate(60), PhysicalSize{520.0, 290.0});
}

// Answers as a stage with no other computer on it and the window in full screen, so nothing on the
// board holds the session back or changes its course.
class QuietBoard final : public SessionStageBoard {
public:
    void publish(InstallationID, const DisplaySessionStatus&) override {}
    void rememberComputer(const RememberedPeer&) override {}
    bool otherComputerHasSurface(InstallationID) const override { return false; }
    bool otherComputerAwaitsFirstFrame(InstallationID) const override { return false; }
    std::int64_t computersShowingPicture() const override { return 0; }
    StagePlacement placement(InstallationID) const override { return StagePlacement::fullScreen; }
    void requestPlacement(StagePlacement, InstallationID) override {}
    void setShowsStatistics(bool, InstallationID) override {}
};

/// A surface that shows nothing and says nothing; its panel is the test's.
class QuietSurface final : public StageSurface,
                           FramePresenter,
                           CursorPresenter,
                           OverlayPresenter,
                           PanelFactsProvider {
public:
    // The presenter bases are inherited privately, so outside code reaches them through these four
    // accessors, where the conversion happens inside the class.
    FramePresenter& presenter() override { return *this; }
    CursorPresenter& cursorPresenter() override { return *this; }
    OverlayPresenter& overlayPresenter() override { return *this; }
    PanelFactsProvider& panelFacts() override { return *this; }

    // The output is dropped, so this surface never reports a frame as shown; a test that needs
    // that event posts it to the session itself.
    void attach(asio::any_io_executor, std::weak_ptr<FramePresenterOutput>) override {}
    void present(DisplaySample) override {}
    void flush(bool) override {}
    void updateImage(CursorImage) override {}
    void updatePresence(const CursorSample&) override {}
    void reset() override {}
    void present(std::optional<OverlayPicture>) override {}
    void present(OverlayPicture, DisplaySample) override {}
    asio::awaitable<std::optional<DisplayPanel>> currentPanel() override { co_return testPanel(); }
    // The panel is pushed before the queue is handed over, so the first read finds it without
    // waiting.
    AsyncQueue<std::optional<DisplayPanel>> panelUpdates() override {
        AsyncQueue<std::optional<DisplayPanel>> updates;
        updates.push(testPanel());
        return updates;
    }
};

class OneSurfaceStage final : public StageSurfaceProvider {
public:
    // Whatever computer asks gets the same surface, which is enough for the single session a case
    // runs.
    asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID) override { co_return surface; }
    asio::awaitable<void> closeSurface(InstallationID) override { co_return; }
    asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID) override { co_return testPanel(); }
    // Nothing is pushed here, so no panel arrives by this way; the session learns it from the
    // surface or the planned panel.
    AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() override {
        return AsyncQueue<std::optional<DisplayPanel>>();
    }

    std::shared_ptr<QuietSurface> surface = std::make_shared<QuietSurface>();
};

// Only codec and generation vary. The picture is 1920 by 1080 at 60 frames a second, inside the
// limits of both test offers (5120 by 2880 and 4096 by 2304, each at 60), so a refusal cannot come
// from the size or rate.
wire::StreamAnnouncement announcementOf(wire::WireCodec codec, std::uint32_t generation) {
    wire::StreamAnnouncement announcement;
    announcement.generation = generation;
    announcement.codec = codec;
    announcement.layout = wire::WirePixelLayout::nv12VideoRange;
    announcement.width = 1920;
    announcement.height = 1080;
    announcement.colour = wire::WireColourTags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::bt709,
                                               wire::WireYCbCrMatrix::bt709, wire::WireChromaLocation::left};
    announcement.quality = wire::WireQualityLevel::high;
    announcement.frameRateCap = 60;
    announcement.bitRate = 20'000'000;
    return announcement;
}

// One fixture object serves several cases in a row: each goes through startRightAfterTheStart(),
// connect(), the answer and end(), in that order.
class OffersWhileMeasuring : public ::testing::Test {
protected:
    // A failed ASSERT leaves a test before its own end() call, and this ends the session while the
    // members it uses still exist. After a normal end() there is nothing left to do.
    ~OffersWhileMeasuring() override { end(); }

    /// A session started right after the display's start: its compressed assembler's measurement
    /// has not answered and offers `placeholder`.
    void startRightAfterTheStart(std::vector<FormatOffer> placeholder) {
        // The log is shared by all cases of a test, and a line left by an earlier one would spoil
        // a later check of its contents.
        log->clear();
        // The new measurement must be in place before the session is made, since the factory's
        // maker reads this member when it runs, not when it is written down.
        measurement = std::make_shared<FakeMeasurement>(std::move(placeholder));
        factory = std::make_shared<FrameAssemblerFactory>(std::vector<FrameAssemblerFactory::Make>{
            [this]() -> std::shared_ptr<FrameAssembler> {
                return std::make_shared<video::CompressedFrameAssembler>(log, clock,
                                                                         FakeMeasurement::capability(measurement), false);
            }});
        DisplaySessionAssembly assembly;
        assembly.executor = step.executor();
        assembly.environment.build = BuildVersions{AppVersion{MarketingVersion(1, 2, 0), 42},
                                                   *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1})};
        assembly.environment.clock = clock;
        assembly.environment.log = log;
        assembly.environment.surfaces = stage;
        assembly.board = std::make_shared<QuietBoard>();
        assembly.activities = std::make_shared<testing::ShrugPowerActivities>();
        assembly.assemblers = factory;
        // The assembly is moved into the maker, so it is filled afresh for each session. The seed
        // names the computer whose greeting connect() sends later.
        routed = makeDisplaySessionMaker(std::move(assembly))(
            RoutedSessionSeed{computer, CableState::none(), std::nullopt, SoundOutput::none(), nullptr});
        // The start is detached because it may still be waiting when step.runReady() returns: the
        // measurement has not answered yet. The session has to stay alive in routed meanwhile.
        asio::co_spawn(step.executor(), routed->start(), asio::detached);
        step.runReady();
    }

    /// The computer's control connection, greeted and routed to the session.
    void connect() {
        peer = std::make_shared<testing::FakeDisplayPeerConnection>(step.executor(), testing::FakePeerConnection::Facts{});
        // What the display sends is gathered in order in sent, from which taken() draws.
        peer->onSend([this](const wire::ControlMessage& message) { sent.push_back(message); });
        AdmissionHandshake handshake;
        handshake.connection = connection;
        handshake.local.name = "Display";
        handshake.local.protocolVersions = *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1});
        handshake.linkView = LinkKind::ethernet;
        wire::ComputerGreeting greeting;
        // The greeting carries the same installation the session was seeded with, so the
        // connection belongs to this session.
        greeting.identity.installation = computer.uuid();
        greeting.identity.name = "Computer";
        greeting.identity.appVersion = "1.2";
        greeting.identity.build = 42;
        greeting.identity.protocolVersions = wire::ProtocolVersions::thisBuild();
        greeting.linkClass = wire::WireLinkClass::ethernet;
        // If the session does not accept the connection, the failure is recorded here and the
        // queued work is not run.
        ASSERT_TRUE(routed->bind(RoutedConnection{connection, peer, handshake, wire::ControlMessage(greeting),
                                                  std::make_shared<LockedValue<MonotonicInstant>>(clock->now()),
                                                  clock->now()}));
        step.runReady();
    }

    // Needs a live routed session. The cast is to a reference, so a session of another type throws
    // std::bad_cast instead of giving null.
    DisplaySession& session() const { return dynamic_cast<RoutedDisplaySession&>(*routed).session(); }

    // Inputs are closed first and the queued work runs, then the session stops and its last work
    // runs, and only then is it released: session() reaches through routed, so the reset has to
    // come last. A second call finds routed empty and does nothing.
    void end() {
        if (routed) {
            routed->finishInputs();
            step.runReady();
            session().stop();
            step.runReady();
            routed.reset();
        }
    }

    // Empties sent and returns the messages of type T among those taken out; the others are
    // discarded. With a greeting and a refusal waiting, asking for refusals returns one and loses
    // the greeting, so a test must ask for the type it needs first. Each call thus covers only
    // what was sent since the one before.
    template <class T>
    std::vector<T> taken() {
        std::vector<T> found;
        for (const auto& message : std::exchange(sent, {})) {
            if (const auto* value = message.as<T>()) {
                found.push_back(*value);
            }
        }
        return found;
    }

    /// The formats as this display states them on the test's landscape panel.
    static std::vector<wire::WireFormatOffer> stated(const std::vector<FormatOffer>& offers) {
        // The offers are turned to the panel's orientation before they are mapped, so the expected
        // value passes through the same mapping the statement uses.
        return mapping::statedFormatOffers(testPanel().oriented(offers));
    }

    // Declared first because the clock is built on it, and so destroyed last, after whatever was
    // created on its executor.
    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant(1'000'000'000));
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<OneSurfaceStage> stage = std::make_shared<OneSurfaceStage>();
    std::shared_ptr<FakeMeasurement> measurement;
    std::shared_ptr<const FrameAssemblerFactory> factory;
    InstallationID computer = InstallationID(Uuid::random());
    ConnectionID connection = ConnectionID(Uuid::random());
    std::shared_ptr<RoutedSession> routed;
    std::shared_ptr<testing::FakeDisplayPeerConnection> peer;
    std::vector<wire::ControlMessage> sent;
};

// Three stages are checked per case: silence while the measurement is open, one greeting with the
// measured offers, and a further statement only if the offers have changed since.
TEST_F(OffersWhileMeasuring, TheGreetingWaitsForTheMeasurementAndEachStatementTellsTheOffersAsTheyAreThen) {
    struct Case {
        const char* what;
        std::vector<FormatOffer> placeholder;
        std::vector<FormatOffer> measured;
        /// The offers when the session states its facts again.
        std::vector<FormatOffer> later;
    };
    // In the first case the placeholder's two offers shrink to H.264 in the greeting, and one
    // later change tells H.264 in hardware. In the other two the later offers equal the measured
    // ones, so no change may be told; the third shows that an offer can also be gained by the
    // wait.
    const std::vector<Case> cases{
        {"the measurement withdraws HEVC, then the probe finds H.264 in hardware", {hevc, h264}, {h264},
         {h264InHardware}},
        {"the measurement keeps both, and nothing changes after it", {hevc, h264}, {hevc, h264}, {hevc, h264}},
        {"the measurement finds HEVC the placeholder lacked", {h264}, {hevc, h264}, {hevc, h264}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startRightAfterTheStart(c.placeholder);
        connect();
        // The computer has already greeted, so an empty result means the display is holding its
        // reply back. The call also clears what was sent so far.
        EXPECT_TRUE(taken<wire::DisplayGreeting>().empty()) << "greeted before the measurement answered";

        measurement->answer(c.measured);
        step.runReady();
        const auto greetings = taken<wire::DisplayGreeting>();
        // Exactly one: neither a greeting with the placeholder earlier nor a second one after the
        // answer.
        ASSERT_EQ(greetings.size(), 1U);
        ASSERT_TRUE(greetings.front().formats);
        EXPECT_EQ(*greetings.front().formats, stated(c.measured));

        // The first frame shown has the session state its facts again: what changed is told.
        measurement->offers = c.later;
        routed->post({RoutedSessionInput::FirstFrameShownOnStage{}});
        step.runReady();
        const auto changes = taken<wire::PanelChanged>();
        // In the first case the two lists differ solely in the flag for decoding the largest size
        // in hardware, so that flag alone must be enough to cause a new statement.
        if (c.later == c.measured) {
            EXPECT_TRUE(changes.empty());
        } else {
            // The count is checked on its own because all_of is also true for an empty list.
            EXPECT_EQ(changes.size(), 1U);
            EXPECT_TRUE(std::ranges::all_of(
                changes, [&](const wire::PanelChanged& change) { return change.formats == stated(c.later); }));
        }
        // The next case assigns a new measurement, factory and session to the same members, so
        // this session has to be wound up first.
        end();
    }
}

// Compares two sides that could drift apart: the formats told in the greeting and what the
// assembler built from the same measurement accepts afterwards. One case loses a codec by the
// measurement and one gains it.
TEST_F(OffersWhileMeasuring, EveryStreamInAStatedFormatIsTakenByTheDisplaysOwnAssembler) {
    struct Case {
        const char* what;
        std::vector<FormatOffer> placeholder;
        std::vector<FormatOffer> measured;
    };
    const std::vector<Case> cases{
        {"HEVC withdrawn by the measurement", {hevc, h264}, {h264}},
        {"HEVC found by the measurement", {h264}, {hevc, h264}},
    };
    // Counts the refusals for an unsupported stream since the last call, because taken() empties
    // the list each time; refusals for other reasons are not counted.
    const auto refusals = [this] {
        std::size_t count = 0;
        for (const auto& refusal : taken<wire::Refusal>()) {
            count += refusal.reason == wire::WireRefusalReason::unsupportedStream ? 1 : 0;
        }
        return count;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startRightAfterTheStart(c.placeholder);
        connect();
        measurement->answer(c.measured);
        step.runReady();
        const auto greetings = taken<wire::DisplayGreeting>();
        ASSERT_EQ(greetings.size(), 1U);
        ASSERT_TRUE(greetings.front().formats);
        // This refers into greetings, which must therefore stay in scope for the whole loop below.
        const auto& formats = *greetings.front().formats;
        // The video stream is given straight to the session's mailbox, on the connection the
        // announcements use, and is handled before the first of them arrives.
        session().mailbox()->yield(
            SessionInputs::VideoStream{connection, std::make_shared<testing::FakeFrameReceiver>(step.executor(), 0)});
        step.runReady();

        // Raised before each use, so the first announcement is generation 1 and no number comes
        // twice in a session. With a single stated format, that one goes out as 1 and the unstated
        // HEVC after the loop as 2.
        std::uint32_t generation = 0;
        for (const auto& format : formats) {
            SCOPED_TRACE(std::string(wire::toToken(format.codec)));
            routed->post({RoutedSessionInput::Message{
                connection, wire::ControlMessage(announcementOf(format.codec, ++generation)), clock->now()}});
            step.runReady();
            // Asked after each announcement, so a failure is pinned to the codec named in the
            // trace.
            EXPECT_EQ(refusals(), 0U) << "the display refused a stream it offered";
            // The log is looked at as well, so trouble that is noted on the display without a
            // refusal to the computer also fails the test.
            EXPECT_FALSE(log->contains("cannot be shown"));
        }
        // A codec the display did not state is refused: a refusal above would have been seen.
        if (std::ranges::none_of(formats, [](const auto& offer) { return offer.codec == wire::WireCodec::hevc; })) {
            // Same announcement as in the loop apart from codec and generation, so the missing
            // offer is what makes the difference. The case in which HEVC was stated skips this
            // part.
            routed->post({RoutedSessionInput::Message{
                connection, wire::ControlMessage(announcementOf(wire::WireCodec::hevc, ++generation)), clock->now()}});
            step.runReady();
            EXPECT_EQ(refusals(), 1U);
        }
        // Ends this case's session before the next one replaces the members it was built from.
        end();
    }
}

} // namespace
} // namespace ov::offers_while_measuring_test
