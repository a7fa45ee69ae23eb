// The registry driven step by step with a virtual clock, a fake listener and recording sessions.

#include "application/registry/support/RegistryFakes.h"
#include "application/registry/support/StepRunner.h"

#include "application/devices/DisplayCameraHub.h"
#include "application/devices/DisplayMicrophoneHub.h"
#include "application/devices/DisplayPowerActivities.h"
#include "application/devices/KeyboardMouseChannels.h"
#include "application/registry/DisplaySessionRegistry.h"
#include "application/services/DisplayStatisticsLine.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "ports/testing/FakeCameraStates.h"
#include "ports/testing/FakeConnectionListener.h"
#include "ports/testing/FakeDevicePermissions.h"
#include "ports/testing/FakeMicrophoneSender.h"
#include "ports/testing/FakeDisplayPeerConnection.h"
#include "ports/testing/FakePeerRecordStore.h"
#include "ports/testing/FakePowerService.h"
#include "ports/testing/FakeSettingsStore.h"
#include "ports/testing/FakeWakeNetwork.h"
#include "wire/control/FeatureOffers.h"
#include "wire/control/SessionNotices.h"
#include "wire/control/StreamAnnouncement.h"
#include "wire/control/WakeDatagrams.h"

#include "core/logging/ComputerLog.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <array>
#include <functional>
#include <utility>

namespace ov::display_session_registry_test {
namespace {

using testing::runToEnd;

/// This machine's default output as the sound server reports it.
class RegistryFakeSoundOutput final : public SoundOutputMonitor {
public:
    // A follower first receives the latest value, which is none until a test publishes one, and
    // then each later value.
    AsyncQueue<SoundOutput> outputUpdates() override { return updates.makeStream(); }
    Broadcast<SoundOutput> updates = Broadcast<SoundOutput>::withLatest(SoundOutput::none(), StreamBuffering::unbounded());
};

class RegistryRecordedVolumeControl final : public SoundOutputVolumeControl {
public:
    void setVolume(const SoundVolume& volume) override { set.push_back(volume); }
    // Holds each volume handed to the device in order; still empty, it proves that the device was
    // never asked.
    std::vector<SoundVolume> set;
};

/// The stage's surfaces as the registry follows them: only the panel the stage is shown on, which
/// the test sets.
class RegistryFakeStage final : public StageSurfaceProvider {
public:
    asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID) override { co_return nullptr; }
    asio::awaitable<void> closeSurface(InstallationID) override { co_return; }
    asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID) override { co_return std::nullopt; }
    // Each call opens one more follower on the same source, which a test counts with followers()
    // and feeds with push().
    AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() override { return panels.source()(); }
    testing::RegistryFakeFactSource<std::optional<DisplayPanel>> panels;
};

/// A microphone pipeline that captures nothing.
class RegistryIdleMicrophonePipeline final : public MicrophonePipeline {
public:
    void add(std::shared_ptr<MicrophoneSender>, bool) override {}
    void setAway(const std::shared_ptr<MicrophoneSender>&, bool) override {}
    bool awaitsCapture() const override { return false; }
    void restartCapture() override {}
    void close() override {}
    DisplayMicrophoneStatistics closeStatisticsWindow() override { return {}; }
};

/// This machine's power source as the test sets it.
class RegistryFakePowerSource final : public PowerSourceMonitor {
public:
    AsyncQueue<PowerSource> powerSourceUpdates() override { return updates.makeStream(); }
    // Nothing is replayed to a follower that opens later, so a test has to publish after the
    // registry has started following. An earlier value would be lost.
    Broadcast<PowerSource> updates{BroadcastReplay::nothing(), StreamBuffering::unbounded()};
};

// Holds the fakes for the registry's ports as members that a test changes before makeRegistry
// copies them; a member replaced afterwards reaches only the next registry. Nothing runs by
// itself: ready work runs in the step executor, and time moves only when a test advances the
// virtual clock. Each wait and deadline can therefore be checked to the millisecond.
class RegistrySteps : public ::testing::Test {
protected:
    // The registry goes first, and the ready work is run after it, so that whatever its coroutines
    // still have to do ends while the fakes they use exist. Leaving this to the member destructors
    // would give that work no turn.
    void TearDown() override {
        registry.reset();
        step.runReady();
    }

