// A real display session behind the registry's seam, on a step executor and a virtual clock: the
// greeted connection is adopted through `bind`, quitting says goodbye with the registry's cause on
// the computer's connection, and the session's going dormant reaches the registry with the very
// object the registry holds.

#include "application/assembly/DisplaySessionAssembly.h"
#include "application/assembly/RoutedDisplaySession.h"
#include "application/session/DisplaySession.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/stage/StageSurface.h"
#include "application/devices/DeviceConsents.h"
#include "ports/power/WakePorts.h"
#include "ports/testing/FakeDisplayPeerConnection.h"
#include "ports/testing/FakePowerService.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

namespace ov::routed_display_session_test {
namespace {

// Keeps each published status in order, so a test can look at the latest one. The other queries
// answer as if no other computer were there.
class RoutedTestBoard final : public SessionStageBoard {
public:
    void publish(InstallationID, const DisplaySessionStatus& status) override { statuses.push_back(status); }
    void rememberComputer(const RememberedPeer&) override {}
    bool otherComputerHasSurface(InstallationID) const override { return false; }
    bool otherComputerAwaitsFirstFrame(InstallationID) const override { return false; }
    std::int64_t computersShowingPicture() const override { return 0; }
    StagePlacement placement(InstallationID) const override { return placed; }
    void requestPlacement(StagePlacement, InstallationID) override {}
    void setShowsStatistics(bool, InstallationID) override {}
    std::vector<DisplaySessionStatus> statuses;
    // Read again at each query. A test changes it first and then posts the placement input, as the
    // session learns of a change only through that input.
    StagePlacement placed = StagePlacement::fullScreen;
};

// Each power activity completes at once, so the session never waits for the panel.
class RoutedTestActivities final : public SessionPowerActivities {
public:
    asio::awaitable<void> keepPanelAwake(bool, InstallationID, std::optional<DisplaySleepCause>, bool, bool) override {
        co_return;
    }
    asio::awaitable<void> forget(InstallationID) override { co_return; }
    asio::awaitable<void> lightPanel() override { co_return; }
};

/// A stage that plans a panel but opens no surface.
class RoutedTestStage final : public StageSurfaceProvider {
public:
    // A null surface is a valid answer here; the tests follow the control messages and need no
    // window.
    asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID) override { co_return nullptr; }
    asio::awaitable<void> closeSurface(InstallationID) override { co_return; }
    asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID) override {
        co_return DisplayPanel(PixelSize{1920, 1080}, PixelSize{1920, 1080}, PointSize{1920, 1080}, BackingScale{1.0},
                               true, RefreshRate(60), PhysicalSize{520.0, 290.0});
    }
    AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() override {
        return AsyncQueue<std::optional<DisplayPanel>>();
    }
};

/// This machine's microphone and camera as the hubs tell them, set by the test.
class RoutedTestDevices final : public SessionMicrophoneHub, public SessionCameraHub {
public:
    // The hub's actions finish without doing anything. What the tests vary are the availability
    // values below, which are read afresh at each query.
    asio::awaitable<void> withdraw(InstallationID) override { co_return; }
    asio::awaitable<void> ask(InstallationID) override { co_return; }
    asio::awaitable<void> listen(std::shared_ptr<MicrophoneSender>, InstallationID, bool) override { co_return; }
    asio::awaitable<void> setAway(std::shared_ptr<MicrophoneSender>, bool) override { co_return; }
    asio::awaitable<void> listen(std::shared_ptr<CameraSender>, InstallationID, std::shared_ptr<LogSink>) override {
        co_return;
    }
    DisplayMicrophoneAvailability microphoneAvailability() const override { return microphone; }
    bool microphoneHoldsPictures() const override { return false; }
    std::optional<DisplayCameraAvailability> cameraAvailability() const override { return camera; }
    bool cameraHoldsPictures() const override { return cameraHolds; }

