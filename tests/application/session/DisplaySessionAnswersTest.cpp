// What a session does with each of the computer's messages it answers itself: the effect on the
// stage board, the surface's cursor, the panel brightness, the volume, computer wake and the touch-display
// handlers, and the guards that keep each from a connection that may not ask.

#include "SessionTestKit.h"

#include "application/assembly/SessionHubAdapters.h"
#include "application/devices/ComputerWake.h"
#include "application/devices/RemoteScreenChannels.h"
#include "application/devices/TouchChannels.h"
#include "ports/power/PanelBrightnessControl.h"
#include "ports/testing/FakePowerService.h"
#include "ports/testing/FakeWakeNetwork.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>

namespace ov::testing::display_session_answers_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace P = session::PictureReports;
namespace R = session::Reading;

// Writes down each brightness the session sets, as a line beginning with "brightness " so that
// effects() keeps it. The updates queue has nothing to feed it: tests tell the session the panel's
// brightness with a BrightnessChanged input instead.
class RecordingBrightness final : public PanelBrightnessControl {
public:
    explicit RecordingBrightness(SessionTranscript& transcript) : transcript_(transcript) {}
    AsyncQueue<std::optional<PanelBrightness>> brightnessUpdates() override {
        return AsyncQueue<std::optional<PanelBrightness>>();
    }
    void setBrightness(PanelBrightness brightness) override {
        transcript_.add("brightness set to " + std::to_string(brightness.millionths()));
    }

private:
    SessionTranscript& transcript_;
};

// Writes down each volume request; the suffix appears only when muted, so SoundVolume(400'000,
// true) becomes "volume asked 400000 muted".
class RecordingSoundVolume final : public SessionSoundVolume {
public:
    explicit RecordingSoundVolume(SessionTranscript& transcript) : transcript_(transcript) {}
    void request(const SoundVolume& volume) override {
        transcript_.add("volume asked " + std::to_string(volume.levelMillionths()) + (volume.isMuted() ? " muted" : ""));
    }

private:
    SessionTranscript& transcript_;
};

// Stands in for computer wake and leaves a line for forget, reach and keep alone. The calls
// connected and finish complete silently, so expected effects need not list them.
class RecordingComputerWake final : public SessionComputerWake {
public:
    explicit RecordingComputerWake(SessionTranscript& transcript) : transcript_(transcript) {}
    asio::awaitable<void> forget(InstallationID) override {
        transcript_.add("wake forgets computer");
        co_return;
    }
    bool isCalling(InstallationID) const override { return false; }
    asio::awaitable<void> connected(InstallationID) override { co_return; }
    asio::awaitable<void> finish(InstallationID) override { co_return; }
    asio::awaitable<void> reach(std::vector<PeerIPAddress> hosts) override {
        transcript_.add("wake reaches " + std::to_string(hosts.size()) + " hosts");
        co_return;
    }
    asio::awaitable<void> keep(InstallationID, ComputerWakeStatement statement,
                               std::vector<ComputerLink> seenAt) override {
        transcript_.add("wake keeps computer by " + std::to_string(statement.addresses.size()) + " addresses over " +
                        std::to_string(seenAt.size()) + " links");
        // Moved only after the line above has read the size. The links are held for tests that
        // check more than their number; a later call replaces them.
        links = std::move(seenAt);
        co_return;
    }
    std::vector<ComputerLink> links;

private:
    SessionTranscript& transcript_;
};

// Four octets always make an address, so the result is dereferenced directly.
PeerIPAddress ipv4(std::uint8_t last) {
    const std::array<std::uint8_t, 4> octets{192, 168, 1, last};
    return *PeerIPAddress::fromOctets(octets);
}

// One hardware address and one host, which is why the expected lines speak of "1 addresses" and "1
// hosts". The port is a parameter so that a row can state one outside the accepted range, as 8'000
// is.
R::ComputerWakeAddresses wakeAddresses(std::uint16_t port = 50'000) {
    return R::ComputerWakeAddresses{{HardwareAddress({0x02, 0x11, 0x22, 0x33, 0x44, 0x55})}, port, {ipv4(7)}};
}