    void makeRegistry(bool withListener = true) {
        DisplayReachabilityServices services;
        if (withListener) {
            services.local = LocalAdmission{listener, advertiser};
        }
        services.linkInspector = links;
        services.settings = settings;
        services.systemInformation = system;
        services.soundOutput = soundOutput;
        services.powerSource = powerSource;

        RegistryEnvironment environment;
        environment.clock = clock;
        environment.log = log;
        // A test sets powerPort to put a wrapper around the fake. The wrappers in this suite
        // forward to power, so the test still steers the console state and reads the activities
        // there.
        environment.power = powerPort ? powerPort : power;
        environment.sleepControl = wakeReception;
        environment.brightness = brightness;
        environment.peers = peers;
        environment.heap = heap;
        environment.board = board;
        environment.build = BuildVersions{AppVersion{MarketingVersion(1, 2, 0), 42},
                                          *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1})};
        // These offers are the same for every test, while picture in picture follows a member. A
        // test that wants it has to set the member before the registry is made.
        environment.offers.sound = true;
        environment.offers.opusSound = true;
        environment.offers.computerWake = true;
        environment.makeSession = sessions.maker();
        environment.offers.pictureInPicture = offersPictureInPicture;
        environment.filesSharing = filesSharing.source();
        environment.consent = consents;
        environment.camera = RegistryCameraFacts{cameraPrompt.source(), cameraAvailability.source()};
        environment.bc7 = blockVideo;
        environment.soundVolume = soundVolume;
        environment.keyboardMouse = keyboardMouse;
        environment.cameraHub = cameraHub;
        environment.microphoneHub = microphoneHub;
        environment.surfaces = surfaces;
        environment.computerWake = computerWake;
        environment.device = device;
        // The two lambdas capture the shared pointers by value, so the registry's sources keep the
        // broadcasts alive themselves and do not depend on the fixture member staying the same.
        environment.personApprovals = {[approvals = personApprovals] { return approvals->makeStream(); }};
        environment.provenKeys = [keys = provenKeys] { return keys->makeStream(); };
        environment.filesApprovals = filesApprovals.source();
        environment.desktopControlApprovals = desktopControlApprovals.source();
        registry = DisplaySessionRegistry::make(step.executor(), std::move(services), std::move(environment));
    }

    // start is not called here: allowAdvertising alone brings up the listener and the
    // advertisement, as the tests built on this helper see. Tests that look at the time before
    // advertising is allowed call makeRegistry and start themselves.
    void startAdvertising(bool withListener = true) {
        makeRegistry(withListener);
        runToEnd(step, registry->allowAdvertising());
    }

    /// A connection the listener accepts; everything the registry sends on it is kept in `sent`.
    std::shared_ptr<testing::FakeDisplayPeerConnection> arrive(bool sealed = false,
                                                               std::optional<PeerIPAddress> from = std::nullopt,
                                                               std::uint32_t scopeId = 0) {
        testing::FakePeerConnection::Facts facts;
        facts.interface = NetworkInterfaceID{"en0"};
        auto connection = std::make_shared<testing::FakeDisplayPeerConnection>(
            step.executor(), facts,
            testing::FakeDisplayPeerConnection::DisplayFacts{sealed, InterfaceMedium::wired, from, scopeId});
        // A std::map leaves its elements in place when others are added, so this pointer stays
        // valid while later connections get their own lists.
        auto* sentTo = &sent[connection.get()];
        // The handler is set before the listener admits the connection, because the provisional
        // greeting is sent on admission and would otherwise not be recorded.
        connection->onSend([sentTo](const wire::ControlMessage& message) { sentTo->push_back(message); });
        listener->admit(connection);
        step.runReady();
        return connection;
    }

    // Only the installation differs from one greeting to the next, so it is what tells computers
    // apart in these tests; the name is the same for all of them.
    static wire::ComputerGreeting greetingOf(const Uuid& installation) {
        wire::ComputerGreeting greeting;
        greeting.identity.installation = installation;
        greeting.identity.name = "Computer";
        greeting.identity.appVersion = "1.2";
        greeting.identity.protocolVersions = wire::ProtocolVersions::thisBuild();
        return greeting;
    }
    void deliver(testing::FakeDisplayPeerConnection& connection, wire::ControlMessage message) {
        // The message is stamped with the virtual time, which keeps what the registry measures
        // from it in step with the deadlines that the test advances to. The ready work runs before
        // the call returns, so the effects can be checked at once.
        connection.deliver(ReceivedControlMessage{wire::DecodedControlMessage{std::move(message), {}, {}}, clock->now()});
        step.runReady();
    }
    std::shared_ptr<testing::FakeDisplayPeerConnection> greeted(const Uuid& installation) {
        auto connection = arrive();
        deliver(*connection, greetingOf(installation));
        return connection;
    }
    /// The computer alone on the stage, its session keeping the panel awake (or, asleep, not).
    void aloneOnStage(const Uuid& installation, bool keepsPanelAwake = true) {
        board->placeOnStage({{InstallationID(installation), std::nullopt, true, false, keepsPanelAwake}});
    }
    static std::optional<ConnectionClosureCause> closedBy(ConnectionCloseReason reason) {
        return ConnectionClosureCause::closedByThisDisplay(reason);
    }
    // Counts only the display session category, by substring, so a test can check that a line was
    // written exactly once and not merely that it exists. Texts from other categories need another
    // search.
    std::size_t lines(std::string_view text) const {
        std::size_t count = 0;
        for (const auto& line : log->messages(LogCategory::displaySession)) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    std::size_t unrouted() { return runToEnd(step, registry->unroutedCount()); }
    /// How many inputs of one kind the session has been posted.
    template <class Kind>
    static std::size_t inputsOfKind(const testing::RecordingRoutedSession& session) {
        // An entry holds either an adoption or an input, so the input is tested before its kind is
        // looked at; adoptions are never counted here.
        const auto seen = session.seen();
        return static_cast<std::size_t>(std::ranges::count_if(
            seen, [](const auto& s) { return s.input && std::holds_alternative<Kind>(s.input->value); }));
    }

    // Declared first and therefore destroyed last: the clock and the connections are built on this
    // executor. The registry is declared last and goes before the ports it was given.
    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<testing::FakeSettingsStore> settings = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<testing::FakePeerRecordStore> peers = std::make_shared<testing::FakePeerRecordStore>();
    /// The computers the person approves (for files or desktop control) as it happens.
    std::shared_ptr<Broadcast<InstallationID>> personApprovals =
        std::make_shared<Broadcast<InstallationID>>(BroadcastReplay::nothing(), StreamBuffering::unbounded());
    /// The keys files connections prove.
    std::shared_ptr<Broadcast<ProvenComputerKey>> provenKeys =
        std::make_shared<Broadcast<ProvenComputerKey>>(BroadcastReplay::nothing(), StreamBuffering::unbounded());
    // Gives nothing back and needs no looking after. The test that counts the returns puts its own
    // implementation here before the registry is made.
    std::shared_ptr<HeapReturn> heap = std::make_shared<NoHeapReturn>();
    std::shared_ptr<testing::FakePowerService> power = std::make_shared<testing::FakePowerService>();
    /// The power service the registry is given instead of `power`, when set.
    std::shared_ptr<PowerService> powerPort;
    std::shared_ptr<KeyboardMouseChannels> keyboardMouse = KeyboardMouseChannels::make();
    std::shared_ptr<testing::RegistryFakeLinkInspector> links = std::make_shared<testing::RegistryFakeLinkInspector>();
    std::shared_ptr<testing::RegistryFakeSystemInformation> system = std::make_shared<testing::RegistryFakeSystemInformation>();
    std::shared_ptr<testing::RegistryFakeAdvertiser> advertiser = std::make_shared<testing::RegistryFakeAdvertiser>();
    std::shared_ptr<testing::FakeConnectionListener> listener = std::make_shared<testing::FakeConnectionListener>(*ListeningPort::fromNumber(5900));
    std::shared_ptr<testing::RegistryFakeWakeReception> wakeReception = std::make_shared<testing::RegistryFakeWakeReception>();
    std::shared_ptr<testing::FakePanelBrightness> brightness =
        std::make_shared<testing::FakePanelBrightness>(PanelBrightness(500'000));
    std::shared_ptr<testing::RecordingRegistryBoard> board = std::make_shared<testing::RecordingRegistryBoard>();
    std::shared_ptr<RegistryFakeSoundOutput> soundOutput = std::make_shared<RegistryFakeSoundOutput>();
    std::shared_ptr<RegistryFakePowerSource> powerSource = std::make_shared<RegistryFakePowerSource>();
    std::shared_ptr<RegistryRecordedVolumeControl> volumeControl = std::make_shared<RegistryRecordedVolumeControl>();
    std::shared_ptr<DisplaySoundVolume> soundVolume = std::make_shared<DisplaySoundVolume>(volumeControl);
    testing::RecordingSessionMaker sessions;
    bool offersPictureInPicture = false;
    testing::RegistryFakeFactSource<bool> filesSharing;
    /// The computers the person approved for file sharing, as the settings keep them.
    testing::RegistryFakeFactSource<std::vector<FilesApproval>> filesApprovals;
    /// The computers the person approved to control this desktop, as the settings keep them.
    testing::RegistryFakeFactSource<std::vector<DesktopControlApproval>> desktopControlApprovals;
    std::shared_ptr<testing::RegistryFakeConsents> consents = std::make_shared<testing::RegistryFakeConsents>();
    testing::RegistryFakeFactSource<PermissionPromptState> cameraPrompt;
    testing::RegistryFakeFactSource<std::optional<DisplayCameraAvailability>> cameraAvailability;
    std::optional<RegistryBlockVideo> blockVideo;
    std::shared_ptr<DisplayCameraHub> cameraHub;
    std::shared_ptr<DisplayMicrophoneHub> microphoneHub;
    std::shared_ptr<StageSurfaceProvider> surfaces;
    std::shared_ptr<ComputerWake> computerWake;
    // The kind decides whether the display shows one computer at a time and asks about others, and
    // whether it has a waiting screen. The fixtures for those two cases set it before the registry
    // is made.
    DeviceKind device = DeviceKind::computer;
    // Keyed by the connection's address and filled by the handler that arrive installs, so an
    // empty list means that the registry closed a connection without sending anything.
    std::map<const void*, std::vector<wire::ControlMessage>> sent;
    std::shared_ptr<DisplaySessionRegistry> registry;
};

// MARK: - Start

TEST_F(RegistrySteps, StartingTwiceListensAndAdvertisesOnce) {
    makeRegistry();
    runToEnd(step, registry->start());
    runToEnd(step, registry->allowAdvertising());
    runToEnd(step, registry->allowAdvertising());
    // start and both allowances each come past the same work. No restart, one change of security
    // and one announcement show that the repeated calls found it done.
    EXPECT_EQ(listener->restarts(), 0);
    EXPECT_EQ(listener->securityChanges(), 1);
    EXPECT_EQ(advertiser->announcements().size(), 1U);
    EXPECT_EQ(board->port(), *ListeningPort::fromNumber(5900));
}

TEST_F(RegistrySteps, TheSettingsAppFollowsTheSystemVersion) {
    // The two versions lie on either side of the boundary. Each round makes a new registry,
    // because the version is set on the fake before the registry starts and is read from there.
    for (const auto& [major, style] : {std::pair{12L, SettingsAppStyle::systemPreferences},
                                       std::pair{13L, SettingsAppStyle::systemSettings}}) {
        system->information.systemVersion = SystemVersion{major, 0, 0};
        makeRegistry();
        runToEnd(step, registry->start());
        EXPECT_EQ(board->settingsApp(), style) << major;
    }
}

TEST_F(RegistrySteps, TheListenerSecurityComesFromTheSettingAndTheInstallation) {
    // Planted before the registry is made, as the setting has to be known when the listener first
    // gets its security.
    settings->plant(SettingsCatalog::encryptsConnections().address(), StoredSettingValue::flag(true));
    makeRegistry();
    runToEnd(step, registry->start());
    const auto security = runToEnd(step, registry->listenerSecurity());
    EXPECT_TRUE(security.requiresEncryption);
    EXPECT_FALSE(security.identitySeed);  // no vault given
    EXPECT_EQ(security.installationID, runToEnd(step, settings->installationID()));
}

TEST_F(RegistrySteps, TheKeyboardAndMouseChannelsFollowTheScreenLock) {
    // Locked at start: the channels hear it before any computer could be forwarded to.
    power->setConsoleState(ConsoleState{true, true, false, false});
    startAdvertising();
    EXPECT_TRUE(keyboardMouse->isScreenLocked());
    power->setConsoleState(ConsoleState{true, false, false, false});
    // On the fake, the console state and the event are independent. A test that wants them to
    // agree sets the state first and then reports the event, so that a reading prompted by the
    // event already finds the new state.
    power->report(PowerEvent::screenUnlocked);
    step.runReady();
    EXPECT_FALSE(keyboardMouse->isScreenLocked());
    power->setConsoleState(ConsoleState{true, true, false, false});
    power->report(PowerEvent::screenLocked);
    step.runReady();
    EXPECT_TRUE(keyboardMouse->isScreenLocked());
}

namespace {
/// A power service on which the screen locks right after the start's reading of the console, as a
/// logind that answers late tells its lock: the reading says unlocked, the event follows. All else is
/// `inner`'s.
class LockedAfterTheReadingPower final : public PowerService {
public:
    explicit LockedAfterTheReadingPower(std::shared_ptr<testing::FakePowerService> inner) : inner_(std::move(inner)) {}
    AsyncQueue<PowerEvent> events() override { return inner_->events(); }
    asio::awaitable<ConsoleState> consoleState() override {
        const auto reading = co_await inner_->consoleState();
        // exchange gives the old value, so the branch is taken on the first reading only. The
        // reading was taken before the state is changed, which is the point: the caller is told
        // unlocked although the lock has already been reported.
        if (!std::exchange(hasLocked_, true)) {
            inner_->setConsoleState(ConsoleState{true, true, false, false});
            inner_->report(PowerEvent::screenLocked);
        }
        co_return reading;
    }
    asio::awaitable<PowerActivityToken> beginActivity(PowerActivityKind kind) override {
        return inner_->beginActivity(kind);
    }
    asio::awaitable<void> endActivity(PowerActivityToken token) override { return inner_->endActivity(token); }
    asio::awaitable<void> lightPanel() override { return inner_->lightPanel(); }
    asio::awaitable<void> sleepMayProceed() override { return inner_->sleepMayProceed(); }

private:
    std::shared_ptr<testing::FakePowerService> inner_;
    bool hasLocked_ = false;
};
} // namespace

// A lock announced between the start's reading of the console and the opening of the power events
// is not lost until the next change: the channels and the log have it.
TEST_F(RegistrySteps, ALockAnnouncedRightAfterTheStartsReadingIsFollowed) {
    power->setConsoleState(ConsoleState{true, false, false, false});
    powerPort = std::make_shared<LockedAfterTheReadingPower>(power);
    startAdvertising();
    step.runReady();
    EXPECT_TRUE(keyboardMouse->isScreenLocked()) << "the start's lock was lost";
    // Exactly one line: the late lock is followed, and it is not told twice for having come so
    // close to the start.
    EXPECT_EQ(lines("the screen is locked or shows another session"), 1U);
}

TEST_F(RegistrySteps, OffTheConsoleAtStartNothingListens) {
    // The first value says that this session is not on the console. The registry must then open
    // neither the listener nor the advertisement, although allowAdvertising is called as usual.
    power->setConsoleState(ConsoleState{false, false, false, false});
    startAdvertising();
    EXPECT_FALSE(listener->listeningPort());
    EXPECT_TRUE(advertiser->announcements().empty());
}

// MARK: - Listening and reachability

TEST_F(RegistrySteps, AFixedPortInUseIsLoggedOnceAndRetriedEverySecond) {
    settings->plant(SettingsCatalog::listeningPort().address(),
                    *settingValueCoding::storedValue(ListeningPortChoice::fixed(*ListeningPort::fromNumber(6000))));
    // The port is taken before the registry starts, so the first attempt already fails and the one
    // log line belongs to it.
    listener->takePort(*ListeningPort::fromNumber(6000));
    startAdvertising();
    EXPECT_EQ(board->visibility(), DisplayVisibility::hidden(DisplayHiddenReason::listenerUnavailable));
    // Three more attempts fail at one second each. They add no line, since the reason is the same
    // as before.
    for (int second = 0; second < 3; ++second) {
        clock->advance(TimeSpan::seconds(1));
    }
    EXPECT_EQ(lines("the listener is down: port 6000 is taken by another program"), 1U);
    EXPECT_EQ(advertiser->announcements().size(), 0U);
    EXPECT_EQ(board->takenPort(), ListeningPort::fromNumber(6000)) << "the settings say which port is taken";

    // Another port chosen meanwhile is the one the next try listens on.
    settings->plant(SettingsCatalog::listeningPort().address(),
                    *settingValueCoding::storedValue(ListeningPortChoice::fixed(*ListeningPort::fromNumber(6001))));
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(listener->listeningPort(), ListeningPort::fromNumber(6001));
    EXPECT_EQ(board->takenPort(), std::nullopt);
}

// Takes one registry through four states in turn: announcing, visible, hidden by a refusal and
// hidden by the listener. Each state builds on the one before it, so the steps cannot be
// reordered.
TEST_F(RegistrySteps, VisibilityFollowsTheListenerTheAdvertisementAndTheFlags) {
    makeRegistry();
    runToEnd(step, registry->start());
    advertiser->publish(AdvertisementStatus::registered("Test Display"));
    step.runReady();
    // Registered while advertising is not allowed: announcing, not visible.
    EXPECT_EQ(board->visibility(), DisplayVisibility::announcing());
    runToEnd(step, registry->allowAdvertising());
    EXPECT_EQ(board->visibility(), DisplayVisibility::visible());

    advertiser->publish(AdvertisementStatus::refused(AdvertisementRefusal::localNetworkDenied));
    step.runReady();
    EXPECT_EQ(board->visibility(), DisplayVisibility::hidden(DisplayHiddenReason::localNetworkDenied));
    EXPECT_EQ(lines("the advertisement was refused: this program may not use the local network"), 1U);

    // A listener that is down hides the display before any advertisement status.
    listener->interrupt(ListenerFailure::failed());
    step.runReady();
    EXPECT_EQ(board->visibility(), DisplayVisibility::hidden(DisplayHiddenReason::listenerUnavailable));
}

// MARK: - Admission and greeting

TEST_F(RegistrySteps, AnAcceptedConnectionGetsTheProvisionalGreetingAndOneLine) {
    startAdvertising();
    const auto connection = arrive();
    ASSERT_EQ(sent[connection.get()].size(), 1U);
    const auto* greeting = sent[connection.get()].front().as<wire::DisplayGreeting>();
    ASSERT_NE(greeting, nullptr);
    // Provisional because the display does not know yet which computer has connected. Until the
    // computer greets in turn, the connection counts as unrouted, which the last line of this test
    // checks.
    EXPECT_TRUE(greeting->isProvisional());
    // Picture in picture is absent because the fixture leaves it off, and secureScreen is listed
    // although the fixture sets no offer for it. The order is checked as well.
    EXPECT_EQ(greeting->offeredFeatures, (std::vector<std::string>{"sound", "secureScreen", "opusSound", "computerWake"}));
    EXPECT_EQ(greeting->linkClass, wire::WireLinkClass::ethernet);
    EXPECT_EQ(lines("accepted over ethernet on en0 (wired)"), 1U);
    EXPECT_EQ(power->panelLightings(), 1);
    EXPECT_EQ(unrouted(), 1U);
}

namespace {
/// A power service whose panel lights only after `delay`, as a desktop that answers late; all else
/// is `inner`'s.
class LateLightingPower final : public PowerService {
public:
    LateLightingPower(std::shared_ptr<testing::FakePowerService> inner, std::shared_ptr<ClockService> clock,
                      TimeSpan delay)
        : inner_(std::move(inner)), clock_(std::move(clock)), delay_(delay) {}
    AsyncQueue<PowerEvent> events() override { return inner_->events(); }
    asio::awaitable<ConsoleState> consoleState() override { return inner_->consoleState(); }
    asio::awaitable<PowerActivityToken> beginActivity(PowerActivityKind kind) override {
        return inner_->beginActivity(kind);
    }
    asio::awaitable<void> endActivity(PowerActivityToken token) override { return inner_->endActivity(token); }
    asio::awaitable<void> lightPanel() override {
        // The wait runs on the virtual clock, so a caller that awaited the lighting would stand
        // still until the test advances the time. The count rises only after the wait and tells a
        // request from a lit panel.
        co_await clock_->sleep(clock_->now() + delay_);
        ++lit;
    }
    asio::awaitable<void> sleepMayProceed() override { return inner_->sleepMayProceed(); }
    int lit = 0;

private:
    std::shared_ptr<testing::FakePowerService> inner_;
    std::shared_ptr<ClockService> clock_;
    TimeSpan delay_;
};
} // namespace

TEST_F(RegistrySteps, ConnectionsAreGreetedAndRoutedWhileThePanelTakesItsTimeToLight) {
    auto late = std::make_shared<LateLightingPower>(power, clock, TimeSpan::seconds(3));
    powerPort = late;
    startAdvertising();
    // Each connection gets its provisional greeting and is routed at once, one after another,
    // while the desktop has not lit the panel for any of them yet.
    std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> connections;
    // Time does not move in this loop. If admission waited for the panel, the first connection
    // would have no greeting and the assertion would stop the test there.
    for (int index = 0; index < 3; ++index) {
        connections.push_back(arrive());
        ASSERT_EQ(sent[connections.back().get()].size(), 1U) << "connection " << index << " waited for the panel";
        deliver(*connections.back(), greetingOf(Uuid::random()));
    }
    EXPECT_EQ(sessions.made().size(), 3U);
    EXPECT_EQ(late->lit, 0);
    // The panel is lit all the same once the desktop answers.
    clock->advance(TimeSpan::seconds(3));
    step.runReady();
    // The three waits began at the same virtual time, so a single advance of 3 s ends them
    // together.
    EXPECT_EQ(late->lit, 3);
}

TEST_F(RegistrySteps, ARegistryNotTakingComputersClosesNewConnectionsSilently) {
    startAdvertising();
    runToEnd(step, registry->holdForUpdate(true));
    // Counted after the hold has written its own line, so that only something the refused
    // connection added would make the later comparison fail.
    const auto logged = log->entries().size();
    const auto connection = arrive();
    EXPECT_EQ(connection->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(sent[connection.get()].empty());
    EXPECT_EQ(log->entries().size(), logged);
}

TEST_F(RegistrySteps, AComputerThatNeverGreetsIsClosedAtTheDeadline) {
    startAdvertising();
    const auto connection = arrive();
    // One millisecond short of 5 s the connection is still open, and the next millisecond closes
    // it. The two steps pin the deadline itself and not just that there is one.
    clock->advance(TimeSpan::milliseconds(4999));
    EXPECT_FALSE(connection->isClosed());
    clock->advance(TimeSpan::milliseconds(1));
    EXPECT_EQ(connection->closureCause(), closedBy(ConnectionCloseReason::peerSilent));
    EXPECT_EQ(lines("closed: no greeting in time"), 1U);
    EXPECT_EQ(unrouted(), 0U);
    EXPECT_TRUE(sessions.made().empty());
}

TEST_F(RegistrySteps, MessagesBeforeTheGreetingAreDroppedAndLaterOnesFollowTheAdoption) {
    startAdvertising();
    const auto installation = Uuid::random();
    const auto connection = arrive();
    // A message ahead of the greeting is dropped without closing the connection. It must not turn
    // up later either: the session's first entry below is the adoption and its second the message
    // sent after the greeting.
    deliver(*connection, wire::WakeNotice{});
    EXPECT_FALSE(connection->isMarkedGreeted());
    deliver(*connection, greetingOf(installation));
    EXPECT_TRUE(connection->isMarkedGreeted()) << "the listener keeps its place for the computer from now on";
    deliver(*connection, wire::WakeRequest{});
    // Ten seconds lie well past the 5 s allowed for a greeting, so the greeting must have called
    // that deadline off.
    clock->advance(TimeSpan::seconds(10));
    EXPECT_FALSE(connection->isClosed());

    ASSERT_EQ(sessions.made().size(), 1U);
    const auto seen = sessions.made().front()->seen();
    ASSERT_EQ(seen.size(), 2U);
    ASSERT_TRUE(seen[0].adopted);
    EXPECT_EQ(seen[0].adopted->connection, connection);
    const auto* message = std::get_if<RoutedSessionInput::Message>(&seen[1].input->value);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->message, wire::ControlMessage(wire::WakeRequest{}));

    // The end of the channel reaches the session as an input as well, behind the messages, so the
    // session learns that its connection has gone and need not watch it.
    connection->endChannel(false, std::nullopt);
    step.runReady();
    const auto last = sessions.made().front()->seen().back();
    ASSERT_TRUE(last.input);
    EXPECT_TRUE(std::holds_alternative<RoutedSessionInput::Closed>(last.input->value));
}

TEST_F(RegistrySteps, AGreetingWithAnInvalidRangeIsAProtocolViolation) {
    startAdvertising();
    const auto connection = arrive();
    auto greeting = greetingOf(Uuid::random());
    // The fixture builds this display's own range from 3 and 1 in that order. Turned round, the
    // numbers form no valid range, and the greeting is rejected before a session is made or the
    // connection is marked as greeted.
    greeting.identity.protocolVersions = {1, 3};
    deliver(*connection, greeting);
    EXPECT_EQ(connection->closureCause(), closedBy(ConnectionCloseReason::protocolViolation));
    EXPECT_FALSE(connection->isMarkedGreeted());
    EXPECT_TRUE(sessions.made().empty());
}

TEST_F(RegistrySteps, AnUnknownMessageKindIsLoggedOncePerConnection) {
    startAdvertising();
    const auto first = arrive();
    const auto second = arrive();
    // A hundred skips on one connection and one on the other leave two lines, one for each
    // connection. A computer that keeps sending a kind this display does not know cannot fill the
    // log.
    for (int i = 0; i < 100; ++i) {
        first->skipUnknownMessage(900, 12);
    }
    second->skipUnknownMessage(900, 12);
    step.runReady();
    EXPECT_EQ(lines("skipped message kind 900 of 12 bytes on "), 2U);
}

TEST_F(RegistrySteps, ConnectionsWaitingForAGreetingAreBounded) {
    startAdvertising();
    std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> waiting;
    for (std::size_t i = 0; i < DisplaySessionRegistry::maximumUnrouted; ++i) {
        waiting.push_back(arrive());
    }
    EXPECT_EQ(unrouted(), DisplaySessionRegistry::maximumUnrouted);
    // The connection one beyond the limit is closed at once and sent nothing, while those already
    // waiting keep their places. The limit therefore never costs an earlier connection its turn.
    const auto beyond = arrive();
    EXPECT_EQ(beyond->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(sent[beyond.get()].empty());
    EXPECT_EQ(lines("connections already wait for a greeting or a session"), 1U);
    EXPECT_FALSE(waiting.front()->isClosed());

    // Room again once one of them ends.
    waiting.front()->endChannel(false, std::nullopt);
    step.runReady();
    // The place comes free as soon as a waiting connection ends; the count is of connections still
    // waiting and not of those that ever arrived.
    EXPECT_FALSE(arrive()->isClosed());
}

// MARK: - Routing

TEST_F(RegistrySteps, ConnectionsOfOneInstallationShareOneSession) {
    startAdvertising();
    const auto installation = Uuid::random();
    greeted(installation);
    greeted(installation);
    greeted(Uuid::random());
    ASSERT_EQ(sessions.made().size(), 2U);
    // Both connections of the first installation went to one session, while the second
    // installation has its own. The installation, not the connection, is what a session is kept
    // under.
    EXPECT_EQ(sessions.made()[0]->adoptions(), 2U);
    EXPECT_EQ(runToEnd(step, registry->sessionCount()), 2U);
    EXPECT_EQ(unrouted(), 0U);
}

TEST_F(RegistrySteps, ARetiredSessionIsForgottenAndTheNextConnectionGetsANewOne) {
    startAdvertising();
    const auto installation = Uuid::random();
    greeted(installation);
    const auto first = sessions.made().front();
    // A session reports its own dormancy and passes itself along. The registry then forgets it and
    // takes the computer off the board.
    first->goDormant(first);
    step.runReady();
    EXPECT_EQ(runToEnd(step, registry->sessionCount()), 0U);
    EXPECT_EQ(board->removed(), std::vector{InstallationID(installation)});

    greeted(installation);
    ASSERT_EQ(sessions.made().size(), 2U);
    // The old session going dormant again changes nothing for the new one.
    first->goDormant(first);
    step.runReady();
    EXPECT_EQ(runToEnd(step, registry->sessionCount()), 1U);
}

TEST_F(RegistrySteps, CableChangesReachEverySession) {
    startAdvertising();
    greeted(Uuid::random());
    greeted(Uuid::random());
    links->publish(LinkFacts::make(CableState::none(), {}));
    // The repeated value equals the first, so each session hears of the cable once. The loop below
    // checks that both sessions got it.
    links->publish(LinkFacts::make(CableState::none(), {}));
    step.runReady();
    for (const auto& session : sessions.made()) {
        const auto seen = session->seen();
        const auto cables = std::ranges::count_if(seen, [](const auto& s) {
            return s.input && std::holds_alternative<RoutedSessionInput::CableChanged>(s.input->value);
        });
        EXPECT_EQ(cables, 1);
    }
}

// MARK: - Join questions

/// A display of a device kind that shows one computer at a time: a further computer waits for the
/// user's answer.
class RegistryJoinQuestions : public RegistrySteps {
protected:
    // The device has to be set before the registry is made. The computer greeted here holds the
    // display, so each test of this fixture begins with one session, and a newcomer raises a
    // question.
    void SetUp() override {
        device = DeviceKind::iPad;
        startAdvertising();
        greeted(shown);
        ASSERT_EQ(sessions.made().size(), 1U) << "the first computer joins without a question";
    }
    void TearDown() override {
        // A routing that waits for an answer holds the registry; quitting answers it, as here.
        runToEnd(step, registry->answerAllJoins(false));
        RegistrySteps::TearDown();
    }

    std::vector<InstallationID> asking() {
        // Opens a new stream on each call and takes its first value, which is the list of
        // questions open at this moment. A stream that has ended reads as no questions.
        auto requests = registry->joinRequests();
        const auto peers = runToEnd(step, requests.next());
        std::vector<InstallationID> computers;
        for (const auto& peer : peers.value_or(std::vector<RememberedPeer>{})) {
            computers.push_back(peer.installationID);
        }
        return computers;
    }
    void answer(const Uuid& computer, bool showing) { runToEnd(step, registry->answerJoin(InstallationID(computer), showing)); }
    std::size_t made() const { return sessions.made().size(); }

    const Uuid shown = Uuid::random();
    const Uuid newcomer = Uuid::random();
};

TEST_F(RegistryJoinQuestions, AComputerArrivingWhileAnotherIsShownWaitsForTheAnswer) {
    const auto waiting = greeted(newcomer);
    EXPECT_EQ(asking(), std::vector{InstallationID(newcomer)});
    EXPECT_EQ(made(), 1U);
    EXPECT_FALSE(waiting->isClosed());
    // While the question is open, the newcomer's connection stays unrouted. It has greeted but
    // belongs to no session, and so it still counts against the limit on waiting connections.
    EXPECT_EQ(unrouted(), 1U);

    answer(newcomer, true);
    EXPECT_TRUE(asking().empty());
    ASSERT_EQ(made(), 2U);
    // The waiting connection itself is handed to the new session; the computer does not have to
    // connect again after the answer.
    EXPECT_EQ(sessions.made()[1]->adoptions(), 1U);
    EXPECT_EQ(unrouted(), 0U);
    answer(Uuid::random(), false);  // nobody asked: nothing happens
    EXPECT_EQ(made(), 2U);
}

// A join the person accepts makes the computer the person's, and its record says so; one the
// person declines leaves none.
TEST_F(RegistryJoinQuestions, AnAcceptedJoinMakesThePersonsComputerAndADeclinedOneLeavesNoRecord) {
    const auto declined = Uuid::random();
    // One computer is declined and the next accepted against the same store, so the record found
    // below can only come from the acceptance.
    greeted(declined);
    answer(declined, false);
    greeted(newcomer);
    answer(newcomer, true);
    ASSERT_EQ(made(), 2U);
    const auto record = runToEnd(step, peers->record(InstallationID(newcomer)));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->approvedByPerson);
    EXPECT_FALSE(runToEnd(step, peers->record(InstallationID(declined))));
}

TEST_F(RegistryJoinQuestions, ADeclinedComputerIsRefusedAtOnceButJoinsWhileTheDisplayIsOutOfSight) {
    const auto first = greeted(newcomer);
    answer(newcomer, false);
    EXPECT_EQ(first->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(asking().empty());
    // The decline is remembered, so the same computer is closed without a new question. Otherwise
    // it could bring the question back by simply reconnecting.
    const auto again = greeted(newcomer);
    EXPECT_EQ(again->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(asking().empty());
    EXPECT_EQ(made(), 1U);

    // Out of sight every computer joins at once, declined or not.
    runToEnd(step, registry->stepAway(std::nullopt));
    const auto away = greeted(newcomer);
    EXPECT_FALSE(away->isClosed());
    EXPECT_EQ(made(), 2U);
}

TEST_F(RegistryJoinQuestions, WhenTheLastSessionRetiresTheWaitingJoinAndDeclinesAreForgotten) {
    const Uuid declined = Uuid::random();
    greeted(declined);
    answer(declined, false);
    greeted(newcomer);
    const auto first = sessions.made().front();
    // Retiring the shown computer frees the display. The waiting newcomer then joins without an
    // answer, and the decline is dropped along with the occasion for it.
    first->goDormant(first);
    step.runReady();
    EXPECT_TRUE(asking().empty());
    ASSERT_EQ(made(), 2U) << "the waiting computer was answered yes";
    EXPECT_EQ(sessions.made()[1]->adoptions(), 1U);

    // The declined computer may ask again.
    const auto asks = greeted(declined);
    EXPECT_FALSE(asks->isClosed());
    EXPECT_EQ(asking(), std::vector{InstallationID(declined)});
}

TEST_F(RegistryJoinQuestions, ANewerConnectionOfTheComputerTakesOverItsQuestion) {
    const auto older = greeted(newcomer);
    const auto newer = greeted(newcomer);
    // Only the newest connection of a computer can be waiting. The older one is closed, the
    // question is not doubled, and the yes below leads to a session with a single adoption.
    EXPECT_EQ(older->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_FALSE(newer->isClosed());
    EXPECT_EQ(asking(), std::vector{InstallationID(newcomer)});
    answer(newcomer, true);
    ASSERT_EQ(made(), 2U);
    EXPECT_EQ(sessions.made()[1]->adoptions(), 1U);
}

TEST_F(RegistryJoinQuestions, AQuestionOutlivesItsConnectionForTheGraceOnly) {
    greeted(newcomer)->endChannel(false, std::nullopt);
    step.runReady();
    EXPECT_EQ(asking(), std::vector{InstallationID(newcomer)}) << "still open for a quick reconnect";
    // One millisecond before the grace ends, the computer is back and takes up its open question.
    // The second half of the test lets the time run out for another computer, and the question
    // disappears exactly at the grace.
    clock->advance(ReconnectPolicy::grace - TimeSpan::milliseconds(1));
    const auto back = greeted(newcomer);
    EXPECT_EQ(asking(), std::vector{InstallationID(newcomer)});
    // Held again, the question no longer counts down.
    clock->advance(TimeSpan::seconds(60));
    EXPECT_EQ(asking(), std::vector{InstallationID(newcomer)});
    answer(newcomer, true);
    EXPECT_EQ(made(), 2U);
    EXPECT_FALSE(back->isClosed());

    const Uuid gone = Uuid::random();
    greeted(gone)->endChannel(false, std::nullopt);
    step.runReady();
    clock->advance(ReconnectPolicy::grace - TimeSpan::milliseconds(1));
    EXPECT_EQ(asking(), std::vector{InstallationID(gone)});
    clock->advance(TimeSpan::milliseconds(1));
    EXPECT_TRUE(asking().empty());
    // Coming back later raises a new question.
    greeted(gone);
    EXPECT_EQ(asking(), std::vector{InstallationID(gone)});
}

TEST_F(RegistryJoinQuestions, AComputerAcceptedWhileAwayJoinsOnItsNextConnectionOnly) {
    greeted(newcomer)->endChannel(false, std::nullopt);
    step.runReady();
    // The question is answered while its computer has no connection, so there is nothing to adopt
    // yet. The yes is kept for the next connection of that computer.
    answer(newcomer, true);
    EXPECT_TRUE(asking().empty());
    greeted(newcomer);
    ASSERT_EQ(made(), 2U) << "joined without a second question";
    EXPECT_TRUE(asking().empty());

    const auto accepted = sessions.made()[1];
    // The accepted session is retired so that the computer has to ask again. If the acceptance had
    // been kept, the connection that follows would join without a question.
    accepted->goDormant(accepted);
    step.runReady();
    greeted(newcomer);
    EXPECT_EQ(made(), 2U);
    EXPECT_EQ(asking(), std::vector{InstallationID(newcomer)}) << "the acceptance was used up";
}

TEST_F(RegistryJoinQuestions, QuittingAnswersEveryQuestionNoBeforeTheGoodbyes) {
    const auto waiting = greeted(newcomer);
    // One question is held by an open connection and the other only by its grace. Quitting has to
    // clear both kinds.
    greeted(Uuid::random())->endChannel(false, std::nullopt);
    step.runReady();
    ASSERT_EQ(asking().size(), 2U);
    runToEnd(step, registry->prepareToQuit());
    EXPECT_TRUE(asking().empty());
    EXPECT_EQ(waiting->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    // Still the one session from the setup: the questions were answered no, so no newcomer got a
    // session merely to be told goodbye.
    EXPECT_EQ(made(), 1U);
    EXPECT_EQ(unrouted(), 0U);
    EXPECT_EQ(lines("said goodbye to"), 1U);
}

TEST_F(RegistryJoinQuestions, LeavingTheConsoleAnswersEveryQuestionNo) {
    const auto waiting = greeted(newcomer);
    power->setConsoleState(ConsoleState{false, false, false, false});
    // Another session has taken the console and nobody here can answer. The questions are closed
    // as declined, and their connections do not stay behind as unrouted.
    power->report(PowerEvent::sessionLeftConsole);
    step.runReady();
    EXPECT_TRUE(asking().empty());
    EXPECT_EQ(waiting->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_EQ(made(), 1U);
    EXPECT_EQ(unrouted(), 0U);
}

TEST_F(RegistryJoinQuestions, AWaitingComputerThatKeepsSendingIsClosedNotBufferedWithoutEnd) {
    const auto waiting = greeted(newcomer);
    // The greeting that raised the question is not counted: exactly maximumBuffered further
    // messages fit, and the one after them closes the connection. The loop stops early if the
    // connection closes sooner, and the expectation below then reports it.
    for (std::size_t index = 0; index < RoutingInbox::maximumBuffered && !waiting->isClosed(); ++index) {
        deliver(*waiting, greetingOf(newcomer));
    }
    EXPECT_FALSE(waiting->isClosed()) << "a full buffer still holds";
    deliver(*waiting, greetingOf(newcomer));
    EXPECT_EQ(waiting->closureCause(), closedBy(ConnectionCloseReason::protocolViolation));
    EXPECT_EQ(asking(), std::vector{InstallationID(newcomer)}) << "its question waits out the grace";
    clock->advance(ReconnectPolicy::grace);
    EXPECT_TRUE(asking().empty());
}

// MARK: - Quitting, holding and stepping away

TEST_F(RegistrySteps, LinkChangesRestateTheWakeAddressesToThePresentSessions) {
    startAdvertising();
    wakeReception->addresses = {HardwareAddress({0x3c, 0x22, 0xfb, 0x10, 0x20, 0x01})};
    // Without a session nothing is asked.
    links->publish(LinkFacts::make(CableState::none(), {}));
    step.runReady();
    EXPECT_EQ(wakeReception->addressReads.load(), 0);

    greeted(Uuid::random());
    greeted(Uuid::random());
    // Every value restates them, whether the cable changed or not.
    links->publish(LinkFacts::make(CableState::none(), {}));
    links->publish(LinkFacts::make(CableState::unknown(), {}));
    step.runReady();
    // Two values and two sessions give two reads. The addresses are read once for each value and
    // then handed to both sessions, not read again for each of them.
    EXPECT_EQ(wakeReception->addressReads.load(), 2);
    for (const auto& session : sessions.made()) {
        std::vector<std::vector<HardwareAddress>> told;
        for (const auto& seen : session->seen()) {
            if (const auto* wake = seen.input ? std::get_if<RoutedSessionInput::WakeAddressesChanged>(&seen.input->value)
                                              : nullptr) {
                told.push_back(wake->addresses);
            }
        }
        EXPECT_EQ(told, (std::vector<std::vector<HardwareAddress>>{wakeReception->addresses, wakeReception->addresses}));
    }
}

TEST_F(RegistrySteps, QuittingWithoutSessionsSaysSoAtOnceAndOnlyOnce) {
    startAdvertising();
    const auto waiting = arrive();
    // Called twice on purpose: the second call finds the goodbye already said, and the line
    // appears once.
    runToEnd(step, registry->prepareToQuit());
    runToEnd(step, registry->prepareToQuit());
    EXPECT_EQ(lines("said goodbye to 0 computers before quitting"), 1U);
    EXPECT_EQ(waiting->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_FALSE(advertiser->isAdvertised());
    EXPECT_FALSE(listener->listeningPort());
    // Quitting is final for the advertisement. A request that comes late, such as one already on
    // its way, must not make the display visible again.
    runToEnd(step, registry->advertise());
    EXPECT_FALSE(advertiser->isAdvertised());
}

TEST_F(RegistrySteps, QuittingWaitsForSlowGoodbyesNoLongerThanTheFarewellLimit) {
    // Each goodbye would take 30 s, far longer than the registry is ready to wait. The sessions
    // need the clock to measure that delay, so both are set before the registry makes any session.
    sessions.quitDelay = TimeSpan::seconds(30);
    sessions.clock = clock;
    startAdvertising();
    greeted(Uuid::random());
    greeted(Uuid::random());

    bool finished = false;
    // Spawned and not run to its end, because the test has to look at the state while the call is
    // still waiting.
    asio::co_spawn(step.executor(), registry->prepareToQuit(wire::WireGoodbyeReason::update),
                   [&](std::exception_ptr) { finished = true; });
    step.runReady();
    EXPECT_FALSE(finished);
    // 999 ms and one more make the limit one second. Both sessions are told goodbye at the same
    // time, since two farewells one after the other would need longer.
    clock->advance(TimeSpan::milliseconds(999));
    EXPECT_FALSE(finished);
    clock->advance(TimeSpan::milliseconds(1));
    EXPECT_TRUE(finished);
    EXPECT_EQ(lines("said goodbye to 2 computers before quitting"), 1U);
    for (const auto& session : sessions.made()) {
        EXPECT_EQ(session->quitReasons(), std::vector{wire::WireGoodbyeReason::update});
    }
    // The sessions' own farewells still end, after the registry has gone on.
    clock->advance(TimeSpan::seconds(30));
}

TEST_F(RegistrySteps, HoldingForAnUpdateLogsOnceAndReleasingAdvertisesAgain) {
    startAdvertising();
    runToEnd(step, registry->holdForUpdate(true));
    // The repeated hold and the repeated release further down change nothing and so write no line.
    // Only the change between held and not held is logged.
    runToEnd(step, registry->holdForUpdate(true));
    EXPECT_EQ(lines("installing an update: taking no Computer until it relaunched"), 1U);
    EXPECT_FALSE(advertiser->isAdvertised());
    runToEnd(step, registry->holdForUpdate(false));
    EXPECT_EQ(lines("the update hold ended"), 1U);
    EXPECT_TRUE(advertiser->isAdvertised());
    runToEnd(step, registry->holdForUpdate(false));
    EXPECT_EQ(lines("the update hold ended"), 1U);
}

TEST_F(RegistrySteps, SteppingAwayTellsEveryComputerButTheKeptOneOnce) {
    startAdvertising();
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    greeted(a);
    greeted(b);
    greeted(c);
    // Collects the away flags told to one session, in the order they came. An empty list means
    // that the session was never told, which is not the same as being told false.
    const auto aways = [&](std::size_t index) {
        std::vector<bool> flags;
        for (const auto& seen : sessions.made()[index]->seen()) {
            if (seen.input) {
                if (const auto* away = std::get_if<RoutedSessionInput::Away>(&seen.input->value)) {
                    flags.push_back(away->isAway);
                }
            }
        }
        return flags;
    };
    runToEnd(step, registry->stepAway(InstallationID(a)));
    // Stepping away again with the same computer kept is no change, so the others hear of it once.
    runToEnd(step, registry->stepAway(InstallationID(a)));
    EXPECT_EQ(aways(0), std::vector<bool>{});
    EXPECT_EQ(aways(1), std::vector<bool>{true});
    EXPECT_EQ(aways(2), std::vector<bool>{true});

    // The kept computer changes from a to b. Now a is told that the display is away and b that it
    // is back, while c was away already and hears nothing, as its final list of one true and one
    // false shows.
    runToEnd(step, registry->stepAway(InstallationID(b)));
    EXPECT_EQ(aways(0), std::vector<bool>{true});
    EXPECT_EQ(aways(1), (std::vector<bool>{true, false}));

    // A computer arriving while away is told too.
    greeted(Uuid::random());
    EXPECT_EQ(aways(3), std::vector<bool>{true});

    runToEnd(step, registry->becomeActive());
    EXPECT_EQ(aways(0), (std::vector<bool>{true, false}));
    EXPECT_EQ(aways(2), (std::vector<bool>{true, false}));
}

TEST_F(RegistrySteps, TheCameraPausesWhileTheDisplayIsAwayWithNoComputerKeptOrLocked) {
    // The pipeline factory gives null, so no picture is ever captured. Pausing and resuming are
    // visible only through the hub's log lines.
    cameraHub = DisplayCameraHub::make(
        step.executor(), std::make_shared<testing::FakeCameraStateSource>(),
        std::make_shared<testing::FakeCameraPermissionService>(CameraPermission::granted), std::nullopt,
        [](CameraPipeline::Output) -> std::unique_ptr<CameraPipeline> { return nullptr; }, clock, nullptr, log);
    startAdvertising();
    const Uuid kept = Uuid::random();
    greeted(kept);
    // Searches the entries of all categories, since the camera's lines need not be in the one that
    // lines() looks at.
    const auto count = [&](std::string_view text) {
        return static_cast<std::size_t>(std::ranges::count_if(
            log->entries(), [&](const auto& entry) { return entry.message.find(text) != std::string::npos; }));
    };
    const auto pauses = [&] { return count("the camera pauses while the app is out of sight"); };
    const auto resumes = [&] { return count("the camera resumes"); };
    struct Step {
        const char* what;
        std::function<asio::awaitable<void>()> act;
        std::size_t pauses;
        std::size_t resumes;
    };
    // The counts are totals since the start and not per row, so the order of the rows matters.
    // Keeping a computer does not pause the camera, while keeping none and the lock each add one
    // pause, and becoming active ends each with one resume.
    const std::vector<Step> steps{
        {"away, keeping a computer", [&] { return registry->stepAway(InstallationID(kept)); }, 0, 0},
        {"away, keeping none", [&] { return registry->stepAway(std::nullopt); }, 1, 0},
        {"active again", [&] { return registry->becomeActive(); }, 1, 1},
        {"locked", [&] { return registry->sleepUntilActive(); }, 2, 1},
        {"unlocked", [&] { return registry->becomeActive(); }, 2, 2},
    };
    for (const auto& s : steps) {
        runToEnd(step, s.act());
        step.runReady();
        EXPECT_EQ(pauses(), s.pauses) << s.what;
        EXPECT_EQ(resumes(), s.resumes) << s.what;
    }
    cameraHub->stop();
    step.runReady();
}

TEST_F(RegistrySteps, SleepDuringASessionGoesSilentUntilTheScreensWake) {
    startAdvertising();
    const auto computer = Uuid::random();
    greeted(computer);
    aloneOnStage(computer);
    power->report(PowerEvent::systemWillSleep);
    step.runReady();
    EXPECT_EQ(lines("asleep during a session"), 1U);
    EXPECT_FALSE(advertiser->isAdvertised());
    // While the display is silent, a new connection is closed and not answered, because a greeting
    // would tell the computer that the display is ready.
    const auto refused = arrive();
    EXPECT_EQ(refused->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));

    power->report(PowerEvent::systemDidWake);
    step.runReady();
    EXPECT_EQ(lines("awake: visible to Computers again"), 1U);
    EXPECT_TRUE(advertiser->isAdvertised());
    // Waking ends the silence both ways: the display is advertised and connections are taken
    // again.
    EXPECT_FALSE(arrive()->isClosed());
}

TEST_F(RegistrySteps, AWaitingSystemSleepGoesOnOnceTheComputersWereTold) {
    struct SleepCase {
        const char* what;
        PowerEvent event;
        bool withSession;
        int letThrough;
    };
    for (const auto& c : {SleepCase{"system sleep during a session", PowerEvent::systemWillSleep, true, 1},
                          SleepCase{"system sleep without a session", PowerEvent::systemWillSleep, false, 1},
                          SleepCase{"the screens' sleep holds no system sleep", PowerEvent::screensDidSleep, true, 0}}) {
        auto power = std::make_shared<testing::FakePowerService>();
        // The local fake hides the member of the same name, hence this->. A new one in each round
        // starts its count of sleeps let through at zero.
        this->power = power;
        startAdvertising();
        if (c.withSession) {
            const auto computer = Uuid::random();
            greeted(computer);
            aloneOnStage(computer);
        }
        power->report(c.event);
        step.runReady();
        // The system's sleep waits for the display's word, with a session or without one, and must
        // get it exactly once. The screens' sleep waits for nothing, so there is nothing to let
        // through.
        EXPECT_EQ(power->sleepsLetThrough(), c.letThrough) << c.what;
        if (c.withSession) {
            EXPECT_EQ(inputsOfKind<RoutedSessionInput::DisplayWillSleep>(*sessions.made().back()), 1U) << c.what;
        }
        registry.reset();
        step.runReady();
    }
}

// MARK: - Platform facts

TEST_F(RegistrySteps, WakeCallsAreHeardOnlyFromComputersWaitedForWhileSilent) {
    startAdvertising();
    const Uuid shown = Uuid::random();
    greeted(shown);
    aloneOnStage(shown);
    const auto lit = power->panelLightings();
    // Sends the call as a datagram, as it would come from the network, so the reading of its bytes
    // is covered too.
    const auto callFrom = [&](const Uuid& computer) {
        wakeReception->call(wire::WakeCall{computer}.datagram());
        step.runReady();
    };
    callFrom(shown);
    EXPECT_EQ(power->panelLightings(), lit);  // not silent: nobody is waited for

    power->report(PowerEvent::screensDidSleep);
    step.runReady();
    // Neither a computer that was never here nor two bytes that form no wake call may light the
    // panel, although the display is now silent.
    callFrom(Uuid::random());
    wakeReception->call({0x01, 0x02});
    step.runReady();
    EXPECT_EQ(power->panelLightings(), lit);
    // Twenty calls within one interval light the panel once. A computer may repeat its call until
    // it is answered, and each repeat must not wake the screens again.
    for (int i = 0; i < 20; ++i) {
        callFrom(shown);
    }
    EXPECT_EQ(power->panelLightings(), lit + 1);
    EXPECT_EQ(log->messages(LogCategory::power),
              std::vector<std::string>{"a wake call from a Computer this display waits for: the screens wake"});
    // After a full interval the same computer is heard again, so the gate delays repeated calls
    // but does not shut the computer out.
    clock->advance(WakeCallGate::interval);
    callFrom(shown);
    EXPECT_EQ(power->panelLightings(), lit + 2);
}

// MARK: - Power activities

TEST_F(RegistrySteps, TheMachineIsHeldAwakeForComputersOnlyWhileTheDisplayIsOpenOnMainsPower) {
    using Kinds = std::vector<PowerActivityKind>;
    const Kinds waiting{PowerActivityKind::waiting};
    makeRegistry();
    runToEnd(step, registry->start());
    // Published only after start, as this fake does not replay earlier values. On mains power
    // alone nothing is held yet; the permission to advertise is needed as well.
    powerSource->updates.publish(PowerSource::external);
    step.runReady();
    EXPECT_EQ(power->heldKinds(), Kinds{}) << "advertising is not allowed yet";

    runToEnd(step, registry->allowAdvertising());
    EXPECT_EQ(power->heldKinds(), waiting);
    // On battery the machine may go to sleep although the display is open. Going back to mains
    // power restores the hold without another call.
    powerSource->updates.publish(PowerSource::battery);
    step.runReady();
    EXPECT_EQ(power->heldKinds(), Kinds{});
    powerSource->updates.publish(PowerSource::external);
    step.runReady();
    EXPECT_EQ(power->heldKinds(), waiting);

    // A session's hold replaces the waiting one; the waiting one returns when the session lets go.
    const auto computer = InstallationID(Uuid::random());
    runToEnd(step, registry->activities()->keepPanelAwake(true, computer, std::nullopt, false, false));
    EXPECT_EQ(power->heldKinds(), Kinds{PowerActivityKind::session});
    runToEnd(step, registry->activities()->keepPanelAwake(false, computer, std::nullopt, false, false));
    clock->advance(DisplayPowerActivities::holdLinger); // the session's hold lingers a while
    step.runReady();
    EXPECT_EQ(power->heldKinds(), waiting);

    runToEnd(step, registry->holdForUpdate(true));
    EXPECT_EQ(power->heldKinds(), Kinds{}) << "held for an update";
    // The hold comes back by itself when the update hold ends, because the conditions for it are
    // judged again each time one of them changes.
    runToEnd(step, registry->holdForUpdate(false));
    EXPECT_EQ(power->heldKinds(), waiting);
    runToEnd(step, registry->prepareToQuit());
    EXPECT_EQ(power->heldKinds(), Kinds{}) << "quitting";
}

TEST_F(RegistrySteps, AComputerThatAskedThisMachineToSleepIsHeardWhenItCallsItAwake) {
    // Two minutes without input at this machine, so the wake calls are not confused with a person
    // who is at work here.
    wakeReception->idleSeconds = 120.0;
    startAdvertising();
    const Uuid asker = Uuid::random();
    const auto callFrom = [&](const Uuid& computer) {
        wakeReception->call(wire::WakeCall{computer}.datagram());
        step.runReady();
    };
    const auto lit = power->panelLightings();
    callFrom(asker);
    EXPECT_EQ(power->panelLightings(), lit) << "nobody asked yet";

    auto& activities = *registry->activities();
    runToEnd(step, activities.keepPanelAwake(true, InstallationID(asker), std::nullopt, false, false));
    // The computer first held the panel awake and now lets go because it sleeps, with the last
    // flag set. That release is what makes the registry wait for this computer's call, which went
    // unheard before.
    runToEnd(step, activities.keepPanelAwake(false, InstallationID(asker), DisplaySleepCause::computerAsleep, false, true));
    // Counted again here, so that what the two activity calls may have lit does not enter the
    // comparison.
    const auto before = power->panelLightings();
    callFrom(Uuid::random());
    EXPECT_EQ(power->panelLightings(), before) << "a stranger's call";
    callFrom(asker);
    callFrom(asker);
    EXPECT_EQ(power->panelLightings(), before + 1) << "one lighting per interval";
    EXPECT_EQ(log->messages(LogCategory::power).back(), "a wake call from a Computer this display waits for: the screens wake");
}

TEST_F(RegistrySteps, AScreenSleepAComputerAskedForLeavesTheOthersConnected) {
    struct SleepCase {
        const char* what;
        bool asked;
        bool keepsPanelAwake;
        bool goesSilent;
    };
    // A sleep that one computer asked for leaves the others connected, so the display stays
    // advertised. When nobody asked, the same sleep silences it, unless the computer on the stage
    // was not keeping the panel awake in the first place.
    for (const auto& c : {SleepCase{"asked for by a computer", true, true, false},
                          SleepCase{"nobody asked for it", false, true, true},
                          SleepCase{"the only computer's own screens sleep", false, false, false}}) {
        wakeReception->idleSeconds = 120.0;
        wakeReception->sleeps = true;
        startAdvertising();
        const auto computer = Uuid::random();
        greeted(computer);
        aloneOnStage(computer, c.keepsPanelAwake);
        if (c.asked) {
            const auto asker = InstallationID(Uuid::random());
            auto& activities = *registry->activities();
            runToEnd(step, activities.keepPanelAwake(true, asker, std::nullopt, false, false));
            runToEnd(step, activities.keepPanelAwake(false, asker, DisplaySleepCause::computerAsleep, false, true));
        }
        clock->advance(TimeSpan::seconds(4));
        power->report(PowerEvent::screensDidSleep);
        step.runReady();
        EXPECT_EQ(lines("asleep during a session") > 0, c.goesSilent) << c.what;
        EXPECT_EQ(advertiser->isAdvertised(), !c.goesSilent) << c.what;
        // Sessions are told of a coming sleep exactly when the display falls silent. Telling them
        // in the other two rows would end connections that are meant to last.
        EXPECT_EQ(inputsOfKind<RoutedSessionInput::DisplayWillSleep>(*sessions.made().back()), c.goesSilent ? 1U : 0U)
            << c.what;
        registry.reset();
        step.runReady();
        // The rounds share one log, and each counts its lines from zero.
        log->clear();
    }
}

TEST_F(RegistrySteps, BrightnessChangesReachSessionsAndNewSessionsStartFromTheLastOne) {
    startAdvertising();
    EXPECT_EQ(lines("the panel's brightness can be changed"), 1U);
    greeted(Uuid::random());
    EXPECT_EQ(sessions.made().front()->seed().brightness, PanelBrightness(500'000));
    brightness->setBrightness(PanelBrightness(700'000));
    // The second, equal value is no change, so the session hears of the brightness once.
    brightness->setBrightness(PanelBrightness(700'000));
    step.runReady();
    const auto seen = sessions.made().front()->seen();
    const auto told = std::ranges::count_if(seen, [](const auto& s) {
        return s.input && std::holds_alternative<RoutedSessionInput::BrightnessChanged>(s.input->value);
    });
    EXPECT_EQ(told, 1);
    // A session made later gets the current value with its seed and needs no input for it, so it
    // begins with 700,000 and not with the value from the start.
    greeted(Uuid::random());
    EXPECT_EQ(sessions.made().back()->seed().brightness, PanelBrightness(700'000));
}

TEST_F(RegistrySteps, PortsGivenAsNullStandForAMachineWithoutThem) {
    // Each port is taken away before the registry is made. The registry has to run without them:
    // the seed then has no brightness, and its sound output is none.
    brightness = nullptr;
    soundOutput = nullptr;
    powerSource = nullptr;
    heap = nullptr;
    startAdvertising();
    EXPECT_TRUE(advertiser->isAdvertised());
    EXPECT_EQ(lines("the panel's brightness"), 0U) << "no panel is not a change";
    greeted(Uuid::random());
    const auto made = sessions.made();
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made.front()->seed().brightness, std::nullopt);
    EXPECT_EQ(made.front()->seed().soundOutput, SoundOutput::none());
    made.front()->goDormant(made.front());
    step.runReady();
    // A session has just retired, so this is where free memory would go back. Letting the interval
    // pass with no heap port shows that this path copes without one.
    clock->advance(DisplaySessionRegistry::heapReturnInterval);
    greeted(Uuid::random());
    runToEnd(step, registry->prepareToQuit());
    EXPECT_EQ(lines("said goodbye to 1 computers before quitting"), 1U) << "without words every count takes the plural";
}

TEST_F(RegistrySteps, TheDisplaysVolumeFollowsTheOutputReachesSessionsAfterItAndNewSessionsStartFromIt) {
    startAdvertising();
    greeted(Uuid::random());
    EXPECT_EQ(sessions.made().front()->seed().soundVolume, DisplaySoundVolumeState::silentOutput());
    // Lists the output and volume inputs in the order the session got them. The order matters,
    // since the volume describes the output told before it, and a volume without an output is
    // named separately to make such a mix-up visible.
    const auto toldInOrder = [&] {
        std::vector<std::string> told;
        for (const auto& s : sessions.made().front()->seen()) {
            if (!s.input) {
                continue;
            }
            if (std::holds_alternative<RoutedSessionInput::SoundOutputChanged>(s.input->value)) {
                told.push_back("output");
            } else if (const auto* volume = std::get_if<RoutedSessionInput::SoundVolumeChanged>(&s.input->value)) {
                told.push_back(volume->state.report.output ? "volume" : "volume without output");
            }
        }
        return told;
    };
    // The first state followed is the one the registry starts from: nothing to tell.
    EXPECT_TRUE(toldInOrder().empty());

    // Speakers that set neither level nor mute: the players apply the computers' volume.
    SoundOutputFacts speakers;
    speakers.identity = SoundOutputIdentity{"speakers", std::nullopt};
    speakers.level = SoundLevel(0.5, -6);
    soundOutput->updates.publish(SoundOutput::output(speakers));
    step.runReady();
    EXPECT_EQ(toldInOrder(), (std::vector<std::string>{"output", "volume"}));
    // Two equal requests give one more volume input and not two.
    soundVolume->request(SoundVolume(250'000, false));
    soundVolume->request(SoundVolume(250'000, false));
    step.runReady();
    EXPECT_EQ(toldInOrder(), (std::vector<std::string>{"output", "volume", "volume"})) << "an equal state is not told again";
    EXPECT_TRUE(volumeControl->set.empty()) << "the device cannot take it";

    greeted(Uuid::random());
    // The volume the players apply is carried into the seed, so a computer that joins later begins
    // at the level already chosen.
    EXPECT_EQ(sessions.made().back()->seed().soundVolume.player, SoundVolume(250'000, false));
}

// MARK: - Running settings

TEST_F(RegistrySteps, EncryptionRequiredAtRunTimeReachesTheListenerAndIsSaid) {
    startAdvertising();
    // The start has already set the security once, so only the difference from here on belongs to
    // the change made at run time.
    const auto changes = listener->securityChanges();
    runToEnd(step, registry->requireEncryption(true));
    EXPECT_TRUE(runToEnd(step, registry->listenerSecurity()).requiresEncryption);
    EXPECT_EQ(listener->securityChanges(), changes + 1);
    EXPECT_EQ(lines("new connections are accepted encrypted only"), 1U);
    runToEnd(step, registry->requireEncryption(false));
    EXPECT_EQ(lines("new connections are accepted plain or encrypted"), 1U);
}

TEST_F(RegistrySteps, TheAdvertisementSaysWhetherIPv6IsOffAndChangesOnlyWithIt) {
    startAdvertising();
    AsyncQueue<LinkLocalVerdict> verdicts;
    // The feeder is taken before the queue moves into the registry, as it is how the test can
    // still push verdicts afterwards.
    const auto feeder = verdicts.feeder();
    registry->followLinkLocal(std::move(verdicts));
    step.runReady();
    const auto before = advertiser->announcements().size();
    feeder.push(LinkLocalVerdict::missing({"en0"}, LinkLocalCause::ipv6Off({"Ethernet"})));
    step.runReady();
    ASSERT_EQ(advertiser->announcements().size(), before + 1);
    EXPECT_TRUE(advertiser->announcements().back().isIPv6Off);
    // An equal verdict leaves what is advertised as it was, and no announcement is made for it.
    feeder.push(LinkLocalVerdict::missing({"en0"}, LinkLocalCause::ipv6Off({"Ethernet"})));
    step.runReady();
    EXPECT_EQ(advertiser->announcements().size(), before + 1);
    // The link-local address is still missing, but for another reason. The flag says only that
    // IPv6 is off, so it goes back to false and one new announcement tells it.
    feeder.push(LinkLocalVerdict::missing({"en0"}, LinkLocalCause::cgaBroken()));
    step.runReady();
    ASSERT_EQ(advertiser->announcements().size(), before + 2);
    EXPECT_FALSE(advertiser->announcements().back().isIPv6Off);
}

TEST_F(RegistrySteps, OnAMachineWithoutIPv6TheAdvertisementSaysIPv6IsOff) {
    makeRegistry(true);
    // Set before anything is announced, so already the first announcement has to carry the flag;
    // no verdict is needed for it.
    listener->listenOnIPv4Alone();
    runToEnd(step, registry->allowAdvertising());
    ASSERT_FALSE(advertiser->announcements().empty());
    EXPECT_TRUE(advertiser->announcements().back().isIPv6Off);
}

// MARK: - Facts sessions re-read

TEST_F(RegistrySteps, StageCountsAndPlacementsReachSessionsOnlyWhenTheyChange) {
    // Has to be set before the registry is made, because placements are followed only when picture
    // in picture is offered.
    offersPictureInPicture = true;
    startAdvertising();
    const Uuid computer = Uuid::random();
    greeted(computer);
    const auto& session = *sessions.made().front();

    // The first value of each stream is the state the registry started from.
    board->showFirstFrames(0);
    board->place({});
    step.runReady();
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::FirstFrameShownOnStage>(session), 0U);
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::PlacementChanged>(session), 0U);

    board->showFirstFrames(1);
    board->place({{InstallationID(computer), StagePlacement::pictureInPicture}});
    step.runReady();
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::FirstFrameShownOnStage>(session), 1U);
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::PlacementChanged>(session), 1U);
}

TEST_F(RegistrySteps, APlacementReachesOnlyTheSessionOfTheComputerItMoved) {
    offersPictureInPicture = true;
    startAdvertising();
    const Uuid moved = Uuid::random();
    const Uuid other = Uuid::random();
    greeted(moved);
    greeted(other);
    ASSERT_EQ(sessions.made().size(), 2U);
    const auto& movedSession = *sessions.made()[0];
    const auto& otherSession = *sessions.made()[1];
    // The first placement is only the state that later ones are compared with, so an empty one is
    // placed before the computers appear.
    board->place({});
    // Computers coming to the stage in full screen move nobody.
    board->place({{InstallationID(moved), StagePlacement::fullScreen}, {InstallationID(other), StagePlacement::fullScreen}});
    board->place({{InstallationID(moved), StagePlacement::pictureInPicture},
                  {InstallationID(other), StagePlacement::fullScreen}});
    step.runReady();
    // One input for the move to picture in picture. Leaving the board counts as a move back to
    // full screen and makes it two, while the other computer was in full screen throughout and
    // hears nothing.
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::PlacementChanged>(movedSession), 1U);
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::PlacementChanged>(otherSession), 0U);
    // A computer leaving the board is back in full screen.
    board->place({{InstallationID(other), StagePlacement::fullScreen}});
    step.runReady();
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::PlacementChanged>(movedSession), 2U);
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::PlacementChanged>(otherSession), 0U);
}

TEST_F(RegistrySteps, WithoutPictureInPicturePlacementsAreNotFollowed) {
    startAdvertising();
    // The board is not even asked for its placements, so later changes have no way to reach the
    // sessions.
    EXPECT_EQ(board->placementFollowers(), 0U);
    greeted(Uuid::random());
    board->place({});
    board->place({{InstallationID(Uuid::random()), StagePlacement::pictureInPicture}});
    step.runReady();
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::PlacementChanged>(*sessions.made().front()), 0U);
}

TEST_F(RegistrySteps, FilesSharingAndCameraFactsReachSessionsFromTheFirstValue) {
    startAdvertising();
    greeted(Uuid::random());
    const auto& session = *sessions.made().front();

    // Unlike the stage's counts and placements, the first value here is news to a session, even
    // when it is false: the seed has not told it whether files are shared.
    filesSharing.push(false);
    step.runReady();
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::FilesSharingChanged>(session), 1U);

    // An empty availability is passed on as well. The session has to learn that nothing is
    // available, just as it has to learn of a camera.
    cameraAvailability.push(std::nullopt);
    step.runReady();
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::CameraAvailabilityChanged>(session), 1U);
    // A prompt both shows on the stage and makes every session look at the camera again.
    cameraPrompt.push(PermissionPromptState::shown);
    step.runReady();
    EXPECT_EQ(board->cameraPrompt(), PermissionPromptState::shown);
    EXPECT_EQ(inputsOfKind<RoutedSessionInput::CameraAvailabilityChanged>(session), 2U);
}

// The stage board says whether the stage's screen runs a scaled mode in which pictures lose their
// sharpness, from the first panel on, whatever computers there are; sessions are not told (each
// judges its own panel).
TEST_F(RegistrySteps, TheStageScreensScaledModeReachesTheBoardFromEveryPanel) {
    auto stage = std::make_shared<RegistryFakeStage>();
    surfaces = stage;
    makeRegistry();
    runToEnd(step, registry->start());
    // The panel is followed from the start, before any advertising or computer, so the board can
    // show the hint as soon as the stage has a screen.
    ASSERT_EQ(stage->panels.followers(), 1U);
    runToEnd(step, registry->allowAdvertising());
    const auto installation = Uuid::random();
    greeted(installation);
    ASSERT_EQ(sessions.made().size(), 1U);
    const auto session = sessions.made().front();
    // Taken after the greeting, so that what the adoption brought does not count as something told
    // because of a panel.
    const auto inputsBefore = session->seen().size();

    // The stream, the mode and the panel have the same number of pixels, so nothing is scaled and
    // the board gets false.
    const DisplayPanel native(PixelSize{2560, 1440}, PixelSize{2560, 1440}, PointSize{2560, 1440}, BackingScale{1.0},
                              true, RefreshRate(60));
    // A 6K panel run at 4800 x 2700: too large a backing to stream as it is.
    const DisplayPanel largeBacking(PixelSize{5120, 2880}, PixelSize{5120, 2880}, PointSize{4800, 2700},
                                    BackingScale{1.0}, false, RefreshRate(60), std::nullopt, std::nullopt, 0,
                                    PixelSize{4800, 2700});
    // A 16:10 panel run at 1440 x 900 points, backed at twice that: streamed at the backing size.
    const DisplayPanel smallBacking(PixelSize{2560, 1600}, PixelSize{2560, 1600}, PointSize{1440, 900},
                                    BackingScale{2.0}, false, RefreshRate(60), std::nullopt, std::nullopt, 0,
                                    PixelSize{2880, 1800});
    // The same panel without its backing size. It can no longer be shown that the picture is
    // streamed at the backing size, so it counts as scaled, while the panel it was copied from
    // does not.
    auto unknownBacking = smallBacking;
    unknownBacking.surfaceBackingPixelSize.reset();
    struct Case {
        const char* what;
        std::optional<DisplayPanel> panel;
        bool isScaled;
    };
    const Case cases[] = {
        {"native mode", native, false},
        {"scaled, a backing too large to stream", largeBacking, true},
        {"scaled, a backing streamed as it is", smallBacking, false},
        {"scaled, the backing unknown", unknownBacking, true},
        {"no panel", std::nullopt, false},
    };
    std::vector<bool> written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stage->panels.push(c.panel);
        step.runReady();
        written.push_back(c.isScaled);
        // The list grows by one entry for each panel pushed. After the second row it is false,
        // true, and the row without a panel ends it with false.
        EXPECT_EQ(board->stageScreenScaled(), written);
    }
    EXPECT_EQ(session->seen().size(), inputsBefore) << "a session was told of the stage's panel";
}

// The stage board shows the microphone's permission prompt as the hub holds it, from the prompt at
// start to each change.
TEST_F(RegistrySteps, TheMicrophonesPromptReachesTheBoard) {
    auto permission = std::make_shared<testing::FakeMicrophonePermissionService>();
    microphoneHub = DisplayMicrophoneHub::make(
        step.executor(), permission,
        [](MicrophonePipeline::Output) { return std::make_unique<RegistryIdleMicrophonePipeline>(); }, clock, {}, log);
    // No consent source: the permission alone decides whether there is a prompt.
    consents = nullptr;
    makeRegistry();
    runToEnd(step, registry->start());
    EXPECT_EQ(board->microphonePrompts(), std::vector{PermissionPromptState::none});

    // A computer's microphone connection asks for the permission: the prompt holds the pictures
    // until it is answered.
    auto sender = std::make_shared<testing::FakeMicrophoneSender>(step.executor());
    // Nothing asks for the permission until a computer's microphone connection arrives; the
    // registry's start alone showed the prompt as none.
    microphoneHub->listen(sender, InstallationID::random(), false);
    step.runReady();
    ASSERT_EQ(permission->requests(), 1);
    EXPECT_EQ(board->microphonePrompts(),
              (std::vector{PermissionPromptState::none, PermissionPromptState::holdingPictures}));
    // The answer takes the prompt away again, and the board hears of each change in order, so the
    // pictures are held only while the question stands.
    permission->answer(MicrophonePermission::granted);
    step.runReady();
    EXPECT_EQ(board->microphonePrompts(), (std::vector{PermissionPromptState::none, PermissionPromptState::holdingPictures,
                                                       PermissionPromptState::none}));
    microphoneHub->stop();
    step.runReady();
}

TEST_F(RegistrySteps, SessionsHearOfTheFirstConsentsAndOfEachFlipOfTheSoundSwitch) {
    startAdvertising();
    const Uuid computer = Uuid::random();
    greeted(computer);
    const auto& session = *sessions.made().front();
    const std::set<ConsentFeature> soundOn{ConsentFeature::sound, ConsentFeature::camera};
    // One object carries the changes from row to row, so each row builds on those above it and the
    // rows cannot be reordered.
    DeviceConsents consent;
    struct Step {
        const char* what;
        std::function<void(DeviceConsents&)> change;
        std::size_t told;  // inputs so far
    };
    // The first value is told once, whatever it holds. After that only the device's sound switch
    // matters: turning it off and on adds one input each, while a computer's own switch, the
    // camera's switch and the camera's permission add none.
    const std::vector<Step> steps{
        {"first value", [&](DeviceConsents& c) { c.deviceSwitches = soundOn; }, 1},
        {"a computer's switch", [&](DeviceConsents& c) { c.computerSwitches[InstallationID(computer)] = {ConsentFeature::sound}; }, 1},
        {"sound off", [](DeviceConsents& c) { c.deviceSwitches.erase(ConsentFeature::sound); }, 2},
        {"camera off while sound is off", [](DeviceConsents& c) { c.deviceSwitches.clear(); }, 2},
        {"camera permission", [](DeviceConsents& c) { c.camera = CameraPermission::denied; }, 2},
        {"sound on again", [](DeviceConsents& c) { c.deviceSwitches.insert(ConsentFeature::sound); }, 3},
    };
    for (const auto& change : steps) {
        change.change(consent);
        consents->updates.push(consent);
        step.runReady();
        EXPECT_EQ(inputsOfKind<RoutedSessionInput::SoundConsentChanged>(session), change.told) << change.what;
    }
}

// MARK: - Block video

/// A probe that never answers and a stage whose panel never changes: the coordinator publishes only
/// what the test makes it.
class RegistryIdleDecodeProbe final : public BlockDecodeProbe {
public:
    asio::awaitable<BC7ProbeAnswer> run() override {
        // Waits until a test feeds an answer. If the queue ends without one, the probe reports a
        // failure, so the coroutine still comes to an end.
        auto answer = co_await answers.next(asio::use_awaitable);
        co_return answer.value_or(BC7ProbeAnswer::failed());
    }
    AsyncQueue<std::monostate> deviceChanges() override { return AsyncQueue<std::monostate>(); }
    AsyncQueue<BC7ProbeAnswer> answers;
};

class RegistryStillStage final : public StageSurfaceProvider {
public:
    asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID) override { co_return nullptr; }
    asio::awaitable<void> closeSurface(InstallationID) override { co_return; }
    asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID) override { co_return std::nullopt; }
    AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() override {
        // Counts who follows the panel and then hands out a stream that stays silent.
        ++followers;
        return AsyncQueue<std::optional<DisplayPanel>>();
    }
    int followers = 0;
};

TEST_F(RegistrySteps, BlockVideoStatesReachEverySessionAndWithholdingIsSaidOnce) {
    auto stage = std::make_shared<RegistryStillStage>();
    auto coordinator = DisplayBC7OfferCoordinator::make(step.executor(), std::make_shared<RegistryIdleDecodeProbe>(),
                                                        true, ExperimentSwitches{}, clock, [](const BC7AnalyticsEvent&) {}, log);
    blockVideo = RegistryBlockVideo{coordinator, stage};
    startAdvertising();
    EXPECT_EQ(stage->followers, 1);
    const Uuid computer = Uuid::random();
    greeted(computer);
    const auto& session = *sessions.made().front();

    coordinator->tileStreamChanged(InstallationID(computer), true, true);
    step.runReady();
    // Keeps the last state told, because earlier ones may come from the start; the tile stream
    // must be in the newest.
    std::optional<DisplayBC7State> told;
    for (const auto& seen : session.seen()) {
        if (const auto* changed = seen.input ? std::get_if<RoutedSessionInput::BC7Changed>(&seen.input->value) : nullptr) {
            told = changed->state;
        }
    }
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->tileStreams.contains(InstallationID(computer)));

    runToEnd(step, registry->withholdBlockVideo(true));
    // Withholding twice is one change, so the log has the line once.
    runToEnd(step, registry->withholdBlockVideo(true));
    step.runReady();
    std::size_t withheld = 0;
    for (const auto& entry : log->entries()) {
        withheld += entry.message == "BC7 withheld while picture in picture shows" ? 1 : 0;
    }
    EXPECT_EQ(withheld, 1U);
    // The coordinator belongs to the test and outlives what the registry does with it, so it is
    // stopped here and its remaining work is run before the fixture goes.
    coordinator->stop();
    step.runReady();
}

/// The stage as computer wake sees it: nobody locked, and the calls it shows dropped.
class RegistryWakeBoard final : public ComputerWakeBoard {
public:
    std::unordered_set<InstallationID> lockedComputers() const override { return {}; }
    void showCalled(std::unordered_set<InstallationID>) override {}
};

TEST_F(RegistrySteps, QuittingEndsTheWakeCallsAndStopsTheBlockVideoOffer) {
    // A computer being called awake, and a block-video probe that has not answered.
    auto wakeBoard = std::make_shared<RegistryWakeBoard>();
    auto signatures = std::make_shared<testing::FakeIdentitySignatures>();
    auto marks = std::make_shared<testing::FakeNetworkMarkReader>();
    marks->set(WakeNetwork{{HardwareAddress({0x3c, 0x22, 0xfb, 0x10, 0x20, 0xee})}, {}});
    computerWake = ComputerWake::make(
        step.executor(),
        ComputerWakePorts{std::make_shared<testing::FakeWakePacketSender>(), std::make_shared<testing::FakeWakeTargetStore>(),
                          marks, std::make_shared<testing::FakeNeighbourAddressReader>(), signatures},
        wakeBoard, clock, [](const AnalyticsEvent&) {}, log);
    const InstallationID studio = InstallationID::random();
    runToEnd(step, computerWake->start(InstallationID::random(), ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 1)},
                                       [](std::unordered_set<InstallationID>) -> asio::awaitable<void> { co_return; }));
    const auto statement = *ComputerWakeStatement::make({HardwareAddress({0x3c, 0x22, 0xfb, 0x10, 0x20, 0x01})}, 50000, {});
    // The statement gives an address at which the computer can be woken. Without it there would be
    // nobody to call, and the assertion on isCalling would stop the test.
    runToEnd(step, computerWake->keep(studio, statement, {}));
    auto probe = std::make_shared<RegistryIdleDecodeProbe>();
    auto coordinator = DisplayBC7OfferCoordinator::make(step.executor(), probe, true, ExperimentSwitches{}, clock,
                                                        [](const BC7AnalyticsEvent&) {}, log);
    blockVideo = RegistryBlockVideo{coordinator, std::make_shared<RegistryStillStage>()};
    startAdvertising();
    runToEnd(step, computerWake->wakeComputers({}));
    ASSERT_TRUE(computerWake->isCalling(studio));
    bool settled = false;
    // A caller that waits for the offer to settle. The probe never answers, so it can only be let
    // go by stopping the coordinator, which quitting has to do.
    asio::co_spawn(step.executor(), coordinator->settledState(), [&](std::exception_ptr, DisplayBC7State) { settled = true; });
    step.runReady();
    ASSERT_FALSE(settled) << "the probe has not answered";

    runToEnd(step, registry->prepareToQuit());
    EXPECT_FALSE(computerWake->isCalling(studio));
    EXPECT_TRUE(settled) << "stopping lets every waiter go";
    // No computer ever greeted, so the goodbye counts none: a computer that is being called is not
    // a session.
    EXPECT_EQ(lines("said goodbye to 0 computers before quitting"), 1U);
}

TEST_F(RegistrySteps, WithoutBlockVideoJudgingAndWithholdingDoNothing) {
    startAdvertising();
    runToEnd(step, registry->withholdBlockVideo(true));
    // Both calls have to work without a coordinator, and they must not write about something that
    // this display does not have.
    runToEnd(step, registry->judgeBC7({}, ProcessResources{}));
    EXPECT_TRUE(log->entries().empty() || std::ranges::none_of(log->entries(), [](const auto& entry) {
        return entry.message.find("BC7") != std::string::npos;
    }));
}

} // namespace

// The tile guard's window as the registry builds it from one period's lines.
namespace {

// An empty rate leaves the expected frame rate unset, and empty tiles make a picture line that
// carries none. The two are judged separately when the window is built.
std::shared_ptr<const StatisticsLine> guardPictureLine(std::int64_t frames, std::optional<std::int64_t> rate,
                                                       std::optional<DisplayTileStatistics> tiles) {
    DisplayStatisticsLine::Picture picture;
    picture.computer = InstallationID(Uuid::random());
    picture.window.framesDelivered = frames;
    if (rate) {
        picture.expectedFrameRate = FrameRate(*rate);
    }
    picture.tiles = std::move(tiles);
    return std::make_shared<DisplayStatisticsLine>(std::move(picture));
}

DisplayTileStatistics guardTiles(std::int64_t updates, std::optional<std::int64_t> composeMilliseconds) {
    DisplayTileStatistics tiles;
    tiles.tileUpdates = updates;
    if (composeMilliseconds) {
        // Only the second value varies, and it is the one that the window takes as its percentile.
        // The first stays at 1 ms, so a mix-up of the two would show.
        tiles.compose = LatencySummary{TimeSpan::milliseconds(1), TimeSpan::milliseconds(*composeMilliseconds)};
    }
    return tiles;
}

TEST(RegistryTileGuardWindow, IsBuiltFromThePictureLinesOfOnePeriod) {
    struct Case {
        const char* what;
        StatisticsLines lines;
        std::optional<TileGuardWindow> expected;
    };
    // The interval is given in nanoseconds, rounded down: a second divided by 60 gives 16,666,666,
    // by 30 gives 33,333,333 and by 120 gives 8,333,333.
    const auto window = [](std::optional<std::int64_t> compose, std::int64_t interval, bool flowed, std::int64_t frames) {
        TileGuardWindow expected;
        if (compose) {
            expected.composePercentile95 = TimeSpan::milliseconds(*compose);
        }
        expected.frameInterval = TimeSpan(interval);
        expected.tilesFlowed = flowed;
        expected.videoFrames = frames;
        return expected;
    };
    // One line with tiles is enough for a window, and without one there is none. The frames of all
    // picture lines are added up, so 40 and 2 give 42 although the first has no tiles. The
    // shortest interval and the largest compose percentile win, and one line with tile updates
    // makes the tiles count as flowing.
    const std::vector<Case> cases{
        {"no line carries tiles", {guardPictureLine(100, 60, std::nullopt)}, std::nullopt},
        {"no lines", {}, std::nullopt},
        {"60 and 30 frames a second: the shorter interval",
         {guardPictureLine(10, 60, guardTiles(0, std::nullopt)), guardPictureLine(20, 30, guardTiles(0, std::nullopt))},
         window(std::nullopt, 16'666'666, false, 30)},
        {"no expected rate: a 60 frames a second interval",
         {guardPictureLine(5, std::nullopt, guardTiles(3, 2))}, window(2, 16'666'666, true, 5)},
        {"a rate below one: a 60 frames a second interval",
         {guardPictureLine(5, 0, guardTiles(0, std::nullopt))}, window(std::nullopt, 16'666'666, false, 5)},
        {"the largest compose percentile; a line without compose is skipped",
         {guardPictureLine(1, 30, guardTiles(0, 4)), guardPictureLine(1, 30, guardTiles(1, 9)),
          guardPictureLine(1, 30, guardTiles(0, std::nullopt))},
         window(9, 33'333'333, true, 3)},
        {"a picture line without tiles still counts its frames",
         {guardPictureLine(40, 24, std::nullopt), guardPictureLine(2, 120, guardTiles(0, std::nullopt))},
         window(std::nullopt, 8'333'333, false, 42)},
    };
    for (const auto& c : cases) {
        const auto built = DisplaySessionRegistry::tileGuardWindow(c.lines, ProcessResources{});
        // Checked as an assertion because the fields below are read from both windows and need
        // them to exist.
        ASSERT_EQ(built.has_value(), c.expected.has_value()) << c.what;
        if (!built) {
            continue;
        }
        EXPECT_EQ(built->composePercentile95, c.expected->composePercentile95) << c.what;
        EXPECT_EQ(built->frameInterval, c.expected->frameInterval) << c.what;
        EXPECT_EQ(built->tilesFlowed, c.expected->tilesFlowed) << c.what;
        EXPECT_EQ(built->videoFrames, c.expected->videoFrames) << c.what;
    }
}

} // namespace
// MARK: - Computer wake requests

TEST_F(RegistrySteps, AWakeMadeAtThisMachineAsksTheComputersThatDarkenedItToWake) {
    struct WakeCase {
        const char* what;
        std::optional<double> idleSeconds;
        bool asksComputers;
    };
    // Input 3 s ago counts as a person at this machine, and input 10 s ago no longer does. When
    // the time is unknown, no person is assumed and the computer is not asked.
    for (const auto& c : {WakeCase{"input 3 s ago", 3.0, true}, WakeCase{"input 10 s ago", 10.0, false},
                          WakeCase{"input not known", std::nullopt, false}}) {
        // A new log for each round, as the line about being awake is counted and would otherwise
        // add up.
        log = std::make_shared<RecordingLogSink>();
        wakeReception->idleSeconds = c.idleSeconds;
        startAdvertising();
        const auto computer = Uuid::random();
        greeted(computer);
        // Shown asleep while its session still keeps the panel awake: the sleep silences the display.
        board->placeOnStage({{InstallationID(computer), StagePhase::computerAsleep(), true, true, true}});
        power->report(PowerEvent::systemWillSleep);
        step.runReady();
        power->report(PowerEvent::systemDidWake);
        step.runReady();
        EXPECT_EQ(lines("awake: visible to Computers again"), 1U) << c.what;
        EXPECT_EQ(log->contains("Computer " + InstallationID(computer).uuidString() +
                                " is asked to wake: a person woke the screens it darkened"),
                  c.asksComputers)
            << c.what;
        registry.reset();
        step.runReady();
    }
}

TEST_F(RegistrySteps, SleepingComputersThatAgreedAreAskedToWakeByTheReasonGiven) {
    startAdvertising();
    const auto called = Uuid::random();
    const auto shownAsleep = Uuid::random();
    greeted(called);
    greeted(shownAsleep);
    ASSERT_EQ(sessions.made().size(), 2U);
    const auto unknown = Uuid::random();
    const auto refusing = Uuid::random();
    const auto awake = Uuid::random();
    const auto asleep = StagePhase::computerAsleep();
    // The first flag says whether the computer has a surface, the second whether it agreed to be
    // woken. The five entries cover one called without a surface, one shown with a session, one
    // shown without a session, one that did not agree and one that is awake.
    board->placeOnStage({{InstallationID(called), asleep, false, true},
                         {InstallationID(shownAsleep), asleep, true, true},
                         {InstallationID(unknown), asleep, true, true},
                         {InstallationID(refusing), asleep, true, false},
                         {InstallationID(awake), StagePhase::connected(), true, true}});
    // Counts the wake inputs in the sessions of one computer. A computer without a session gives
    // 0, so for those the log line is the only trace of the request.
    const auto wakeInputs = [&](const Uuid& installation) {
        std::size_t count = 0;
        for (const auto& session : sessions.made()) {
            if (session->seed().computer != InstallationID(installation)) {
                continue;
            }
            for (const auto& seen : session->seen()) {
                count += seen.input && std::holds_alternative<RoutedSessionInput::WakeComputer>(seen.input->value);
            }
        }
        return count;
    };
    const auto asked = [&](const Uuid& installation, std::string_view reason) {
        return log->contains("Computer " + InstallationID(installation).uuidString() + " is asked to wake: " +
                             std::string(reason));
    };

    // Those this display called, whether shown or not.
    runToEnd(step, registry->askComputersToWake(std::unordered_set<InstallationID>{InstallationID(called)}));
    EXPECT_TRUE(asked(called, "this Display called it"));
    // Naming the computer was enough, although it has no surface. The other sleeping computer,
    // with a surface, is left alone because it was not named.
    EXPECT_EQ(wakeInputs(called), 1U);
    EXPECT_EQ(wakeInputs(shownAsleep), 0U);

    // A person woke the screens: those with a surface; one without a session gets only the line,
    // one that did not agree is never asked, one awake is not asleep.
    runToEnd(step, registry->askComputersToWake(std::nullopt));
    EXPECT_EQ(wakeInputs(called), 1U);
    EXPECT_EQ(wakeInputs(shownAsleep), 1U);
    EXPECT_TRUE(asked(shownAsleep, "a person woke the screens it darkened"));
    EXPECT_TRUE(asked(unknown, "a person woke the screens it darkened"));
    EXPECT_FALSE(log->contains("Computer " + InstallationID(refusing).uuidString()));
    EXPECT_FALSE(log->contains("Computer " + InstallationID(awake).uuidString()));

    // The stage's wake button asks one session, whatever its phase; nothing without a session.
    runToEnd(step, registry->wakeComputer(InstallationID(called)));
    runToEnd(step, registry->wakeComputer(InstallationID(unknown)));
    // One input from the call by name and one from the button. The button's request for the
    // computer without a session left nothing to count.
    EXPECT_EQ(wakeInputs(called), 2U);
}

// MARK: - Identity binding, session slots, sleeping computers and memory

namespace {

/// A key of 32 bytes, each `fill`.
PeerIdentityKey registryTestKey(std::uint8_t fill) {
    // Different fill values are different keys, so a test tells computers apart by this one
    // number.
    return *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(PeerIdentityKey::byteCount, fill));
}

wire::ComputerGreeting registryGreetingWithKey(wire::ComputerGreeting greeting,
                                               const std::optional<PeerIdentityKey>& key) {
    // Without a key the greeting stays as it is, which stands for a computer that names none.
    if (key) {
        wire::SecurityPublicKey bytes;
        std::ranges::copy(key->bytes, bytes.bytes.begin());
        greeting.identityKey = bytes;
    }
    return greeting;
}

// Addresses with the same third byte lie in one /24. The tests use it to say whether computers
// come from one network or from different ones, and the last byte picks the host.
PeerIPAddress registryTestAddress(std::uint8_t last, std::uint8_t third = 2) {
    const std::array<std::uint8_t, 4> octets{192, 0, third, last};
    return *PeerIPAddress::fromOctets(octets);
}

/// An address of fd00:6f76:<network>::/64, or of fe80::/64 when `network` is none.
PeerIPAddress registryTestV6(std::optional<std::uint8_t> network, std::uint16_t host) {
    std::array<std::uint8_t, 16> octets{0xfe, 0x80};
    if (network) {
        // Assigning the whole array clears the remaining bytes, so it has to come before the host
        // bytes are set below.
        octets = {0xfd, 0x00, 0x6f, 0x76, 0x00, *network};
    }
    octets[8] = 0x02;
    // The host number goes high byte first into the last two bytes, so 1000 becomes 0x03 and 0xE8.
    octets[14] = static_cast<std::uint8_t>(host >> 8);
    octets[15] = static_cast<std::uint8_t>(host);
    return *PeerIPAddress::fromOctets(octets);
}

class RegistryAgainstHostileComputers : public RegistrySteps {
protected:
    // The key is only stated in the greeting, and sealed says whether the connection it came over
    // is encrypted. The two are set separately, since a key stated on a plain connection counts
    // for less.
    std::shared_ptr<testing::FakeDisplayPeerConnection> greetedAs(const Uuid& installation, bool sealed,
                                                                  const std::optional<PeerIdentityKey>& key,
                                                                  std::optional<PeerIPAddress> from = std::nullopt,
                                                                  std::uint32_t scopeId = 0) {
        auto connection = arrive(sealed, from, scopeId);
        deliver(*connection, registryGreetingWithKey(greetingOf(installation), key));
        return connection;
    }
    // Marks the computer as one that streams. Many tests below depend on it, as a connected
    // computer that has announced a stream does not give way as idle.
    void announceStream(testing::FakeDisplayPeerConnection& connection) {
        deliver(connection, wire::StreamAnnouncement{});
    }
    // Unlike lines(), this looks through all categories but counts warnings only. A refusal logged
    // at another level would not be found.
    std::size_t warnings(std::string_view text) const {
        std::size_t count = 0;
        for (const auto& entry : log->entries()) {
            count += entry.level == LogLevel::warning && entry.message.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    /// The sessions made so far that were asked to end, by their place in the order made.
    std::vector<std::size_t> quitSessions() const {
        std::vector<std::size_t> quit;
        const auto made = sessions.made();
        for (std::size_t index = 0; index < made.size(); ++index) {
            if (!made[index]->quitReasons().empty()) {
                quit.push_back(index);
            }
        }
        return quit;
    }
};

TEST_F(RegistryAgainstHostileComputers, AnEncryptedComputersInstallationIsBoundToItsKey) {
    const auto key = registryTestKey(7);
    struct Case {
        const char* name;
        bool sealed;
        std::optional<PeerIdentityKey> key;
        bool joins;
        const char* refusal;
    };
    const std::vector<Case> cases{
        {"plain without a key", false, std::nullopt, false, "named no identity key"},
        {"plain with the same key", false, key, false, "a plain connection does not take the place"},
        {"encrypted with a fresh key", true, registryTestKey(8), false, "named another identity key"},
        {"encrypted without a key", true, std::nullopt, false, "named no identity key"},
        {"encrypted with the same key", true, key, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAdvertising();
        const auto installation = Uuid::random();
        // The first connection binds the installation to the key with fill 7. The rows differ only
        // in what the second connection of the same installation brings.
        const auto first = greetedAs(installation, true, key);
        const auto made = sessions.made().size();
        const auto second = greetedAs(installation, c.sealed, c.key);
        EXPECT_EQ(sessions.made().size(), made) << "no session of its own either";
        // Only the encrypted connection with the same key is adopted by the existing session. A
        // refused one must not get a session of its own either, since that would be a second place
        // under the same installation.
        EXPECT_EQ(sessions.made().back()->adoptions(), c.joins ? 2U : 1U);
        EXPECT_FALSE(first->isClosed()) << "the bound computer stays";
        if (c.joins) {
            EXPECT_FALSE(second->isClosed());
        } else {
            EXPECT_EQ(second->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
            EXPECT_EQ(warnings(c.refusal), 1U);
        }
        // A stranger's binding holds for the run; only the person's computers are recorded.
        EXPECT_FALSE(runToEnd(step, peers->record(InstallationID(installation))));
        registry.reset();
        step.runReady();
        log->clear();
    }
}

TEST_F(RegistryAgainstHostileComputers, AStoredBindingHoldsAfterARestartAndWithoutASession) {
    const auto installation = Uuid::random();
    auto record = PeerRecord::make(InstallationID(installation), std::nullopt, DisplayIdentityShift{}, {}, false,
                                   "Computer", std::nullopt, std::nullopt);
    record.computerKey = registryTestKey(3);
    // Saved before the registry starts, because the stored bindings are read then. No session of
    // the computer exists at this point, so the record alone has to hold the binding.
    runToEnd(step, peers->save(record));
    startAdvertising();

    const auto impostor = greetedAs(installation, true, registryTestKey(4));
    EXPECT_EQ(impostor->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(sessions.made().empty());
    const auto plain = greetedAs(installation, false, std::nullopt);
    EXPECT_EQ(plain->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    // One warning for the connection with another key and one for the plain one without any; both
    // name the installation that was asked for.
    EXPECT_EQ(warnings("refused: Computer " + InstallationID(installation).uuidString()), 2U);

    const auto owner = greetedAs(installation, true, registryTestKey(3));
    EXPECT_FALSE(owner->isClosed());
    EXPECT_EQ(sessions.made().size(), 1U);
}

// Behind one address (a home router), a crowd does not hide the person's computer: while the
// crowd holds every place its address may, the person's computer (its picture lasted in an
// earlier run, bound to its key) is admitted, and what it writes is its own, counted under its own
// keys whatever its address has spent, while the crowd's lines draw on the address's share and its
// refusals share one line a minute. A stranger bound to its key writes as its address does.
TEST_F(RegistryAgainstHostileComputers, BehindOneAddressThePersonsComputerIsAdmittedAndItsLinesAreItsOwn) {
    const auto installation = Uuid::random();
    const auto computer = InstallationID(installation);
    auto record = PeerRecord::make(computer, std::nullopt, DisplayIdentityShift{}, {}, false, "Computer",
                                   std::nullopt, std::nullopt);
    record.computerKey = registryTestKey(3);
    // The mark that makes this computer the person's: its picture lasted in an earlier run. The
    // key above binds it, so another computer cannot take over the standing by naming the
    // installation.
    record.pictureLasted = true;
    runToEnd(step, peers->save(record));
    startAdvertising();
    const auto router = registryTestAddress(7);
    std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> crowd;
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessionsPerAddress; ++index) {
        // Only the first of the crowd is encrypted and states a key. It shows further down that a
        // bound key alone does not give a computer log lines of its own.
        crowd.push_back(greetedAs(Uuid::random(), index == 0, index == 0 ? std::optional(registryTestKey(9)) : std::nullopt,
                                  router));
        announceStream(*crowd.back());
        clock->advance(TimeSpan::milliseconds(10));
    }
    // The crowd's further computers are refused, counted on one line.
    for (int index = 0; index < 3; ++index) {
        EXPECT_TRUE(greetedAs(Uuid::random(), false, std::nullopt, router)->isClosed());
    }
    EXPECT_EQ(warnings("Computers are connected from 192.0.2.7"), 1U);
    // The stranger bound to its key writes as its address does.
    const auto bound = log->keyOf("is bound to the identity key it stated encrypted");
    // keyOf gives what the line was counted under, and nothing when there is no such line. It has
    // to be checked before it is read.
    ASSERT_TRUE(bound);
    EXPECT_FALSE(bound->own);

    // The person's computer behind the same address is admitted, its lines its own.
    const auto again = greetedAs(installation, true, registryTestKey(3), router);
    EXPECT_FALSE(again->isClosed());
    ASSERT_FALSE(sessions.made().empty());
    EXPECT_EQ(sessions.made().back()->seed().computer, computer);
    // What its session writes (its greeting's lines) goes through the log it was given.
    const auto& sessionLog = sessions.made().back()->seed().log;
    ASSERT_TRUE(sessionLog);
    // The test writes the line itself, through the log that the session was given, because the
    // recording session writes none.
    sessionLog->info(LogCategory::displaySession, "adopted connection 2 of " + computer.uuidString());
    const auto greeted = log->keyOf("adopted connection 2 of " + computer.uuidString());
    ASSERT_TRUE(greeted);
    EXPECT_TRUE(greeted->own) << "its lines draw on the share of the crowd's address";
    // The source is the computer and the origin remains the address. The line can be counted for
    // the computer and still tells where it came from.
    EXPECT_EQ(greeted->source, ComputerLog::nameOf(computer));
    EXPECT_EQ(greeted->origin, "192.0.2.7");
    // What a connection writes before its computer is known draws on the address's share.
    const auto beforeGreeting = log->keyOf("accepted over");
    ASSERT_TRUE(beforeGreeting);
    EXPECT_FALSE(beforeGreeting->own);
    EXPECT_EQ(beforeGreeting->origin, "192.0.2.7");
}

// The person's computer comes first, wherever it sits: a computer whose picture lasted, or that
// the person approved, is the person's from then on, in this run and the next (its record says
// so); it comes back while
// strangers from new addresses of its own /64 hold every place, and the stranger that connected
// longest ago gives way to it; strangers that only greeted, sealed with keys, leave no record.
TEST_F(RegistryAgainstHostileComputers, ThePersonsComputerIsNeverRefusedWhileAStrangerHoldsAPlace) {
    struct Row {
        const char* name;
        /// The registry starts again between its picture and its return: it is known from its record.
        bool restarted;
        /// The person approved it (for desktop control); else its picture lasted.
        bool approved;
    };
    const std::vector<Row> rows{{"its picture lasted, in the same run", false, false},
                                {"its picture lasted, in a later run", true, false},
                                {"approved, in a later run", true, true}};
    // The host number runs on through all rows, so no address is used twice and no stranger
    // inherits the history of an earlier one.
    std::uint16_t next = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startAdvertising();
        // Sessions of earlier rows stay in the list, so this row counts from here.
        const auto base = sessions.made().size();
        const auto installation = Uuid::random();
        const auto computer = InstallationID(installation);
        const auto own = greetedAs(installation, true, registryTestKey(3), registryTestV6(1, next++));
        announceStream(*own);
        ASSERT_EQ(sessions.made().size(), base + 1);
        if (row.approved) {
            personApprovals->publish(computer);
        } else {
            // The session says its picture lasted.
            sessions.made().back()->seed().pictureLasted(computer);
        }
        step.runReady();
        EXPECT_EQ(lines("Computer " + computer.uuidString() + " is one of yours from now on: " +
                        (row.approved ? "you approved it" : "its picture lasted")),
                  1U);
        const auto record = runToEnd(step, peers->record(computer));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->pictureLasted, !row.approved);
        EXPECT_EQ(record->approvedByPerson, row.approved);
        // Approved connected with its key, the key binds; a picture binds nothing it only stated.
        if (row.approved) {
            EXPECT_EQ(record->computerKey, registryTestKey(3));
            EXPECT_FALSE(record->standingKey);
        } else {
            EXPECT_FALSE(record->computerKey);
            EXPECT_EQ(record->standingKey, registryTestKey(3));
        }
        // The connection ends and the session goes dormant, so the computer holds no place any
        // more. What brings it back later is its standing alone.
        own->endChannel(false, std::nullopt);
        step.runReady();
        sessions.made().back()->goDormant(sessions.made().back());
        step.runReady();
        if (row.restarted) {
            registry.reset();
            step.runReady();
            startAdvertising();
        }

        // Strangers from new addresses of its /64: some greet sealed with keys and drop, the rest
        // stream and hold every place they get.
        std::vector<Uuid> droppers;
        // These eight bind keys and leave at once. They check that greeting encrypted is not
        // enough to be remembered.
        for (std::uint8_t index = 0; index < 8; ++index) {
            droppers.push_back(Uuid::random());
            const auto dropped = greetedAs(droppers.back(), true, registryTestKey(static_cast<std::uint8_t>(100 + index)),
                                           registryTestV6(1, next++));
            dropped->endChannel(false, std::nullopt);
            step.runReady();
        }
        const auto strangersFrom = sessions.made().size();
        std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> strangers;
        // Forty are more than the table of 24 holds, so every place is taken whatever the eight
        // droppers still hold.
        for (std::size_t index = 0; index < 40; ++index) {
            strangers.push_back(greetedAs(Uuid::random(), false, std::nullopt, registryTestV6(1, next++)));
            announceStream(*strangers.back());
            clock->advance(TimeSpan::milliseconds(10));
        }
        // The droppers may hold up to eight places at first, so at least 24 - 8 = 16 of the
        // streaming strangers must have got a session.
        ASSERT_GE(sessions.made().size() - strangersFrom, DisplaySessionRegistry::maximumSessions - droppers.size());
        const auto quitBefore = quitSessions();

        // It comes back, from yet another address of the /64: it is admitted.
        const auto madeBefore = sessions.made().size();
        const auto back = greetedAs(installation, true, registryTestKey(3), registryTestV6(1, next++));
        EXPECT_FALSE(back->isClosed());
        ASSERT_EQ(sessions.made().size(), madeBefore + 1);
        EXPECT_EQ(sessions.made().back()->seed().computer, computer);
        EXPECT_EQ(lines("of a computer you have used here"), 1U);
        // The one that gave way is a stranger: the oldest still kept.
        std::vector<std::size_t> gaveWay;
        // set_difference needs both lists in ascending order, which quitSessions gives. What
        // remains is whoever was asked to leave by the return of this computer and not by the
        // flood before it.
        std::ranges::set_difference(quitSessions(), quitBefore, std::back_inserter(gaveWay));
        ASSERT_EQ(gaveWay.size(), 1U);
        // The index of the first streaming stranger, which of those still kept has been connected
        // the longest.
        EXPECT_EQ(gaveWay.front(), strangersFrom);
        EXPECT_NE(sessions.made()[gaveWay.front()]->seed().computer, computer);
        // Its lines are its own.
        const auto& sessionLog = sessions.made().back()->seed().log;
        ASSERT_TRUE(sessionLog);
        sessionLog->info(LogCategory::displaySession, "the person's own line " + std::string(row.name));
        const auto ownLine = log->keyOf("the person's own line " + std::string(row.name));
        ASSERT_TRUE(ownLine);
        EXPECT_TRUE(ownLine->own);
        // The strangers that only greeted left no record.
        for (const auto& dropper : droppers) {
            // A record lets a computer come back with a higher standing. These only greeted, so
            // nothing about them may be stored.
            EXPECT_FALSE(runToEnd(step, peers->record(InstallationID(dropper))));
        }
        registry.reset();
        step.runReady();
        log->clear();
    }
}

// A computer the person approved in an earlier run, for file sharing or to control this desktop,
// has no peer record, only the approval the settings keep, which names its key. While streaming
// strangers hold every place its address has, its encrypted greeting stating that key stands
// approved: it is admitted, its lines are its own, and nothing is bound for good or stored until
// its files connection proves the key, which makes it the person's for good; a second
// installation stating the key meanwhile is a stranger. A computer greeting with another key, with
// none, or plain (a stated key counts only encrypted) stands as a stranger and is refused; so does
// one stating a key whose approval the person took back.
TEST_F(RegistryAgainstHostileComputers, AComputerWhoseKeyThePersonApprovedStandsApprovedFromItsGreeting) {
    struct Row {
        const char* name;
        bool sealed;
        std::optional<PeerIdentityKey> key;
        ComputerStanding standing;
        /// The person took the approval back before the computer came.
        bool withdrawn = false;
    };
    // The approval names this key and no installation, which is why the computer's standing has to
    // come from the key in its greeting.
    const auto approved = registryTestKey(21);
    const std::vector<Row> rows{
        {"sealed, stating the approved key", true, approved, ComputerStanding::approved},
        {"sealed, stating another key", true, registryTestKey(22), ComputerStanding::stranger},
        {"sealed, stating no key", true, std::nullopt, ComputerStanding::stranger},
        {"plain, stating the approved key", false, approved, ComputerStanding::stranger},
        {"sealed, stating a key whose approval was taken back", true, approved, ComputerStanding::stranger, true},
    };
    // Each kind of approval the settings keep, alone.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> approvals{
        {"approved for file sharing",
         [&](bool withdrawn) {
             filesApprovals.push({FilesApproval{approved, "Test Computer"}});
             if (withdrawn) {
                 filesApprovals.push({});
             }
         }},
        {"approved to control this desktop",
         [&](bool withdrawn) {
             desktopControlApprovals.push({DesktopControlApproval{approved, "Test Computer"}});
             if (withdrawn) {
                 desktopControlApprovals.push({});
             }
         }},
    };
    const auto crowd = registryTestAddress(9);
    for (const auto& [approvalName, approve] : approvals) {
        for (const auto& row : rows) {
            SCOPED_TRACE(fmt::format("{}, {}", approvalName, row.name));
            // An admitted computer leaves a record, so each round begins with an empty store. With
            // the old one, a later row could be admitted through the record and not through the
            // approval.
            peers = std::make_shared<testing::FakePeerRecordStore>();
            startAdvertising();
            // The approvals are pushed after the start, as the settings would report them. Taking
            // one back means pushing a list without it, since each value replaces the whole list.
            approve(row.withdrawn);
            step.runReady();
            std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> strangers;
            // Fills the share of one address with streaming computers. From here on, a stranger
            // from that address is refused, and only a higher standing gets in.
            for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessionsPerAddress; ++index) {
                strangers.push_back(greetedAs(Uuid::random(), false, std::nullopt, crowd));
                announceStream(*strangers.back());
                clock->advance(TimeSpan::milliseconds(10));
            }
            const auto installation = Uuid::random();
            const auto computer = InstallationID(installation);
            const auto madeBefore = sessions.made().size();
            const auto arriving = greetedAs(installation, row.sealed, row.key, crowd);
            // Admission follows from the standing alone: the rows with a stranger are refused, and
            // the one approved row is taken in beyond the address's share.
            const bool admitted = row.standing == ComputerStanding::approved;
            EXPECT_EQ(!arriving->isClosed(), admitted);
            EXPECT_TRUE(quitSessions().empty()) << "what the person approved is bound by the table only";
            EXPECT_TRUE(std::ranges::none_of(strangers, [](const auto& stranger) { return stranger->isClosed(); }));
            if (!admitted) {
                EXPECT_EQ(sessions.made().size(), madeBefore);
                EXPECT_EQ(warnings("each of them has announced a stream or greeted less than 5 s ago"), 1U);
                registry.reset();
                step.runReady();
                log->clear();
                // A refused round ends here and has taken its registry down itself, because the
                // rest of the loop is about the admitted computer.
                continue;
            }
            ASSERT_EQ(sessions.made().size(), madeBefore + 1);
            const auto session = sessions.made().back();
            EXPECT_EQ(session->seed().standing, ComputerStanding::approved);
            session->seed().log->info(LogCategory::displaySession, "a line of the approved computer's");
            const auto ownLine = log->keyOf("a line of the approved computer's");
            ASSERT_TRUE(ownLine);
            EXPECT_TRUE(ownLine->own) << "its lines are its own from its greeting";
            // So far the key has only been stated. A record now would make the computer the
            // person's for good on the strength of a claim.
            EXPECT_FALSE(runToEnd(step, peers->record(computer))) << "nothing is stored before its key is proven";
            EXPECT_EQ(lines("is one of yours from now on"), 0U);
            // The approval names a key, which one installation at a time stands on: another stating
            // it while this one holds its place is a stranger.
            const auto second = greetedAs(Uuid::random(), true, approved, crowd);
            EXPECT_TRUE(second->isClosed()) << "a second installation stating the approved key stood approved";
            EXPECT_EQ(session->seed().standing, ComputerStanding::approved);

            // The files connection proves that the computer holds the key. Only this turns the
            // standing for the moment into a stored one, and the record then binds the key.
            provenKeys->publish(ProvenComputerKey{computer, approved});
            step.runReady();
            EXPECT_EQ(lines("Computer " + computer.uuidString() + " is one of yours from now on: you approved it"), 1U);
            const auto record = runToEnd(step, peers->record(computer));
            ASSERT_TRUE(record);
            EXPECT_TRUE(record->approvedByPerson);
            EXPECT_EQ(record->computerKey, approved) << "the proof binds the key the approval names";
            registry.reset();
            step.runReady();
            log->clear();
        }
    }
}

// Computers stand in steps: approved by the person, remembered from an earlier run (its record),
// earned in this run (its picture lasted now), strangers. While every place is held by streaming
// computers of one step from addresses of the person's /64, a newcomer from another address of it
// of a higher step is admitted (the longest connected of the lower step gives way) and its session
// is told its step; one of the same or a lower step is refused.
TEST_F(RegistryAgainstHostileComputers, AComputerOfAHigherStepIsNeverRefusedWhileALowerOneHoldsAPlace) {
    using S = ComputerStanding;
    struct Row {
        S holders;
        S newcomer;
        bool admitted;
    };
    // The rows go through the steps in order: stranger, earned, remembered, approved. A newcomer
    // gets in only when its step is higher than the holders', so an equal step is refused just
    // like a lower one.
    const std::vector<Row> rows{
        {S::stranger, S::earned, true},     {S::stranger, S::remembered, true}, {S::stranger, S::approved, true},
        {S::earned, S::remembered, true},   {S::earned, S::approved, true},     {S::remembered, S::approved, true},
        {S::stranger, S::stranger, false},  {S::earned, S::earned, false},      {S::earned, S::stranger, false},
        {S::remembered, S::earned, false},  {S::approved, S::remembered, false},
    };
    std::uint16_t next = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(fmt::format("every place held by computers of which {}, and one of which {} arrives",
                                 standingText(row.holders), standingText(row.newcomer)));
        peers = std::make_shared<testing::FakePeerRecordStore>();
        // As many holders as the table has places, so a newcomer can only get in if one of them
        // leaves.
        std::vector<Uuid> holders(DisplaySessionRegistry::maximumSessions);
        std::ranges::generate(holders, [] { return Uuid::random(); });
        const auto newcomer = Uuid::random();
        // Steps of earlier runs are in the records the registry reads when it starts.
        const auto remember = [&](const Uuid& installation, S standing) {
            // Relies on the order of the enumerators, in which remembered and approved come last.
            // Only these two leave a record; a stranger has nothing to remember, and an earned
            // step is gained in the run itself.
            if (standing >= S::remembered) {
                PeerRecord record;
                record.peer = InstallationID(installation);
                record.approvedByPerson = standing == S::approved;
                record.pictureLasted = standing == S::remembered;
                runToEnd(step, peers->save(record));
            }
        };
        for (const auto& holder : holders) {
            remember(holder, row.holders);
        }
        remember(newcomer, row.newcomer);
        startAdvertising();
        // A step earned in this run: its picture lasted in a session that has ended since.
        const auto earn = [&](const Uuid& installation, S standing) {
            // The other steps come from the records or from nowhere, so there is nothing to earn
            // for them.
            if (standing != S::earned) {
                return;
            }
            const auto connection = greetedAs(installation, false, std::nullopt, registryTestV6(1, next++));
            const auto session = sessions.made().back();
            session->seed().pictureLasted(InstallationID(installation));
            step.runReady();
            EXPECT_EQ(inputsOfKind<RoutedSessionInput::StandingChanged>(*session), 1U) << "its session was told";
            connection->endChannel(false, std::nullopt);
            step.runReady();
            // The session ends, but the step it earned stays with the installation for this run.
            // The place is free again, so that earning it does not use up the table.
            session->goDormant(session);
            step.runReady();
        };
        for (const auto& holder : holders) {
            earn(holder, row.holders);
        }
        earn(newcomer, row.newcomer);

        std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> held;
        for (const auto& holder : holders) {
            held.push_back(greetedAs(holder, false, std::nullopt, registryTestV6(1, next++)));
            announceStream(*held.back());
            // The session learns the step of its computer from its seed, already when it is made.
            EXPECT_EQ(sessions.made().back()->seed().standing, row.holders);
            // Ten milliseconds between the holders give them a clear order, so the first is the
            // one connected longest.
            clock->advance(TimeSpan::milliseconds(10));
        }
        ASSERT_TRUE(std::ranges::none_of(held, [](const auto& connection) { return connection->isClosed(); }));
        const auto quitBefore = quitSessions();

        const auto madeBefore = sessions.made().size();
        // From yet another address of the same /64 as the holders, so that the address gives the
        // newcomer no advantage and only the step decides.
        const auto arriving = greetedAs(newcomer, false, std::nullopt, registryTestV6(1, next++));
        EXPECT_EQ(!arriving->isClosed(), row.admitted);
        std::vector<std::size_t> quit;
        std::ranges::set_difference(quitSessions(), quitBefore, std::back_inserter(quit));
        if (row.admitted) {
            ASSERT_EQ(sessions.made().size(), madeBefore + 1);
            EXPECT_EQ(sessions.made().back()->seed().standing, row.newcomer);
            ASSERT_EQ(quit.size(), 1U);
            // Identified by its computer and not by its index, since sessions from the earning
            // phase lie in the same list.
            EXPECT_EQ(sessions.made()[quit.front()]->seed().computer, InstallationID(holders.front()))
                << "the longest connected of the lower step gives way";
            EXPECT_EQ(lines("of a computer you have used here"), 1U);
        } else {
            EXPECT_EQ(sessions.made().size(), madeBefore);
            EXPECT_TRUE(quit.empty());
        }
        registry.reset();
        step.runReady();
        log->clear();
    }
}

// Three runs: the person's computer shows a picture that lasts; in the next run a stranger greets
// sealed, naming its installation with a key of its own, and shows a picture that lasts too; in the
// run after, the person's computer comes back as it came first. What it stated gives the stranger
// nothing and changes nothing stored: the person's computer, plain or sealed with a key it only
// stated, is greeted as one remembered. One whose files connection proved its key has the key bound:
// the stranger is refused.
TEST_F(RegistryAgainstHostileComputers, AStrangerNamingThePersonsComputerWithAnotherKeyGetsNothingOfIt) {
    struct Row {
        const char* name;
        bool sealed;
        bool proves;
        bool strangerGreeted;
    };
    const std::vector<Row> rows{{"plain, stating no key", false, false, true},
                                {"sealed, its key stated only", true, false, true},
                                {"sealed, its key proven by its files connection", true, true, false}};
    std::uint16_t next = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        peers = std::make_shared<testing::FakePeerRecordStore>();
        const auto installation = Uuid::random();
        const auto computer = InstallationID(installation);
        // A plain computer states no key, since a key counts only on an encrypted connection.
        const auto key = row.sealed ? std::optional(registryTestKey(3)) : std::nullopt;
        startAdvertising();
        {
            // The block limits the first run's connection and session, so they are released before
            // the registry is taken down.
            const auto own = greetedAs(installation, row.sealed, key, registryTestV6(1, next++));
            announceStream(*own);
            const auto session = sessions.made().back();
            session->seed().pictureLasted(computer);
            step.runReady();
            if (row.proves) {
                // Only the third row proves its key. In the second the same key is merely stated,
                // and the record must keep it apart from a bound one.
                provenKeys->publish(ProvenComputerKey{computer, *key});
                step.runReady();
            }
            own->endChannel(false, std::nullopt);
            step.runReady();
            session->goDormant(session);
            step.runReady();
        }
        const auto first = runToEnd(step, peers->record(computer));
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->pictureLasted);
        EXPECT_EQ(first->computerKey, row.proves ? key : std::nullopt) << "only a proven key binds";
        // A key that was only stated is kept as the standing key. It tells later whether the same
        // computer comes back, without shutting out another that names the installation. A proven
        // key moves to computerKey and leaves this empty.
        EXPECT_EQ(first->standingKey, row.proves ? std::nullopt : key);
        registry.reset();
        step.runReady();
        log->clear();

        startAdvertising();
        const auto madeBefore = sessions.made().size();
        // The same installation with another key, over an encrypted connection. Where nothing is
        // bound it is greeted, but only as a stranger; where the key was proven it is refused.
        const auto stranger = greetedAs(installation, true, registryTestKey(66), registryTestV6(1, next++));
        EXPECT_EQ(!stranger->isClosed(), row.strangerGreeted);
        if (row.strangerGreeted) {
            ASSERT_EQ(sessions.made().size(), madeBefore + 1);
            const auto session = sessions.made().back();
            EXPECT_EQ(session->seed().standing, ComputerStanding::stranger);
            announceStream(*stranger);
            session->seed().pictureLasted(computer);
            step.runReady();
            // The stranger even proves the key it stated. That shows only that the key is its own,
            // not that it is the computer in the record, so its standing does not change.
            provenKeys->publish(ProvenComputerKey{computer, registryTestKey(66)});
            step.runReady();
            EXPECT_EQ(lines("is one of yours from now on"), 0U);
            EXPECT_EQ(inputsOfKind<RoutedSessionInput::StandingChanged>(*session), 0U);
            stranger->endChannel(false, std::nullopt);
            step.runReady();
            session->goDormant(session);
            step.runReady();
        } else {
            EXPECT_EQ(lines("named another identity key than the one its installation is bound to"), 1U);
        }
        // The whole record is compared, so a changed name or date would be noticed as well as a
        // changed key.
        EXPECT_EQ(runToEnd(step, peers->record(computer)), first) << "the stranger changed what is stored";
        registry.reset();
        step.runReady();

        startAdvertising();
        const auto back = greetedAs(installation, row.sealed, key, registryTestV6(1, next++));
        EXPECT_FALSE(back->isClosed());
        ASSERT_FALSE(sessions.made().empty());
        EXPECT_EQ(sessions.made().back()->seed().computer, computer);
        // Back with what it stated the first time, the computer has its old standing. The
        // stranger's run in between has cost it nothing.
        EXPECT_EQ(sessions.made().back()->seed().standing, ComputerStanding::remembered);
        registry.reset();
        step.runReady();
        log->clear();
    }
}