    DisplayMicrophoneAvailability microphone = DisplayMicrophoneAvailability::ready;
    std::optional<DisplayCameraAvailability> camera = DisplayCameraAvailability::of(DisplayCameraAvailability::Kind::noCamera);
    bool cameraHolds = false;
};

// Reports one wake address from the start, so the session has something to state after the
// greeting. It never delivers a wake call.
class RoutedTestWake final : public WakeReception {
public:
    asio::awaitable<std::vector<HardwareAddress>> wakeAddresses() override { co_return addresses; }
    asio::awaitable<std::vector<PeerIPAddress>> wakeHosts() override { co_return std::vector<PeerIPAddress>{}; }
    std::optional<std::uint16_t> openWakeCallPort() override { return 9; }
    AsyncQueue<std::vector<std::uint8_t>> wakeCalls() override { return AsyncQueue<std::vector<std::uint8_t>>(); }
    std::vector<HardwareAddress> addresses{*HardwareAddress::fromText("02:00:00:00:00:01")};
};

class RoutedDisplaySessionTest : public ::testing::Test {
protected:
    // The default maker serves the tests that need no further parts. A test that needs more takes
    // the base assembly, fills in its own fakes and builds another maker.
    RoutedDisplaySessionTest() { maker = makeDisplaySessionMaker(baseAssembly()); }

    // Uses the executor, clock, log and board declared at the end of the class. That works from
    // the constructor's body because all members are initialised before the body runs.
    DisplaySessionAssembly baseAssembly() {
        DisplaySessionAssembly assembly;
        assembly.executor = step.executor();
        assembly.environment.build = BuildVersions{AppVersion{MarketingVersion(1, 2, 0), 42},
                                                   *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1})};
        assembly.environment.clock = clock;
        assembly.environment.log = log;
        assembly.environment.surfaces = std::make_shared<RoutedTestStage>();
        assembly.board = board;
        assembly.activities = std::make_shared<RoutedTestActivities>();
        return assembly;
    }

    // Shuts the session down in order: its inputs end, what is pending runs, the session stops,
    // and the executor runs again so that the stop can finish while the members still exist. A
    // test that failed before making a session leaves the pointer null, hence the check.
    ~RoutedDisplaySessionTest() override {
        if (routed) {
            routed->finishInputs();
            step.runReady();
            // The registry's interface does not expose the inner session, so the concrete type is
            // needed to stop it.
            if (auto* display = dynamic_cast<RoutedDisplaySession*>(routed.get())) {
                display->session().stop();
            }
            step.runReady();
        }
    }

    /// A greeted connection of the computer, as the registry routes it; `features` are offered by
    /// the display and asked for by the computer.
    RoutedConnection greetedConnection(const std::vector<std::string>& features = {}) {
        // Each call makes a new connection and replaces the peer, while all connections write into
        // the same list of sent messages.
        const auto id = ConnectionID(Uuid::random());
        peer = std::make_shared<testing::FakeDisplayPeerConnection>(step.executor(), testing::FakePeerConnection::Facts{});
        peer->onSend([this](const wire::ControlMessage& message) { sent.push_back(message); });
        AdmissionHandshake handshake;
        handshake.connection = id;
        handshake.local.name = "Display";
        handshake.local.protocolVersions = *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1});
        handshake.linkView = LinkKind::ethernet;
        for (const auto& feature : features) {
            auto& offers = handshake.offers;
            // Maps a feature's name to its offer flag. Only these five names are known: any other
            // would still appear in the computer's greeting below but switch on nothing in the
            // display's offers.
            for (auto [name, offer] : {std::pair{"sound", &offers.sound}, std::pair{"microphone", &offers.microphone},
                                       std::pair{"camera", &offers.camera}, std::pair{"power", &offers.power},
                                       std::pair{"pictureInPicture", &offers.pictureInPicture}}) {
                if (feature == name) {
                    *offer = true;
                }
            }
        }
        wire::ComputerGreeting greeting;
        greeting.offeredFeatures = features;
        // The identity carries the same identifier that the tests put in their seeds, so the
        // greeting comes from the computer that the session was made for.
        greeting.identity.installation = computer.uuid();
        greeting.identity.name = "Computer";
        greeting.identity.appVersion = "1.2";
        greeting.identity.build = 42;
        greeting.identity.protocolVersions = wire::ProtocolVersions::thisBuild();
        greeting.linkClass = wire::WireLinkClass::ethernet;
        return RoutedConnection{id, peer, handshake, wire::ControlMessage(greeting),
                                std::make_shared<LockedValue<MonotonicInstant>>(clock->now()), clock->now()};
    }

    std::vector<std::string> sentKinds() {
        std::vector<std::string> kinds;
        // Takes the list and leaves it empty, so the next call returns only what was sent in
        // between. The loop then compares each step on its own.
        for (const auto& message : std::exchange(sent, {})) {
            kinds.emplace_back(wire::toToken(message.kind()));
        }
        return kinds;
    }

    template <class T>
    std::vector<T> sentOfKind() const {
        // Unlike sentKinds this leaves the list as it is and returns copies, so a test has to
        // clear the list itself before it counts anew.
        std::vector<T> found;
        for (const auto& message : sent) {
            if (const auto* value = message.as<T>()) {
                found.push_back(*value);
            }
        }
        return found;
    }

    // Declared first and therefore destroyed last: the clock, session and peer are built on this
    // executor and must be gone before it is.
    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant(1'000'000'000));
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<RoutedTestBoard> board = std::make_shared<RoutedTestBoard>();
    RoutedSessionMaker maker;
    InstallationID computer = InstallationID(Uuid::random());
    std::shared_ptr<RoutedSession> routed;
    std::shared_ptr<testing::FakeDisplayPeerConnection> peer;
    std::vector<wire::ControlMessage> sent;
};