// Only the pixel size reaches the expected line, as "cursor image 32x32"; no pixels are filled in.
CursorImage cursorImage() {
    CursorImage image;
    image.pixelSize = PixelSize{32, 32};
    image.sizeInDisplay = NormalizedSize{0.05, 0.08};
    return image;
}

/// Where the message comes from, and what this display has.
struct Situation {
    /// The message arrives on the connection whose picture shows (C1), or on a second one (C2).
    bool fromLive = true;
    /// C1 streams and its surface is open; otherwise C1 only greeted.
    bool showsPicture = true;
    // Whether the handshake of the delivering connection accepts the computer when the message
    // comes in. The greeting itself has already gone through by then.
    bool accepted = true;
    // Applies to both connections, as prepare() passes it to each connect().
    bool sealed = true;
    // When true, the session hears a brightness of 500,000 before the message arrives; a request
    // that comes while none is known has no effect.
    bool knowsBrightness = true;
    bool hasBrightnessControl = true;
    bool hasSoundVolume = true;
    bool hasComputerWake = true;
    bool hasTouchHandlers = false;
};

// One row of the table. The effects are the complete expected list in order, so an empty list
// states that the message must change nothing.
struct Answer {
    std::string name;
    session::MessageFromComputer reading;
    Situation setup;
    std::vector<std::string> effects;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure in
// place of the bytes of the struct.
void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

class DisplaySessionAnswers : public SessionFixture, public ::testing::WithParamInterface<Answer> {
protected:
    /// The lines of the neighbours a message can act on, without the session's own traffic.
    std::vector<std::string> effects() {
        // Taking the transcript also empties it, so each call returns just what happened since the
        // last one. A test can therefore check step by step, but cannot ask twice for the same
        // lines.
        std::vector<std::string> kept;
        for (auto& line : transcript()) {
            // Lines such as "C1 > keyboardState" fall through here. A new recording fake has to
            // use one of these prefixes, or its lines vanish from the result without any failure.
            if (line.starts_with("board ") || line.starts_with("cursor ") || line.starts_with("brightness ") || line.starts_with("volume ") ||
                line.starts_with("wake ") || line.starts_with("handler ")) {
                kept.push_back(std::move(line));
            }
        }
        return kept;
    }