TEST_F(RegistryAgainstHostileComputers, APlainConnectionNeverJoinsAnEncryptedSessionEvenWhileItSleeps) {
    startAdvertising();
    const auto installation = Uuid::random();
    // An encrypted computer that names no key binds nothing, yet its session stays encrypted.
    const auto owner = greetedAs(installation, true, std::nullopt);
    deliver(*owner, wire::SleepNotice{});
    // The sleeping computer has no connection now, so its session is the only thing that still
    // knows it was encrypted.
    owner->endChannel(false, std::nullopt);
    step.runReady();
    const auto impostor = greetedAs(installation, false, std::nullopt);
    EXPECT_EQ(impostor->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_EQ(warnings("a plain connection does not take the place of the encrypted session"), 1U);
    // The session was not handed the plain connection; its one adoption is still the owner's.
    EXPECT_EQ(sessions.made().front()->adoptions(), 1U);
    // Plain computers still share their session as before.
    const auto other = Uuid::random();
    greetedAs(other, false, std::nullopt);
    const auto again = greetedAs(other, false, std::nullopt);
    EXPECT_FALSE(again->isClosed());
    EXPECT_EQ(sessions.made().back()->adoptions(), 2U);
}

TEST_F(RegistryAgainstHostileComputers, IdleComputersFromOneAddressGiveWayToNewcomersOfTheirAddressOnly) {
    startAdvertising();
    const auto crowd = registryTestAddress(9);
    std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> idle;
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessionsPerAddress; ++index) {
        idle.push_back(greetedAs(Uuid::random(), false, std::nullopt, crowd));
        clock->advance(TimeSpan::milliseconds(10));
    }
    // The first of them streams: it is never the one to leave. The others have had their time to
    // announce.
    announceStream(*idle.front());
    // An idle computer can be moved only once it has had this time to announce a stream. Without
    // the advance, the newcomer would be refused.
    clock->advance(DisplaySessionRegistry::announcementGrace);
    EXPECT_TRUE(quitSessions().empty());

    greetedAs(Uuid::random(), false, std::nullopt, crowd);
    EXPECT_EQ(quitSessions(), std::vector<std::size_t>{1}) << "the longest idle that never announced a stream";
    EXPECT_EQ(sessions.made()[1]->quitReasons(), std::vector{wire::WireGoodbyeReason::disconnect});
    EXPECT_EQ(lines("gives way to connection"), 1U);

    // A computer from elsewhere is not counted against that address, and moves nobody.
    const auto elsewhere = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(10));
    EXPECT_FALSE(elsewhere->isClosed());
    EXPECT_EQ(quitSessions().size(), 1U);
    // A second connection of a computer already served takes no slot.
    greetedAs(sessions.made()[2]->seed().computer.uuid(), false, std::nullopt, crowd);
    EXPECT_EQ(quitSessions().size(), 1U);
}