// Runs one full life of a session for each reason: start, bind, quit, dormant, retired. The
// reasons share the fixture, so the list of sent messages is cleared at the top.
TEST_F(RoutedDisplaySessionTest, QuittingSaysGoodbyeWithTheRegistrysCauseAndReportsTheSessionDormant) {
    for (const auto reason : {wire::WireGoodbyeReason::quit, wire::WireGoodbyeReason::update,
                              wire::WireGoodbyeReason::signingOut, wire::WireGoodbyeReason::restarting}) {
        SCOPED_TRACE(std::string(wire::toToken(reason)));
        sent.clear();
        // The seed's callback writes to this local list by reference, so the session must have
        // nothing left to report when the loop body ends.
        std::vector<std::shared_ptr<RoutedSession>> dormant;
        RoutedSessionSeed seed{computer, CableState::none(), std::nullopt, SoundOutput::none(),
                               [&](InstallationID from, std::shared_ptr<RoutedSession> session) {
                                   EXPECT_EQ(from, computer);
                                   dormant.push_back(std::move(session));
                               }};
        routed = maker(std::move(seed));
        // Starting is a coroutine that goes on beside the test, and it only advances when the
        // executor is run. The session is started before a connection is bound to it.
        asio::co_spawn(step.executor(), routed->start(), asio::detached);
        step.runReady();
        ASSERT_TRUE(routed->bind(greetedConnection()));
        step.runReady();
        // The session went on from admission's handshake: it stated the display's greeting.
        ASSERT_EQ(sentOfKind<wire::DisplayGreeting>().size(), 1U);
        EXPECT_FALSE(sentOfKind<wire::DisplayGreeting>().front().isProvisional());
        EXPECT_FALSE(board->statuses.empty());

        // Set after the awaited quit, so it proves that quitting completes without the virtual
        // clock being moved.
        bool quitReturned = false;
        asio::co_spawn(
            step.executor(),
            [&]() -> asio::awaitable<void> {
                co_await routed->quit(reason);
                quitReturned = true;
            },
            asio::detached);
        step.runReady();
        EXPECT_TRUE(quitReturned);
        const auto goodbyes = sentOfKind<wire::GoodbyeNotice>();
        // Exactly one goodbye may go out; a second one from the session's own ending would make
        // this 2.
        ASSERT_EQ(goodbyes.size(), 1U);
        EXPECT_EQ(goodbyes.front().reason, reason);
        ASSERT_EQ(dormant.size(), 1U);
        EXPECT_EQ(dormant.front(), routed);
        // Retiring succeeds only because the session is dormant by now. From here on it refuses
        // connections, so the registry has to make a new session for the computer.
        EXPECT_TRUE(routed->retireIfIdle());
        // A retired session binds nothing more.
        EXPECT_FALSE(routed->bind(greetedConnection()));
        // Ends this session's input and lets it finish before the next round replaces the pointer.
        routed->finishInputs();
        step.runReady();
    }
}