    // Brings the session to the point where the message under test arrives. The order matters: the
    // environment is filled before the session starts, C1 shows its picture before C2 connects so
    // that C1 is the live one, and acceptance is changed last.
    void prepare(const Situation& setup) {
        if (setup.hasBrightnessControl) {
            environment.brightness = std::make_shared<RecordingBrightness>(lines);
        }
        if (setup.hasSoundVolume) {
            environment.soundVolume = std::make_shared<RecordingSoundVolume>(lines);
        }
        if (setup.hasComputerWake) {
            environment.computerWake = wake;
        }
        if (setup.hasTouchHandlers) {
            // The suffix " (none)" tells an empty optional from real settings, so a test can see
            // which of the two the handler was given.
            environment.sessionSettings = [this](InstallationID, std::optional<TouchSessionSettings> settings) {
                lines.add(std::string("handler gets session settings") + (settings ? "" : " (none)"));
            };
            environment.textFocus = [this](InstallationID, std::optional<TextFocusReport> report) {
                lines.add(std::string("handler gets text focus") + (report ? "" : " (none)"));
            };
        }
        // Set before either connection is made, because the links that computer wake is given are
        // built from the address and interface of the connections. Without an interface a
        // connection yields no link.
        connectionsAddress = ipv4(7);
        connectionsInterface = NetworkInterfaceID::fromSystemIndex(3);
        startSession();
        connect(1, {}, setup.sealed);
        // The steps that make a picture count as showing: the stream is announced, video arrives,
        // and the surface reports its first frame for the same capture generation, here 1.
        if (setup.showsPicture) {
            deliver(1, streamAnnouncementMessage(1));
            arriveVideo(1);
            pictures->report(P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(0)});
            run();
        }
        connect(2, {}, setup.sealed);
        if (setup.knowsBrightness) {
            yield(SessionInputs::BrightnessChanged{PanelBrightness(500'000)});
            run();
        }
        // The handshakes exist only after connect(), and turning acceptance off earlier could stop
        // the greeting instead of the message under test. Only the connection that will deliver is
        // changed.
        handshakes[setup.fromLive ? 1 : 2]->accepts = setup.accepted;
        // Discards everything the setup wrote, so that the next effects() begins with the message
        // under test.
        transcript();
    }

    /// Delivers `reading` as the handshake's reading of the next message on connection `n`.
    void deliverReading(std::uint8_t n, session::MessageFromComputer reading) {
        // Queued before the delivery, since the handshake hands it out while reading that message.
        // The OverlayState is a mere carrier; what the session acts on is the queued reading.
        handshakes[n]->readings.push_back(std::move(reading));
        deliver(n, wire::OverlayState{});
    }

    /// Lets the picture last, the computer heard on both connections every second meanwhile.
    void letThePictureLast() {
        // Counting from zero up to and including the limit takes one step more than the limit has
        // seconds, so a limit of N seconds is passed after N + 1 steps.
        for (std::int64_t second = 0; second <= static_cast<std::int64_t>(DisplaySessionState::lastingPicture.seconds()); ++second) {
            advance(TimeSpan::seconds(std::int64_t{1}));
            for (std::uint8_t n : {1, 2}) {
                // A test may have connected only C1; asking first keeps peers from being used for
                // a connection that was never made.
                if (peers.contains(n)) {
                    deliver(n, wire::HealthBeat{});
                }
            }
        }
    }

    // Made for every test but put into the environment only when the Situation asks for it. It
    // writes to the base fixture's lines, which are constructed earlier. The pointer stays here so
    // that tests can read the links it was given.
    std::shared_ptr<RecordingComputerWake> wake = std::make_shared<RecordingComputerWake>(lines);
};

// Runs one row: set up, deliver one message, compare. The match is exact, so an extra effect fails
// the test just as a missing one does.
TEST_P(DisplaySessionAnswers, MessageHasItsEffectUnderItsGuards) {
    const Answer& answer = GetParam();
    prepare(answer.setup);
    deliverReading(answer.setup.fromLive ? 1 : 2, answer.reading);
    EXPECT_THAT(effects(), ElementsAreArray(answer.effects));
}

// Each of these helpers departs from the default Situation in one point, except the last, which
// changes two. A row that expects no effect thus points at the one guard that stopped the message.
Situation notLive() { Situation s; s.fromLive = false; return s; }
Situation notAccepted() { Situation s; s.accepted = false; return s; }
Situation noPicture() { Situation s; s.showsPicture = false; return s; }
Situation plain() { Situation s; s.sealed = false; return s; }
Situation brightnessUnknown() { Situation s; s.knowsBrightness = false; return s; }
Situation noBrightnessControl() { Situation s; s.hasBrightnessControl = false; return s; }
Situation noSoundVolume() { Situation s; s.hasSoundVolume = false; return s; }
Situation noComputerWake() { Situation s; s.hasComputerWake = false; return s; }
Situation touchHandlers() { Situation s; s.hasTouchHandlers = true; return s; }
Situation touchHandlersNotLive() { Situation s = notLive(); s.hasTouchHandlers = true; return s; }

// Rows come in groups: the message with its effect, then the same kind of message with a guard
// closed. Being live matters for the cursor image and the session settings, whereas overlay
// visibility and placement work from C2 as well, as long as the computer is accepted. The row
// names become test names, so they must be unique and contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryAnsweredCase, DisplaySessionAnswers,
    ::testing::Values(
        Answer{"CursorImageDrawnOnTheLiveSurface", R::CursorImaged{cursorImage()}, Situation{}, {"cursor image 32x32"}},
        Answer{"CursorImageOfAnotherConnection", R::CursorImaged{cursorImage()}, notLive(), {}},
        Answer{"CursorImageWithoutASurface", R::CursorImaged{cursorImage()}, noPicture(), {}},
        Answer{"OverlayShown", R::OverlayVisibility{true}, Situation{}, {"board shows the computer's statistics"}},
        Answer{"OverlayHiddenFromAnyAcceptedConnection", R::OverlayVisibility{false}, notLive(),
               {"board hides the computer's statistics"}},
        Answer{"OverlayOfAComputerNotAccepted", R::OverlayVisibility{true}, notAccepted(), {}},
        Answer{"BrightnessSet", R::BrightnessRequested{PanelBrightness(250'000)}, Situation{},
               {"brightness set to 250000"}},
        Answer{"BrightnessWhileItIsUnknown", R::BrightnessRequested{PanelBrightness(250'000)}, brightnessUnknown(), {}},
        Answer{"BrightnessWithoutAControl", R::BrightnessRequested{PanelBrightness(250'000)}, noBrightnessControl(),
               {}},
        Answer{"BrightnessOfAComputerNotAccepted", R::BrightnessRequested{PanelBrightness(250'000)}, notAccepted(),
               {}},
        Answer{"VolumeAsked", R::SoundVolumeRequested{SoundVolume(400'000, true)}, Situation{},
               {"volume asked 400000 muted"}},
        Answer{"VolumeWithoutAControl", R::SoundVolumeRequested{SoundVolume(400'000, false)}, noSoundVolume(), {}},
        Answer{"VolumeOfAComputerNotAccepted", R::SoundVolumeRequested{SoundVolume(400'000, false)}, notAccepted(),
               {}},
        Answer{"PlacementRequested", R::PlacementRequested{StagePlacement::pictureInPicture}, notLive(),
               {"board places computer pictureInPicture"}},
        Answer{"PlacementOfAComputerNotAccepted", R::PlacementRequested{StagePlacement::pictureInPicture},
               notAccepted(), {}},
        Answer{"WakeAddressesBeforeThePictureLastedOnlyReach", wakeAddresses(), Situation{}, {"wake reaches 1 hosts"}},
        Answer{"WakeAddressesOverAPlainConnection", wakeAddresses(), plain(), {}},
        Answer{"WakeAddressesWithAPortOutsideTheRange", wakeAddresses(8'000), Situation{}, {}},
        Answer{"WakeAddressesWithoutComputerWake", wakeAddresses(), noComputerWake(), {}},
        Answer{"SessionSettingsOfTheLiveConnection", R::SessionSettings{TouchSessionSettings{}}, touchHandlers(),
               {"handler gets session settings"}},
        Answer{"SessionSettingsOfAnotherConnection", R::SessionSettings{TouchSessionSettings{}},
               touchHandlersNotLive(), {}},
        Answer{"SessionSettingsWithoutAHandler", R::SessionSettings{TouchSessionSettings{}}, Situation{}, {}},
        Answer{"TextFocusOfTheLiveConnection", R::TextFocus{std::nullopt}, touchHandlers(),
               {"handler gets text focus (none)"}},
        Answer{"TextFocusWithoutAHandler", R::TextFocus{std::nullopt}, Situation{}, {}},
        Answer{"IgnoredChangesNothing", R::Ignored{}, touchHandlers(), {}}),
    [](const ::testing::TestParamInfo<Answer>& info) { return info.param.name; });

// Reuses the setup of the table tests for tests that need several steps. They are written with
// TEST_F, so no row exists and GetParam() must not be called here; each test passes its own
// Situation to prepare().
class DisplaySessionWakeTargets : public DisplaySessionAnswers {};

TEST_F(DisplaySessionWakeTargets, StatementKeptOnceThePictureLastsAndAtOnceAfterward) {
    prepare(Situation{});
    deliverReading(1, wakeAddresses());
    EXPECT_THAT(effects(), ElementsAre("wake reaches 1 hosts"));
    letThePictureLast();
    // Two links because C1 and C2 are both connected and both have an interface; one address
    // because the statement names one. The statement was delivered once, before the picture had
    // lasted, so the session must have held on to it.
    EXPECT_THAT(effects(), ElementsAre("wake keeps computer by 1 addresses over 2 links"));
    ASSERT_EQ(wake->links.size(), 2U);
    EXPECT_EQ(wake->links[0].address, ipv4(7));
    // No time passes between this delivery and the check. The computer is now kept directly, and
    // the "wake reaches" line of the first statement does not come again.
    deliverReading(1, wakeAddresses());
    EXPECT_THAT(effects(), ElementsAre("wake keeps computer by 1 addresses over 2 links"))
        << "a computer whose picture lasted is kept at once";
}

// Nothing was stated by the time the picture has lasted, so the session has the computer forgotten
// instead of leaving an earlier target in place.
TEST_F(DisplaySessionWakeTargets, PictureLastingWithoutAStatementForgetsTheComputer) {
    prepare(Situation{});
    letThePictureLast();
    EXPECT_THAT(effects(), ElementsAre("wake forgets computer"));
}

TEST_F(DisplaySessionWakeTargets, LinksPutTheStatingConnectionFirstAndPassOverUnknownInterfaces) {
    // prepare() would set an interface, so this test goes through the picture steps by itself with
    // the interface cleared. The computer is still kept, but over 0 links, since a link needs a
    // known interface. Only C1 connects here, and letThePictureLast() passes over C2.
    connectionsInterface.reset();
    environment.computerWake = wake;
    startSession();
    connect(1, {}, true);
    deliver(1, streamAnnouncementMessage(1));
    arriveVideo(1);
    pictures->report(P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(0)});
    run();
    transcript();
    deliverReading(1, wakeAddresses());
    letThePictureLast();
    EXPECT_THAT(effects(), ElementsAre("wake reaches 1 hosts", "wake keeps computer by 1 addresses over 0 links"));
}

/// The display's computer wake itself behind the session, over fake networks and a store that counts
/// its saves.
class NoWakeBoard final : public ComputerWakeBoard {
public:
    std::unordered_set<InstallationID> lockedComputers() const override { return {}; }
    // What the wake service would show is of no interest to these tests, which look at the store
    // and the log.
    void showCalled(std::unordered_set<InstallationID>) override {}
};

// Swaps the recording fake for the working wake service, so that tests can count real saves and
// log lines. They must call prepare() with hasComputerWake off, because otherwise it would
// overwrite the service installed by this constructor.
class DisplaySessionKeepingWakeTargets : public DisplaySessionWakeTargets {
protected:
    DisplaySessionKeepingWakeTargets() {
        marks->set(WakeNetwork{{HardwareAddress({0x02, 0xee, 0xee, 0xee, 0xee, 0xee})}, {}});
        environment.computerWake = std::make_shared<SessionComputerWakeAdapter>(service);
    }
    // Only the last byte of the hardware address varies; port and host stay the same. Two calls
    // with equal bytes are thus repeats, and two with different bytes are a change.
    void state(std::uint8_t last) {
        deliverReading(1, R::ComputerWakeAddresses{{HardwareAddress({0x02, 0x11, 0x22, 0x33, 0x44, last})}, 50'000, {ipv4(7)}});
    }
    // Counts the power log messages that report a kept computer. The phrase has to match the
    // service's wording, or the count stays at zero.
    std::size_t keptLines() const {
        std::size_t count = 0;
        for (const auto& message : log->messages(LogCategory::power)) {
            count += message.find(" is kept with ") != std::string::npos ? 1 : 0;
        }
        return count;
    }
    // Reads the target back through the store's asynchronous load. The coroutine writes into a
    // local by reference, so run() has to finish it before the local is looked at. A computer with
    // no stored target gives an empty list.
    std::vector<HardwareAddress> stored() {
        WakeTargets targets;
        auto task = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { targets = co_await store->load(); });
        run();
        const auto* target = targets.target(computer);
        return target ? target->addresses : std::vector<HardwareAddress>{};
    }

    // The store and the marks are declared before the service because members are initialized in
    // that order and the service is built from both.
    std::shared_ptr<FakeWakeTargetStore> store = std::make_shared<FakeWakeTargetStore>();
    std::shared_ptr<FakeNetworkMarkReader> marks = std::make_shared<FakeNetworkMarkReader>();
    std::shared_ptr<ComputerWake> service = ComputerWake::make(
        step.executor(),
        ComputerWakePorts{std::make_shared<FakeWakePacketSender>(), store, marks,
                          std::make_shared<FakeNeighbourAddressReader>(), std::make_shared<FakeIdentitySignatures>()},
        std::make_shared<NoWakeBoard>(), clock, {}, log);
};

// A sealed computer whose picture lasted states its wake addresses again and again: what repeats the
// stored target writes no file and no line, and a run of changes within a second is written once,
// the last of them, when the second ends.
TEST_F(DisplaySessionKeepingWakeTargets, AComputerThatStatesAgainAndAgainWritesAtMostOnceASecond) {
    Situation withThisWake;
    withThisWake.hasComputerWake = false;  // not the recording one: the service set up here
    prepare(withThisWake);
    state(0x55);
    // The first statement came before the picture had lasted, so the first save happens during
    // this call.
    letThePictureLast();
    EXPECT_EQ(store->saves(), 1U);
    EXPECT_EQ(keptLines(), 1U);

    for (int repeat = 0; repeat < 50; ++repeat) {
        state(0x55);
    }
    // Long enough for a delayed write to come out if the fifty repeats had scheduled one. The
    // statement after the pause shows that a repeat is still recognized once the second is over.
    advance(TimeSpan::seconds(std::int64_t{2}));
    state(0x55);
    EXPECT_EQ(store->saves(), 1U);
    EXPECT_EQ(keptLines(), 1U);

    // Sixteen different addresses, ending in 0x60 to 0x6f, with the clock standing still.
    for (std::uint8_t last = 0x60; last < 0x70; ++last) {
        state(last);
    }
    // Still the first save: the changes are waiting for their second to end. Advancing the clock
    // then releases exactly one write for all sixteen.
    EXPECT_EQ(store->saves(), 1U);
    advance(TimeSpan::seconds(std::int64_t{1}));
    EXPECT_EQ(store->saves(), 2U);
    EXPECT_EQ(keptLines(), 2U);
    // The last statement wins, and it replaces the stored address 0x55 rather than joining it.
    EXPECT_EQ(stored(), std::vector<HardwareAddress>{HardwareAddress({0x02, 0x11, 0x22, 0x33, 0x44, 0x6f})});
}

/// The touch and remote-screen books: routed from the live connection only where this display is a
/// touch display, or offers remote screens.
class DisplaySessionTouchAndScreens : public SessionFixture {
protected:
    // Both books are present for every test, so whether a message gets through depends on the
    // device kind and the agreed features alone.
    DisplaySessionTouchAndScreens() {
        environment.touch = touch;
        environment.remoteScreens = screens;
    }
    // A test that wants another device kind has to set it before this call, which starts the
    // session. Either way the transcript is empty on return.
    void showPicture(session::SharedFeatures features) {
        startSession();
        connect(1, features);
        if (environment.device != DeviceKind::computer) {
            // A touch display's stage is not this one's; the greeted connection is live already.
            transcript();
            return;
        }
        deliver(1, streamAnnouncementMessage(1));
        arriveVideo(1);
        pictures->report(P::FirstFrameShown{CaptureGeneration(1), FrameSequenceNumber(0)});
        run();
        transcript();
    }
    void deliverReading(std::uint8_t n, session::MessageFromComputer reading) {
        handshakes[n]->readings.push_back(std::move(reading));
        deliver(n, wire::OverlayState{});
    }
    // The list holds a single screen, and the second argument repeats its id, 4. The factory
    // returns an optional, which is dereferenced because this list is valid.
    static RemoteScreenList screenList() {
        RemoteScreen screen;
        screen.id = 4;
        screen.name = "Studio Display";
        return *RemoteScreenList::make({screen}, 4, RemoteScreenCause::start);
    }
    static session::SharedFeatures touchAndRemote() {
        session::SharedFeatures features;
        features.touch = true;
        features.remote = true;
        return features;
    }
    // This sends a message to find out, so a true result also leaves "C1 > overlayState" in the
    // transcript. Tests that go on to check other traffic must take that line out first.
    bool touchRouted() { return touch->send({wire::OverlayState{}}, computer); }

    std::shared_ptr<TouchChannels> touch = std::make_shared<TouchChannels>();
    std::shared_ptr<RemoteScreenChannels> screens = std::make_shared<RemoteScreenChannels>();
};

TEST_F(DisplaySessionTouchAndScreens, ThisDisplayIsNoTouchDisplaySoTouchIsNeverRouted) {
    environment.sessionSettings = [this](InstallationID, std::optional<TouchSessionSettings>) {
        lines.add("handler gets session settings");
    };
    showPicture(touchAndRemote());
    TouchSessionSettings settings;
    settings.keyboard = true;
    // The settings offer a keyboard and touch was agreed, yet only the handler hears of it: on a
    // display that is no touch display the offer gets no keyboardState in return.
    deliverReading(1, R::SessionSettings{settings});
    EXPECT_FALSE(touchRouted());
    EXPECT_THAT(transcript(), ElementsAre("handler gets session settings")) << "no keyboardState is sent";
    deliver(1, goodbyeMessage(wire::WireGoodbyeReason::disconnect));
    // On a display that routed touch, ending might clear the settings through the same handler;
    // here a second call to it would be wrong.
    ASSERT_TRUE(session->isDormant());
    EXPECT_THAT(transcript(), ::testing::Not(::testing::Contains("handler gets session settings")))
        << "ending forgets nothing on a display that never routed touch";
}

TEST_F(DisplaySessionTouchAndScreens, TouchDisplayRoutesTheLiveConnectionAndAnswersTheTypingOffer) {
    environment.device = DeviceKind::iPad;
    showPicture(touchAndRemote());
    EXPECT_TRUE(touchRouted());
    // Confirms that the probe travelled over C1, and empties the transcript so that the
    // keyboardState can be checked alone.
    EXPECT_THAT(transcript(), ElementsAre("C1 > overlayState"));
    TouchSessionSettings settings;
    settings.keyboard = true;
    deliverReading(1, R::SessionSettings{settings});
    EXPECT_THAT(transcript(), ElementsAre("C1 > keyboardState"));
    wire::CursorPosition position;
    position.sequence = 1;
    position.placement = wire::CursorPlacement::visible(250'000, 500'000);
    // The wire message and the queued reading describe the same point: 250,000 millionths are 0.25
    // and 500,000 are 0.5. The position message is delivered itself here, not the usual carrier.
    handshakes[1]->readings.push_back(R::CursorMoved{1, CursorPresence::visible(NormalizedPoint{0.25, 0.5}), std::nullopt});
    deliver(1, position);
    ASSERT_TRUE(touch->pointer(computer).has_value());
    EXPECT_DOUBLE_EQ(touch->pointer(computer)->x, 0.25);
}

// The device kind is right but no feature was agreed, which shows that both conditions are needed.
TEST_F(DisplaySessionTouchAndScreens, TouchIsNotRoutedWithoutTheFeatureAgreed) {
    environment.device = DeviceKind::iPad;
    showPicture({});
    EXPECT_FALSE(touchRouted());
}

TEST_F(DisplaySessionTouchAndScreens, ScreenListOfTheLiveRemoteConnectionIsKeptUntilTheSessionEnds) {
    showPicture(touchAndRemote());
    deliverReading(1, R::RemoteScreens{screenList()});
    ASSERT_TRUE(screens->lists.value().contains(computer));
    // A choice can be sent only while the computer's session holds a live remote connection. After
    // the goodbye the same call returns false and the list is gone too, so no stale screens remain
    // to choose from.
    EXPECT_TRUE(screens->choose(RemoteScreenChoice{RemoteScreenChoice::Next{}}, computer));
    deliver(1, goodbyeMessage(wire::WireGoodbyeReason::disconnect));
    ASSERT_TRUE(session->isDormant());
    EXPECT_FALSE(screens->lists.value().contains(computer));
    EXPECT_FALSE(screens->choose(RemoteScreenChoice{RemoteScreenChoice::Next{}}, computer));
}

TEST_F(DisplaySessionTouchAndScreens, ScreenListWithoutRemoteAgreedIsDropped) {
    showPicture({});
    // Dropping is silent: the message is read, but the computer gets no entry in the lists.
    deliverReading(1, R::RemoteScreens{screenList()});
    EXPECT_FALSE(screens->lists.value().contains(computer));
}

} // namespace
} // namespace ov::testing::display_session_answers_test