TEST_F(RegistryAgainstHostileComputers, AFullTableMakesRoomOnlyByAComputerThatNeverStreamed) {
    startAdvertising();
    std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> connected;
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessions; ++index) {
        // Each from a network of its own: none holds more than its share.
        connected.push_back(greetedAs(Uuid::random(), false, std::nullopt,
                                      registryTestAddress(1, static_cast<std::uint8_t>(100 + index))));
        clock->advance(TimeSpan::milliseconds(10));
    }
    // Announces for the indices 0 to 21 except 5, so that 5, 22 and 23 are the ones that never
    // streamed. Their order of arrival decides in which order they leave below.
    for (std::size_t index = 0; index + 2 < connected.size(); ++index) {
        if (index != 5) {
            announceStream(*connected[index]);
        }
    }
    // A session without a live connection holds its place only while there is room: the newest
    // computer leaves, and the next one takes its place.
    connected.back()->endChannel(false, std::nullopt);
    step.runReady();
    EXPECT_TRUE(quitSessions().empty());
    greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(50));
    // The session without a connection goes first, although 5 has been idle longer and is still
    // connected.
    EXPECT_EQ(quitSessions(), std::vector<std::size_t>{23});

    // Full: once they have had their time to announce, the longest idle of those that never
    // streamed gives way, then the next one.
    clock->advance(DisplaySessionRegistry::announcementGrace);
    const auto newcomer = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(51));
    EXPECT_FALSE(newcomer->isClosed());
    EXPECT_EQ(quitSessions(), (std::vector<std::size_t>{5, 23}));
    greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(52));
    EXPECT_EQ(quitSessions(), (std::vector<std::size_t>{5, 22, 23}));

    // Once every connected computer has announced a stream, a newcomer is refused and nobody moves.
    const auto made = sessions.made();
    // The last three sessions made are the newcomers' own. Once they stream too, no one is left
    // who could give way.
    for (std::size_t index = made.size() - 3; index < made.size(); ++index) {
        for (const auto& seen : made[index]->seen()) {
            if (seen.adopted) {
                // The session holds its connection under the interface type. The test admitted
                // only fakes, so the cast back is valid.
                announceStream(*std::static_pointer_cast<testing::FakeDisplayPeerConnection>(seen.adopted->connection));
            }
        }
    }
    const auto refused = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(54));
    EXPECT_EQ(refused->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_EQ(sessions.made().size(), made.size());
    // Still the three that left before: a refusal moves nobody.
    EXPECT_EQ(quitSessions().size(), 3U);
    EXPECT_EQ(warnings("each of them has announced a stream"), 1U);
}