// The computer's standing reaches the stage with its status: from the seed as the session is made,
// and again at each change the registry posts.
TEST_F(RoutedDisplaySessionTest, TheComputersStandingReachesItsStatusFromTheSeedAndEachChange) {
    // No dormancy callback is given, since this test ends with the session still bound.
    RoutedSessionSeed seed{computer, CableState::none(), std::nullopt, SoundOutput::none(), nullptr};
    seed.standing = ComputerStanding::remembered;
    routed = maker(std::move(seed));
    asio::co_spawn(step.executor(), routed->start(), asio::detached);
    step.runReady();
    ASSERT_TRUE(routed->bind(greetedConnection()));
    step.runReady();
    ASSERT_FALSE(board->statuses.empty());
    EXPECT_EQ(board->statuses.back().standing, ComputerStanding::remembered);
    // Posting only queues the input; the status changes once the executor has run.
    routed->post({RoutedSessionInput::StandingChanged{ComputerStanding::approved}});
    step.runReady();
    EXPECT_EQ(board->statuses.back().standing, ComputerStanding::approved);
}

// The first half fills each fact before the connection is bound and checks the order in which all
// are stated. The second half changes one fact at a time and expects only that fact to be told.
TEST_F(RoutedDisplaySessionTest, AfterTheGreetingEveryStandingFactIsStatedInOrderAndEachChangeIsStatedAgain) {
    auto assembly = baseAssembly();
    auto devices = std::make_shared<RoutedTestDevices>();
    auto wake = std::make_shared<RoutedTestWake>();
    auto power = std::make_shared<testing::FakePowerService>();
    power->setConsoleState(ConsoleState{true, true});
    // One object plays both hubs, so the microphone's and the camera's answers are set in one
    // place.
    assembly.environment.microphone = devices;
    assembly.environment.camera = devices;
    assembly.environment.wakeReception = wake;
    assembly.environment.power = power;
    board->placed = StagePlacement::pictureInPicture;
    // A known brightness is needed for a brightness message to be expected; the other tests of
    // this fixture seed none.
    RoutedSessionSeed seed{computer, CableState::none(), PanelBrightness(400'000), SoundOutput::none(), nullptr};
    routed = makeDisplaySessionMaker(std::move(assembly))(std::move(seed));
    asio::co_spawn(step.executor(), routed->start(), asio::detached);
    // Posted before there is a connection, so the computer can hear of it only if the session
    // keeps the fact until it has greeted.
    routed->post({RoutedSessionInput::Away{true}});
    step.runReady();
    ASSERT_TRUE(routed->bind(greetedConnection({"sound", "microphone", "camera", "power", "pictureInPicture"})));
    step.runReady();
    const std::vector<std::string> standing{"displayGreeting", "lockState",   "brightnessState",
                                            "soundState",      "soundVolumeState", "microphoneState",
                                            "cameraState",     "sleepNotice", "wakeAddresses",
                                            "stagePresentationState"};
    // Comparing the whole list checks the order and that nothing else was sent. It also empties
    // the list for the changes that follow.
    EXPECT_EQ(sentKinds(), standing);
    EXPECT_TRUE(log->contains("1 wake addresses sent on "));

    // Each change is told once, on its own; a change to the same value tells nothing.
    using R = RoutedSessionInput;
    // One row holds how the fact changes at its holder, the input that announces it, and the kinds
    // of message expected; an empty list means silence.
    struct Change {
        const char* what;
        std::function<void()> make;
        RoutedSessionInput input;
        std::vector<std::string> told;
    };
    // The rows build on each other: the second repeats the placement set by the first and so tells
    // nothing. Placement and camera inputs carry no value, so their holders are changed, whereas
    // the wake addresses travel in the input. An empty address list is not stated.
    const std::vector<Change> changes{
        {"the placement", [&] { board->placed = StagePlacement::fullScreen; }, {R::PlacementChanged{}},
         {"stagePresentationState"}},
        {"the same placement", [] {}, {R::PlacementChanged{}}, {}},
        {"the camera's prompt", [&] { devices->cameraHolds = true; }, {R::CameraAvailabilityChanged{}},
         {"cameraState"}},
        {"the wake addresses",
         [] {},
         {R::WakeAddressesChanged{{*HardwareAddress::fromText("02:00:00:00:00:02")}}},
         {"wakeAddresses"}},
        {"no wake addresses", [] {}, {R::WakeAddressesChanged{{}}}, {}},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        // The holder has to change before the input is posted, because the session reads it when
        // the input arrives.
        change.make();
        routed->post(change.input);
        step.runReady();
        EXPECT_EQ(sentKinds(), change.told);
    }
    // The microphone's change reaches the session as a session input of its own.
    devices->microphone = DisplayMicrophoneAvailability::turnedOff;
    auto* display = dynamic_cast<RoutedDisplaySession*>(routed.get());
    ASSERT_NE(display, nullptr);
    // Goes straight to the inner session's mailbox, past the registry's inputs, which is why the
    // concrete type is needed here.
    display->session().mailbox()->yield(SessionInputs::MicrophoneChanged{});
    step.runReady();
    EXPECT_EQ(sentKinds(), std::vector<std::string>{"microphoneState"});
}

/// The device-wide switches, sound among them until the test turns it off.
class RoutedTestConsents final : public DeviceConsentState {
public:
    DeviceConsents consents() const override { return value; }
    AsyncQueue<DeviceConsents> consentUpdates() override { return AsyncQueue<DeviceConsents>(); }
    // Only the first of the four sets has an entry; the test withdraws the consent by assigning an
    // empty value.
    DeviceConsents value{{ConsentFeature::sound}, {}, {}, {}};
};

TEST_F(RoutedDisplaySessionTest, SoundTheDeviceSwitchTurnedOffIsToldTurnedOffAndNotPlayed) {
    auto assembly = baseAssembly();
    auto consents = std::make_shared<RoutedTestConsents>();
    assembly.environment.consent = consents;
    RoutedSessionSeed seed{computer, CableState::none(), std::nullopt, SoundOutput::none(), nullptr};
    routed = makeDisplaySessionMaker(std::move(assembly))(std::move(seed));
    asio::co_spawn(step.executor(), routed->start(), asio::detached);
    step.runReady();
    ASSERT_TRUE(routed->bind(greetedConnection({"sound"})));
    step.runReady();
    ASSERT_EQ(sentOfKind<wire::SoundState>().size(), 1U);
    // A copy, because the list returned by the helper is a temporary and the sent messages are
    // cleared next.
    const auto ready = sentOfKind<wire::SoundState>().back();
    sent.clear();

    // A default value allows no feature. The input that follows carries no data, so the session
    // has to ask the consent state again.
    consents->value = DeviceConsents{};
    routed->post({RoutedSessionInput::SoundConsentChanged{}});
    step.runReady();
    ASSERT_EQ(sentOfKind<wire::SoundState>().size(), 1U) << "told once";
    EXPECT_NE(sentOfKind<wire::SoundState>().back(), ready);
    EXPECT_EQ(sentOfKind<wire::SoundState>().back().playback, wire::WireSoundPlayback::turnedOff);
    // The same input again with nothing changed: the count stays at 1 because the session compares
    // the new state with what it last told.
    routed->post({RoutedSessionInput::SoundConsentChanged{}});
    step.runReady();
    EXPECT_EQ(sentOfKind<wire::SoundState>().size(), 1U) << "nothing new";
}

// The computer is told its sound is muted where nobody hears it: the output muted or silent, or
// this display's players silent or muted while the output plays.
TEST_F(RoutedDisplaySessionTest, SoundIsToldMutedWhileTheOutputOrThePlayersAreSilent) {
    SoundOutputFacts speakers;
    speakers.identity = SoundOutputIdentity{"speakers", std::nullopt};
    speakers.outputClass = SoundOutputClass::builtIn;
    // The output itself is audible at 0.7, so in the steps below only the players can cause the
    // muted state.
    speakers.level = SoundLevel(0.7, -6.0);
    RoutedSessionSeed seed{computer, CableState::none(), std::nullopt, SoundOutput::output(speakers), nullptr};
    routed = maker(std::move(seed));
    asio::co_spawn(step.executor(), routed->start(), asio::detached);
    step.runReady();
    ASSERT_TRUE(routed->bind(greetedConnection({"sound"})));
    step.runReady();
    ASSERT_EQ(sentOfKind<wire::SoundState>().size(), 1U);
    EXPECT_EQ(sentOfKind<wire::SoundState>().back().playback, wire::WireSoundPlayback::ready);
    EXPECT_FALSE(sentOfKind<wire::SoundState>().back().muted) << "players at full level";

    // The same report goes out with each step, which leaves the player's volume as the one thing
    // that varies.
    const DisplayVolumeReport own{DisplayOutputVolume{SoundVolume(700'000, false), true, true}};
    struct Step {
        const char* what;
        SoundVolume player;
        std::optional<bool> toldMuted;  // none: nothing is told
    };
    // The steps depend on their order, starting from unmuted. Level 0 tells muted; muted at
    // 500'000 is just as silent and tells nothing; unmuted at 500'000 tells audible; a drop to
    // 100'000 is still audible and tells nothing; muting tells muted; full level tells audible.
    const Step steps[] = {
        {"players silent", SoundVolume(0, false), true},
        {"players muted instead", SoundVolume(500'000, true), std::nullopt},
        {"players audible", SoundVolume(500'000, false), false},
        {"players quieter", SoundVolume(100'000, false), std::nullopt},
        {"players muted", SoundVolume(100'000, true), true},
        {"players at full level", SoundVolume::full, false},
    };
    for (const auto& change : steps) {
        SCOPED_TRACE(change.what);
        // Cleared in each round, so an earlier message cannot pass for the answer to this step.
        sent.clear();
        routed->post({RoutedSessionInput::SoundVolumeChanged{DisplaySoundVolumeState{own, change.player}}});
        step.runReady();
        const auto told = sentOfKind<wire::SoundState>();
        // For these steps silence is the expected result, and there is no message whose fields
        // could be checked.
        if (!change.toldMuted) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_EQ(told.size(), 1U);
        EXPECT_EQ(told.back().muted, *change.toldMuted);
        EXPECT_EQ(told.back().playback, wire::WireSoundPlayback::ready);
    }

    // Without an output there is nothing to mute, whatever the players' level.
    routed->post({RoutedSessionInput::SoundVolumeChanged{DisplaySoundVolumeState{own, SoundVolume(0, true)}}});
    step.runReady();
    // The volume input just posted may have told a muted state of its own, so it is dropped to
    // leave only the answer to the lost output.
    sent.clear();
    routed->post({RoutedSessionInput::SoundOutputChanged{SoundOutput::none()}});
    step.runReady();
    ASSERT_EQ(sentOfKind<wire::SoundState>().size(), 1U);
    EXPECT_EQ(sentOfKind<wire::SoundState>().back().playback, wire::WireSoundPlayback::noOutput);
    // The players are at 0 and muted at this point, yet the missing output takes precedence and
    // the state is told as not muted.
    EXPECT_FALSE(sentOfKind<wire::SoundState>().back().muted);
}

} // namespace
} // namespace ov::routed_display_session_test