TEST_F(RegistryAgainstHostileComputers, AComputerThatGreetedMomentsAgoIsNeverTheLongestIdle) {
    startAdvertising();
    // A real computer greets, and a crowd from as many other hosts fills the table moments later;
    // none of them has announced a stream yet.
    const auto real = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(1, 8));
    for (std::size_t index = 1; index < DisplaySessionRegistry::maximumSessions; ++index) {
        clock->advance(TimeSpan::milliseconds(2));
        greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(static_cast<std::uint8_t>(index + 1), 9));
    }
    // A newcomer within the grace: nobody is idle yet, so it is refused and the real computer stays.
    clock->advance(TimeSpan::milliseconds(68));
    // By now 23 steps of 2 ms and another 68 ms have passed, so the real computer greeted 114 ms
    // ago. That is well within the grace, and although it is the oldest, it may not be moved.
    const auto early = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(200, 9));
    EXPECT_EQ(early->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(quitSessions().empty());
    EXPECT_FALSE(real->isClosed());

    // The real computer announces its stream in time; once the grace is over, the longest idle of
    // the others gives way to the next newcomer.
    announceStream(*real);
    clock->advance(DisplaySessionRegistry::announcementGrace);
    const auto later = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(201, 9));
    EXPECT_FALSE(later->isClosed());
    // Index 0 is the real computer, which streams. The first of the crowd is the oldest that never
    // announced anything.
    EXPECT_EQ(quitSessions(), std::vector<std::size_t>{1});
}

TEST_F(RegistryAgainstHostileComputers, ComputersThatSaidTheySleepGiveWayBeforeAnyConnectedOne) {
    startAdvertising();
    // A full table of computers from as many networks, each showing its stream. Two say the system
    // sleeps: one ends its connection, the other's connection has not ended yet (a sleeping
    // computer's connection goes quiet).
    std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> connected;
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessions; ++index) {
        connected.push_back(
            greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(1, static_cast<std::uint8_t>(100 + index))));
        announceStream(*connected.back());
        clock->advance(TimeSpan::milliseconds(10));
    }
    // Only the notice is sent here and the connection stays open, while the computer at index 7
    // says the same and then ends its connection. The two stand for the two ways in which a
    // sleeper can leave.
    deliver(*connected[3], wire::SleepNotice{wire::WireSleepReason::systemSleep});
    deliver(*connected[7], wire::SleepNotice{wire::WireSleepReason::systemSleep});
    connected[7]->endChannel(false, std::nullopt);
    step.runReady();
    ASSERT_TRUE(quitSessions().empty());

    // Newcomers take the place of the one that left first, then of the one still connected
    // asleep; nobody awake moves, and the next newcomer is refused.
    const auto first = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(1, 11));
    EXPECT_FALSE(first->isClosed());
    // The sleeper without a connection goes before the one still connected, although the latter
    // arrived earlier.
    EXPECT_EQ(quitSessions(), std::vector<std::size_t>{7});
    announceStream(*first);
    const auto second = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(2, 11));
    EXPECT_FALSE(second->isClosed());
    // Both have left now; the list is in order of arrival and not of leaving.
    EXPECT_EQ(quitSessions(), (std::vector<std::size_t>{3, 7}));
    EXPECT_EQ(lines("and it said it sleeps"), 1U);
    announceStream(*second);
    const auto third = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(3, 11));
    EXPECT_EQ(third->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_EQ(quitSessions().size(), 2U);
}

TEST_F(RegistryAgainstHostileComputers, AnAddressHoldingMostPlacesMakesRoomForComputersFromElsewhere) {
    startAdvertising();
    const auto crowd = registryTestAddress(9, 12);
    const auto streaming = [&](const PeerIPAddress& from) {
        const auto computer = greetedAs(Uuid::random(), false, std::nullopt, from);
        announceStream(*computer);
        clock->advance(TimeSpan::milliseconds(10));
        return computer;
    };
    // One host streams as many computers as one address may hold; hosts of another network fill
    // the rest.
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessionsPerAddress; ++index) {
        streaming(crowd);
    }
    // With 24 places and 16 for one address, 8 are left for the other network.
    constexpr auto others = DisplaySessionRegistry::maximumSessions - DisplaySessionRegistry::maximumSessionsPerAddress;
    for (std::size_t index = 0; index < others; ++index) {
        streaming(registryTestAddress(static_cast<std::uint8_t>(index), 13));
    }
    ASSERT_TRUE(quitSessions().empty());

    // Computers from a third network each take the place of the host's computer that connected
    // first, until the three networks hold a third of the table each.
    constexpr auto share = DisplaySessionRegistry::maximumSessions / 3;
    std::vector<std::size_t> expected;
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessionsPerAddress - share; ++index) {
        const auto newcomer = streaming(registryTestAddress(static_cast<std::uint8_t>(index), 14));
        EXPECT_FALSE(newcomer->isClosed()) << index;
        // The host's computers were the first to connect, so they have the indices from 0 and
        // leave in that order.
        expected.push_back(index);
        EXPECT_EQ(quitSessions(), expected);
    }
    EXPECT_EQ(lines("of them from the addresses of 192.0.12.0/24, more than its share, and it connected first of "
                    "those"),
              DisplaySessionRegistry::maximumSessionsPerAddress - share);

    // Now no network holds more than its share: a further computer of the third is refused, and
    // nobody moves. A crowd is refused many times; the log says so once a minute, with how many it
    // left out.
    for (int index = 0; index < 3; ++index) {
        const auto refused = streaming(registryTestAddress(static_cast<std::uint8_t>(100 + index), 14));
        EXPECT_EQ(refused->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    }
    EXPECT_EQ(quitSessions(), expected);
    // Three refusals and one line: the first writes it, and the other two are only counted until
    // the interval has passed.
    EXPECT_EQ(warnings("each of them has announced a stream"), 1U);
    clock->advance(DisplaySessionRegistry::refusalLogInterval);
    // The first refusal after the interval writes the next line and names the two that were left
    // out.
    streaming(registryTestAddress(103, 14));
    EXPECT_EQ(warnings("each of them has announced a stream"), 2U);
    EXPECT_EQ(warnings("(2 more were refused since the last such line)"), 1U);
}

/// fd00:6f76:1:<subnet>::<host>, a /64 of one /48 for each `subnet`.
PeerIPAddress registryTestSubnet(std::uint16_t subnet, std::uint16_t host) {
    // Bytes 6 and 7 hold the subnet, so all these addresses share one /48. Subnets 0 to 63 differ
    // only in byte 7 and lie in one /56, while 0x0100 changes byte 6 and lies in another.
    std::array<std::uint8_t, 16> octets{0xfd, 0x00, 0x6f, 0x76, 0x00, 0x01};
    octets[6] = static_cast<std::uint8_t>(subnet >> 8);
    octets[7] = static_cast<std::uint8_t>(subnet);
    octets[14] = static_cast<std::uint8_t>(host >> 8);
    octets[15] = static_cast<std::uint8_t>(host);
    return *PeerIPAddress::fromOctets(octets);
}

// A crowd of 64 streaming computers, then honest newcomers: the crowd holds its share of the
// places along the address tree, however many addresses it takes, and a newcomer is admitted in
// every row but where it is indistinguishable from the crowd (a new address of a rotating host's
// own /64: its share is spent by the crowd's addresses, one place each).
TEST_F(RegistryAgainstHostileComputers, StrangersShareThePlacesAlongTheAddressTree) {
    using Address = std::pair<PeerIPAddress, std::uint32_t>;
    struct Newcomer {
        const char* name;
        Address address;
        bool admitted;
    };
    struct Row {
        const char* name;
        std::function<Address(std::uint16_t)> crowd;
        std::size_t crowdHolds;
        std::vector<Newcomer> newcomers;
    };
    // The second value is the scope of a link-local address, which names the interface. For other
    // addresses it is 0.
    const auto plain = [](PeerIPAddress address) { return Address(address, 0u); };
    const Newcomer elsewhere{"another network", plain(registryTestAddress(1, 99)), true};
    // Each row gives the crowd's address for the numbers 0 to 63, the places the crowd then holds
    // and the newcomers that follow. One address can hold only 16 places, while a crowd spread
    // over more addresses fills all 24 as long as nobody else comes.
    const std::vector<Row> rows{
        {"one address with 16 sessions", [&](std::uint16_t) { return plain(registryTestV6(1, 7)); },
         DisplaySessionRegistry::maximumSessionsPerAddress,
         {{"another address of its /64", plain(registryTestV6(1, 8)), true}, elsewhere}},
        {"64 addresses of one /64", [&](std::uint16_t i) { return plain(registryTestV6(1, i)); },
         DisplaySessionRegistry::maximumSessions,
         {{"another address of its /64", plain(registryTestV6(1, 1000)), false}, elsewhere}},
        {"64 /64s of one /48", [&](std::uint16_t i) { return plain(registryTestSubnet(i, 1)); },
         DisplaySessionRegistry::maximumSessions,
         {{"another address of one of its /64s", plain(registryTestSubnet(0, 2)), false},
          {"another /56 of its /48", plain(registryTestSubnet(0x0100, 1)), true},
          elsewhere}},
        {"16 IPv4 addresses of one /24",
         [&](std::uint16_t i) { return plain(registryTestAddress(static_cast<std::uint8_t>(i % 16 + 1), 7)); },
         DisplaySessionRegistry::maximumSessions,
         {{"another address of its /24", plain(registryTestAddress(200, 7)), true}, elsewhere}},
        // The crowd rotates through the link's /64 on each interface: each link holds half.
        {"link-local on two interfaces",
         [&](std::uint16_t i) { return Address(registryTestV6(std::nullopt, i), i < 32 ? 2u : 3u); },
         DisplaySessionRegistry::maximumSessions,
         {{"another address of its link", Address(registryTestV6(std::nullopt, 1000), 2u), false},
          {"a third link", Address(registryTestV6(std::nullopt, 1000), 4u), true},
          elsewhere}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startAdvertising();
        const auto madeBefore = sessions.made().size();
        std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> crowd;
        for (std::uint16_t index = 0; index < 64; ++index) {
            const auto [address, scope] = row.crowd(index);
            crowd.push_back(greetedAs(Uuid::random(), false, std::nullopt, address, scope));
            announceStream(*crowd.back());
            clock->advance(TimeSpan::milliseconds(10));
        }
        const auto crowdMade = sessions.made().size();
        // Counts the sessions of one part of the list that have not been asked to end, which are
        // the computers still holding a place. The two ends of the part separate the crowd from
        // the newcomers.
        const auto liveOf = [&](std::size_t from, std::size_t to) {
            const auto made = sessions.made();
            return static_cast<std::size_t>(std::count_if(made.begin() + static_cast<std::ptrdiff_t>(from),
                                                          made.begin() + static_cast<std::ptrdiff_t>(to),
                                                          [](const auto& session) { return session->quitReasons().empty(); }));
        };
        EXPECT_EQ(liveOf(madeBefore, crowdMade), row.crowdHolds);
        std::size_t admitted = 0;
        for (const auto& newcomer : row.newcomers) {
            SCOPED_TRACE(newcomer.name);
            const auto made = sessions.made().size();
            const auto connection = greetedAs(Uuid::random(), false, std::nullopt, newcomer.address.first,
                                              newcomer.address.second);
            EXPECT_EQ(!connection->isClosed(), newcomer.admitted);
            EXPECT_EQ(sessions.made().size() - made, newcomer.admitted ? 1U : 0U);
            if (!connection->isClosed()) {
                // The newcomer streams as well, so it cannot be moved later as an idle one, and
                // the next newcomer has to take its place from the crowd.
                announceStream(*connection);
                ++admitted;
            }
            clock->advance(TimeSpan::milliseconds(10));
        }
        // The newcomers' room was taken from the crowd alone, and each of them keeps its place.
        EXPECT_EQ(liveOf(crowdMade, sessions.made().size()), admitted);
        // A crowd at 24 loses one place for each newcomer admitted: one admitted leaves 23, two
        // leave 22. The crowd from one address holds 16, and the free places are enough, so it
        // loses none.
        EXPECT_EQ(liveOf(madeBefore, crowdMade),
                  std::min(row.crowdHolds, DisplaySessionRegistry::maximumSessions - admitted));
        // Ends this round's registry as the end of a test does. The fixture calls it once more
        // after the last row, which then finds no registry to release.
        TearDown();
    }
}

// Strangers share the keys this display binds along the address tree: after 300 of them greet
// sealed with keys from 16 addresses of one /24, their room is full and each address holds its
// share, yet a new honest computer, from another network or another address of that /24, is
// still bound; the limit is said once a minute.
TEST_F(RegistryAgainstHostileComputers, StrangersShareTheBoundKeysAlongTheAddressTree) {
    startAdvertising();
    // Part of the table of bound keys is kept free for others, so strangers can fill only the
    // rest. That part is what lets the honest computers below be bound after the flood.
    constexpr std::size_t strangersRoom = ConnectionRouting::maximumBoundComputers - ConnectionRouting::boundRoomKept;
    std::vector<Uuid> flood;
    // The index runs through 16 addresses in turn. The fill byte starts again after 256 keys, but
    // each installation is new, so each greeting asks for a binding of its own.
    for (std::size_t index = 0; index < 300; ++index) {
        flood.push_back(Uuid::random());
        const auto connection =
            greetedAs(flood.back(), true, registryTestKey(static_cast<std::uint8_t>(index)),
                      registryTestAddress(static_cast<std::uint8_t>(index % 16 + 1), 20));
        connection->endChannel(false, std::nullopt);
        step.runReady();
    }
    EXPECT_EQ(lines("is bound to the identity key it stated encrypted"), strangersRoom);
    EXPECT_EQ(warnings("Computers you have not used here are bound to their identity keys, the most this display "
                       "binds, and 192.0.20.1 holds its share of them"),
              1U);
    // A flood identity that was not bound may name another key; one that was may not.
    const auto unbound = greetedAs(flood.back(), true, registryTestKey(200), registryTestAddress(1, 20));
    EXPECT_FALSE(unbound->isClosed());
    const auto impostor = greetedAs(flood.front(), true, registryTestKey(201), registryTestAddress(1, 98));
    EXPECT_TRUE(impostor->isClosed());

    struct Honest {
        const char* name;
        PeerIPAddress address;
    };
    const std::vector<Honest> honest{
        {"another network", registryTestAddress(1, 99)},
        {"another address of the crowd's /24", registryTestAddress(200, 20)},
        {"IPv6", registryTestV6(3, 1)},
    };
    for (const auto& computer : honest) {
        SCOPED_TRACE(computer.name);
        const auto installation = Uuid::random();
        greetedAs(installation, true, registryTestKey(150), computer.address);
        // Searched by installation, because the flood has left many lines with the same text.
        EXPECT_EQ(lines("Computer " + installation.uuidString() + " is bound to the identity key it stated encrypted"),
                  1U);
    }
}

TEST_F(RegistryAgainstHostileComputers, ComputersThatStreamedAndLeftGiveTheirPlacesOldestFirst) {
    startAdvertising();
    // A table's worth of computers, each from a host of its own, stream and leave.
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessions; ++index) {
        const auto computer =
            greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(static_cast<std::uint8_t>(index), 3));
        announceStream(*computer);
        computer->endChannel(false, std::nullopt);
        step.runReady();
        clock->advance(TimeSpan::milliseconds(10));
    }
    // The table is full, but nobody else wants a place. Only a newcomer makes a session without a
    // connection leave early.
    EXPECT_TRUE(quitSessions().empty()) << "their reconnect grace holds while there is room";

    // As many again come and stay, each from a network of its own: each takes the place of the
    // one that left longest ago.
    std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> staying;
    std::vector<std::size_t> expected;
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessions; ++index) {
        staying.push_back(greetedAs(Uuid::random(), false, std::nullopt,
                                    registryTestAddress(1, static_cast<std::uint8_t>(100 + index))));
        EXPECT_FALSE(staying.back()->isClosed()) << index;
        announceStream(*staying.back());
        // The indices follow the order in which the computers left, so the list grows by the
        // oldest one still there.
        expected.push_back(index);
        EXPECT_EQ(quitSessions(), expected);
    }
    EXPECT_EQ(lines("has been without a connection the longest"), DisplaySessionRegistry::maximumSessions);

    // The ended ones go dormant and are forgotten: no more sessions are kept than the table holds.
    const auto made = sessions.made();
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessions; ++index) {
        // Only the first 24 are retired, which are the ones already asked to end. The 24 that came
        // later stay, so the count below is a full table again.
        made[index]->goDormant(made[index]);
    }
    step.runReady();
    EXPECT_EQ(runToEnd(step, registry->sessionCount()), DisplaySessionRegistry::maximumSessions);

    // Now every session has a live connection and has streamed: the next computer is refused.
    const auto refused = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(1, 5));
    EXPECT_EQ(refused->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_EQ(warnings("24 Computers are connected, each of them has announced a stream"), 1U);
}

TEST_F(RegistryAgainstHostileComputers, ComputersThatLeftCountAgainstTheirAddressAndGiveWayThereOldestFirst) {
    startAdvertising();
    const auto crowd = registryTestAddress(9, 8);
    // One host's computers come, stream and leave, as many as one address may hold.
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessionsPerAddress; ++index) {
        const auto computer = greetedAs(Uuid::random(), false, std::nullopt, crowd);
        announceStream(*computer);
        computer->endChannel(false, std::nullopt);
        step.runReady();
        clock->advance(TimeSpan::milliseconds(10));
    }
    EXPECT_TRUE(quitSessions().empty()) << "their reconnect grace holds while there is room";

    // The host goes on coming and going: each newcomer takes the place of the one of that host
    // that left longest ago, so the host never holds more than its address may.
    std::vector<std::size_t> expected;
    // Twenty-four rounds against 16 places: after the first 16 have gone, the computers that came
    // in this very loop give way in turn, the oldest first.
    for (std::size_t index = 0; index < DisplaySessionRegistry::maximumSessions; ++index) {
        const auto computer = greetedAs(Uuid::random(), false, std::nullopt, crowd);
        EXPECT_FALSE(computer->isClosed()) << index;
        expected.push_back(index);
        EXPECT_EQ(quitSessions(), expected);
        announceStream(*computer);
        computer->endChannel(false, std::nullopt);
        step.runReady();
        clock->advance(TimeSpan::milliseconds(10));
    }
    // Sixteen at first and 24 more make 40 sessions. Of these, 24 were asked to end, so 16 remain,
    // as many as one address may hold.
    EXPECT_EQ(sessions.made().size() - quitSessions().size(), DisplaySessionRegistry::maximumSessionsPerAddress);
    EXPECT_EQ(lines("Computers are kept from " + crowd.text() + ", and it has been without a connection the longest"),
              DisplaySessionRegistry::maximumSessions);

    // The table still has room for other hosts: nobody of theirs is asked to leave for them.
    const auto quitBefore = quitSessions().size();
    // The crowd holds 16 of the 24 places, so 8 other hosts fit without anyone having to leave.
    constexpr auto room = DisplaySessionRegistry::maximumSessions - DisplaySessionRegistry::maximumSessionsPerAddress;
    for (std::size_t host = 0; host < room; ++host) {
        const auto elsewhere =
            greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(static_cast<std::uint8_t>(host), 9));
        EXPECT_FALSE(elsewhere->isClosed());
    }
    EXPECT_EQ(quitSessions().size(), quitBefore);
    EXPECT_EQ(warnings("refused"), 0U);
}

TEST_F(RegistryAgainstHostileComputers, AConnectedComputerIsNeverMovedForOneWhoseConnectionsEnded) {
    struct Case {
        const char* name;
        /// Connected computers beside the one that left: with it, they fill the places.
        std::size_t connected;
        /// They share the address of the one that left (else each has a host of its own).
        bool sameAddress;
    };
    // Full by the newcomer's address, and full by the table.
    const std::vector<Case> cases{
        {"by the address", DisplaySessionRegistry::maximumSessionsPerAddress - 1, true},
        {"by the table", DisplaySessionRegistry::maximumSessions - 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAdvertising();
        const auto base = sessions.made().size();
        // The list runs on over both rounds, so only the sessions of this one are taken, counted
        // from its first.
        const auto quitHere = [&] {
            std::vector<std::size_t> quit;
            for (const auto index : quitSessions()) {
                if (index >= base) {
                    quit.push_back(index - base);
                }
            }
            return quit;
        };
        const auto crowd = registryTestAddress(7, 10);
        const auto from = [&](std::size_t index) {
            return c.sameAddress ? crowd : registryTestAddress(static_cast<std::uint8_t>(index), 11);
        };
        // The first computer leaves; every later one stays connected and never streams.
        const auto gone = greetedAs(Uuid::random(), false, std::nullopt, crowd);
        gone->endChannel(false, std::nullopt);
        step.runReady();
        std::vector<std::shared_ptr<testing::FakeDisplayPeerConnection>> connected;
        for (std::size_t index = 0; index < c.connected; ++index) {
            // Time passes before each arrival, so the computer that left is the oldest and the
            // connected ones have a clear order among themselves.
            clock->advance(TimeSpan::milliseconds(10));
            connected.push_back(greetedAs(Uuid::random(), false, std::nullopt, from(index)));
        }
        ASSERT_TRUE(quitHere().empty());

        const auto newcomer = greetedAs(Uuid::random(), false, std::nullopt, from(0));
        EXPECT_FALSE(newcomer->isClosed());
        // One session has no connection, and it goes first. The connected computers have never
        // streamed, but as long as there is such a session none of them is looked at.
        EXPECT_EQ(quitHere(), std::vector<std::size_t>{0}) << "the one that left, not the longest idle";
        EXPECT_EQ(lines("longest idle"), 0U);
        for (const auto& computer : connected) {
            EXPECT_FALSE(computer->isClosed());
        }
        registry.reset();
        step.runReady();
        log->clear();
    }
}

TEST_F(RegistryAgainstHostileComputers, ASleeperKeepsItsPlaceWhileAComputerThatLeftAwakeCanGiveWay) {
    startAdvertising();
    // The oldest to leave said it sleeps; every other left awake after it.
    const auto sleeper = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(0, 6));
    // The notice tells that the computer means to come back. Its session is kept longer than those
    // of computers that left without a word, although it is the oldest here.
    deliver(*sleeper, wire::SleepNotice{});
    sleeper->endChannel(false, std::nullopt);
    step.runReady();
    for (std::size_t index = 1; index < DisplaySessionRegistry::maximumSessions; ++index) {
        clock->advance(TimeSpan::milliseconds(10));
        const auto computer =
            greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(static_cast<std::uint8_t>(index), 6));
        computer->endChannel(false, std::nullopt);
        step.runReady();
    }
    ASSERT_TRUE(quitSessions().empty());

    // Two newcomers take the places of the two that left awake longest ago, not the sleeper's.
    const auto first = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(1, 7));
    const auto second = greetedAs(Uuid::random(), false, std::nullopt, registryTestAddress(2, 7));
    EXPECT_FALSE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
    // Index 0 is the sleeper. The next two were the first to leave awake.
    EXPECT_EQ(quitSessions(), (std::vector<std::size_t>{1, 2}));
}

TEST_F(RegistryAgainstHostileComputers, ComputersThatSleepAndLeaveAreCappedOldestFirst) {
    startAdvertising();
    // Three more than may be kept, so exactly the three oldest have to go.
    const std::size_t sleepers = DisplaySessionRegistry::maximumAsleepSessions + 3;
    std::vector<RegistryBoardComputer> stage;
    for (std::size_t index = 0; index < sleepers; ++index) {
        const auto installation = Uuid::random();
        const auto connection = greetedAs(installation, false, std::nullopt);
        deliver(*connection, wire::SleepNotice{});
        stage.push_back({InstallationID(installation), StagePhase::computerAsleep(), false, false});
        // The stage is told before the connection ends, so that the computer is already shown
        // asleep when it is left without a connection.
        board->placeOnStage(stage);
        connection->endChannel(false, std::nullopt);
        step.runReady();
        clock->advance(TimeSpan::milliseconds(100));
    }
    // A computer asleep with its connection still open does not count.
    const auto installation = Uuid::random();
    const auto dozing = greetedAs(installation, false, std::nullopt);
    stage.push_back({InstallationID(installation), StagePhase::computerAsleep(), false, false});
    board->placeOnStage(stage);
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(quitSessions(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(lines("sleeping Computers are kept at most"), 3U);
    EXPECT_FALSE(dozing->isClosed());

    // The ended ones go dormant and are forgotten.
    const auto made = sessions.made();
    for (std::size_t index = 0; index < 3; ++index) {
        made[index]->goDormant(made[index]);
    }
    step.runReady();
    // The kept sleepers and the dozing computer, whose open connection keeps it out of the cap.
    EXPECT_EQ(runToEnd(step, registry->sessionCount()), DisplaySessionRegistry::maximumAsleepSessions + 1);
}

TEST_F(RegistryAgainstHostileComputers, AComputerThatSaidItSleepsAndLeftIsCappedWithoutWaitingForTheStage) {
    startAdvertising();
    // The stage never shows these computers asleep (its session has not got that far); what the
    // computer said before it left is enough.
    const std::size_t sleepers = DisplaySessionRegistry::maximumAsleepSessions + 3;
    for (std::size_t index = 0; index < sleepers; ++index) {
        // Placed in the middle, so that a woken computer counted by mistake would shift the cap
        // and one more of the oldest would go.
        if (index == 4) {
            // One said it sleeps, then that it woke, and left: it is not asleep.
            const auto woke = greetedAs(Uuid::random(), false, std::nullopt);
            deliver(*woke, wire::SleepNotice{});
            deliver(*woke, wire::WakeNotice{});
            woke->endChannel(false, std::nullopt);
            step.runReady();
        }
        const auto connection = greetedAs(Uuid::random(), false, std::nullopt);
        deliver(*connection, wire::SleepNotice{});
        connection->endChannel(false, std::nullopt);
        step.runReady();
        clock->advance(TimeSpan::milliseconds(100));
    }
    // Sessions made: sleepers 0 to 3, the woken one (4), then sleepers 4 to 10 (5 to 11).
    EXPECT_EQ(quitSessions(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(lines("it sleeps without a connection"), 3U);
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(quitSessions(), (std::vector<std::size_t>{0, 1, 2})) << "the woken computer is not counted";
}

/// Counts how often the allocator was asked to give memory back.
class RegistryCountingHeapReturn final : public HeapReturn {
public:
    void returnFreeMemory() override { ++returns; }
    // Atomic, so that the count is right even if the memory is given back on another thread.
    std::atomic<int> returns = 0;
};

TEST_F(RegistryAgainstHostileComputers, MemoryGoesBackAMomentAfterSessionsEndAtMostOnceAnInterval) {
    const auto counting = std::make_shared<RegistryCountingHeapReturn>();
    heap = counting;
    startAdvertising();
    for (int index = 0; index < 3; ++index) {
        greetedAs(Uuid::random(), false, std::nullopt);
    }
    const auto made = sessions.made();
    // Two sessions end at the same moment. The registry waits a little before it gives memory
    // back, and by then one call covers both.
    made[0]->goDormant(made[0]);
    made[1]->goDormant(made[1]);
    step.runReady();
    EXPECT_EQ(counting->returns, 0) << "not while the session's threads may still let go";
    clock->advance(TimeSpan::seconds(1));
    EXPECT_EQ(counting->returns, 1) << "one return for both";
    made[2]->goDormant(made[2]);
    step.runReady();
    // The third session ended soon after the first return. Its memory waits for the interval to
    // pass and is then given back without another session having to end.
    clock->advance(TimeSpan::seconds(2));
    EXPECT_EQ(counting->returns, 1) << "at most once an interval";
    clock->advance(DisplaySessionRegistry::heapReturnInterval);
    EXPECT_EQ(counting->returns, 2);
}

// MARK: - Waiting screen

/// A touch display's waiting screen: why no computer has appeared yet.
class RegistryWaitingScreen : public RegistrySteps {
protected:
    using K = MobileStatus::Kind;
    void SetUp() override {
        // Set before the registry is made: only a touch display has the waiting screen, and the
        // wait for a computer begins when it starts.
        device = DeviceKind::iPad;
        startAdvertising();
    }
    // A board that was never given any statuses reads as an empty list here. The test of a display
    // without a waiting screen therefore looks at the optional itself.
    std::vector<K> statuses() const { return board->waitingStatuses().value_or(std::vector<K>{}); }
    void wait(TimeSpan span) {
        clock->advance(span);
        step.runReady();
    }
};

TEST_F(RegistryWaitingScreen, NoComputerWithinTwentySecondsIsShownAfterTheOtherCauses) {
    // The link facts name no live Wi-Fi interface.
    EXPECT_EQ(statuses(), std::vector{K::wifiOff});
    wait(MobileWaitingState::noComputerWait - TimeSpan::milliseconds(1));
    EXPECT_EQ(statuses(), std::vector{K::wifiOff});
    wait(TimeSpan::milliseconds(1));
    EXPECT_EQ(statuses(), (std::vector{K::wifiOff, K::noComputerFound}));
}

TEST_F(RegistryWaitingScreen, AComputerClearsItAndTheLastOneLeavingStartsANewWait) {
    wait(MobileWaitingState::noComputerWait);
    greeted(Uuid::random());
    EXPECT_EQ(statuses(), std::vector{K::wifiOff});
    // Twice the wait passes while a computer is connected and nothing is shown, so the count has
    // stopped and is not merely hidden.
    wait(MobileWaitingState::noComputerWait * 2);
    EXPECT_EQ(statuses(), std::vector{K::wifiOff}) << "no wait runs while a computer is there";
    const auto session = sessions.made().front();
    session->goDormant(session);
    step.runReady();
    // The wait begins anew when the last computer leaves. Time that passed before does not count,
    // as one millisecond less than the full wait still shows nothing.
    wait(MobileWaitingState::noComputerWait - TimeSpan::milliseconds(1));
    EXPECT_EQ(statuses(), std::vector{K::wifiOff});
    wait(TimeSpan::milliseconds(1));
    EXPECT_EQ(statuses(), (std::vector{K::wifiOff, K::noComputerFound}));
}

TEST_F(RegistryWaitingScreen, OnlyADeniedLocalNetworkReachesTheScreenAndARegistrationClearsIt) {
    advertiser->publish(AdvertisementStatus::refused(AdvertisementRefusal::localNetworkDenied));
    step.runReady();
    EXPECT_EQ(statuses(), (std::vector{K::localNetworkDenied, K::wifiOff}));
    // Another kind of refusal neither appears on the screen nor takes away the denial that was
    // shown before. Only a registration proves that the network may be used, and it clears the
    // status below.
    advertiser->publish(AdvertisementStatus::refused(AdvertisementRefusal::refusedBySystem));
    step.runReady();
    EXPECT_EQ(statuses(), (std::vector{K::localNetworkDenied, K::wifiOff}));
    advertiser->publish(AdvertisementStatus::registered("Display"));
    step.runReady();
    EXPECT_EQ(statuses(), std::vector{K::wifiOff});
}

TEST_F(RegistryWaitingScreen, TryingAgainWaitsTwentySecondsMore) {
    wait(MobileWaitingState::noComputerWait);
    // Asking again takes the status away at once and starts the full wait over.
    runToEnd(step, registry->findComputerAgain());
    EXPECT_EQ(statuses(), std::vector{K::wifiOff});
    wait(MobileWaitingState::noComputerWait);
    EXPECT_EQ(statuses(), (std::vector{K::wifiOff, K::noComputerFound}));
}

TEST_F(RegistrySteps, ThisDisplayHasNoWaitingScreen) {
    startAdvertising();
    clock->advance(MobileWaitingState::noComputerWait * 2);
    step.runReady();
    // Asked directly, a display of this kind still gets no waiting screen: the board is given no
    // statuses at all, not even an empty list.
    runToEnd(step, registry->findComputerAgain());
    EXPECT_FALSE(board->waitingStatuses().has_value());
}

} // namespace

} // namespace ov::display_session_registry_test
