// The registry driven step by step with a virtual clock, a fake listener and recording sessions.

#include "application/registry/support/RegistryFakes.h"
#include "application/registry/support/StepRunner.h"

#include "application/registry/DisplaySessionRegistry.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "ports/testing/FakeConnectionListener.h"
#include "ports/testing/FakeDisplayPeerConnection.h"
#include "ports/testing/FakePeerRecordStore.h"
#include "ports/testing/FakePowerService.h"
#include "ports/testing/FakeSettingsStore.h"
#include "wire/control/FeatureOffers.h"
#include "wire/control/WakeDatagrams.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using testing::runToEnd;

class RegistrySteps : public ::testing::Test {
protected:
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

        RegistryEnvironment environment;
        environment.clock = clock;
        environment.log = log;
        environment.power = power;
        environment.sleepControl = wakeReception;
        environment.brightness = brightness;
        environment.peers = std::make_shared<testing::FakePeerRecordStore>();
        environment.board = board;
        environment.build = BuildVersions{AppVersion{MarketingVersion(1, 2, 0), 42},
                                          *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1})};
        environment.offers.sound = true;
        environment.offers.opusSound = true;
        environment.offers.computerWake = true;
        environment.makeSession = sessions.maker();
        registry = DisplaySessionRegistry::make(step.executor(), std::move(services), std::move(environment));
    }

    void startAdvertising(bool withListener = true) {
        makeRegistry(withListener);
        runToEnd(step, registry->allowAdvertising());
    }

    /// A connection the listener accepts; everything the registry sends on it is kept in `sent`.
    std::shared_ptr<testing::FakeDisplayPeerConnection> arrive() {
        testing::FakePeerConnection::Facts facts;
        facts.interface = NetworkInterfaceID{"en0"};
        auto connection = std::make_shared<testing::FakeDisplayPeerConnection>(
            step.executor(), facts, testing::FakeDisplayPeerConnection::DisplayFacts{false, InterfaceMedium::wired, std::nullopt});
        auto* sentTo = &sent[connection.get()];
        connection->onSend([sentTo](const wire::ControlMessage& message) { sentTo->push_back(message); });
        listener->admit(connection);
        step.runReady();
        return connection;
    }

    static wire::ComputerGreeting greetingOf(const Uuid& installation) {
        wire::ComputerGreeting greeting;
        greeting.identity.installation = installation;
        greeting.identity.name = "Computer";
        greeting.identity.appVersion = "1.2";
        greeting.identity.protocolVersions = wire::ProtocolVersions::thisBuild();
        return greeting;
    }
    void deliver(testing::FakeDisplayPeerConnection& connection, wire::ControlMessage message) {
        connection.deliver(ReceivedControlMessage{wire::DecodedControlMessage{std::move(message), {}, {}}, clock->now()});
        step.runReady();
    }
    std::shared_ptr<testing::FakeDisplayPeerConnection> greeted(const Uuid& installation) {
        auto connection = arrive();
        deliver(*connection, greetingOf(installation));
        return connection;
    }
    static std::optional<ConnectionClosureCause> closedBy(ConnectionCloseReason reason) {
        return ConnectionClosureCause::closedByThisMac(reason);
    }
    std::size_t lines(std::string_view text) const {
        std::size_t count = 0;
        for (const auto& line : log->messages(LogCategory::displaySession)) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    std::size_t unrouted() { return runToEnd(step, registry->unroutedCount()); }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<testing::FakeSettingsStore> settings = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<testing::FakePowerService> power = std::make_shared<testing::FakePowerService>();
    std::shared_ptr<testing::RegistryFakeLinkInspector> links = std::make_shared<testing::RegistryFakeLinkInspector>();
    std::shared_ptr<testing::RegistryFakeSystemInformation> system = std::make_shared<testing::RegistryFakeSystemInformation>();
    std::shared_ptr<testing::RegistryFakeAdvertiser> advertiser = std::make_shared<testing::RegistryFakeAdvertiser>();
    std::shared_ptr<testing::FakeConnectionListener> listener = std::make_shared<testing::FakeConnectionListener>(*ListeningPort::fromNumber(5900));
    std::shared_ptr<testing::RegistryFakeWakeReception> wakeReception = std::make_shared<testing::RegistryFakeWakeReception>();
    std::shared_ptr<testing::FakePanelBrightness> brightness =
        std::make_shared<testing::FakePanelBrightness>(PanelBrightness(500'000));
    std::shared_ptr<testing::RecordingRegistryBoard> board = std::make_shared<testing::RecordingRegistryBoard>();
    testing::RecordingSessionMaker sessions;
    std::map<const void*, std::vector<wire::ControlMessage>> sent;
    std::shared_ptr<DisplaySessionRegistry> registry;
};

// MARK: - Start

TEST_F(RegistrySteps, StartingTwiceListensAndAdvertisesOnce) {
    makeRegistry();
    runToEnd(step, registry->start());
    runToEnd(step, registry->allowAdvertising());
    runToEnd(step, registry->allowAdvertising());
    EXPECT_EQ(listener->restarts(), 0);
    EXPECT_EQ(listener->securityChanges(), 1);
    EXPECT_EQ(advertiser->announcements().size(), 1U);
    EXPECT_EQ(board->port(), *ListeningPort::fromNumber(5900));
}

TEST_F(RegistrySteps, TheSettingsAppFollowsTheSystemVersion) {
    for (const auto& [major, style] : {std::pair{12L, SettingsAppStyle::systemPreferences},
                                       std::pair{13L, SettingsAppStyle::systemSettings}}) {
        system->information.systemVersion = SystemVersion{major, 0, 0};
        makeRegistry();
        runToEnd(step, registry->start());
        EXPECT_EQ(board->settingsApp(), style) << major;
    }
}

TEST_F(RegistrySteps, TheListenerSecurityComesFromTheSettingAndTheInstallation) {
    settings->plant(SettingsCatalog::encryptsConnections().address(), StoredSettingValue::flag(true));
    makeRegistry();
    runToEnd(step, registry->start());
    const auto security = runToEnd(step, registry->listenerSecurity());
    EXPECT_TRUE(security.requiresEncryption);
    EXPECT_FALSE(security.identitySeed);  // no vault given
    EXPECT_EQ(security.installationID, runToEnd(step, settings->installationID()));
}

TEST_F(RegistrySteps, OffTheConsoleAtStartNothingListens) {
    power->setConsoleState(ConsoleState{false, false, false, false});
    startAdvertising();
    EXPECT_FALSE(listener->listeningPort());
    EXPECT_TRUE(advertiser->announcements().empty());
}

// MARK: - Listening and reachability

TEST_F(RegistrySteps, AFixedPortInUseIsLoggedOnceAndRetriedEverySecond) {
    settings->plant(SettingsCatalog::listeningPort().address(),
                    *settingValueCoding::storedValue(ListeningPortChoice::fixed(*ListeningPort::fromNumber(6000))));
    listener->takePort(*ListeningPort::fromNumber(6000));
    startAdvertising();
    EXPECT_EQ(board->visibility(), DisplayVisibility::hidden(DisplayHiddenReason::listenerUnavailable));
    for (int second = 0; second < 3; ++second) {
        clock->advance(TimeSpan::seconds(1));
    }
    EXPECT_EQ(lines("the listener is down: portInUse(6000)"), 1U);
    EXPECT_EQ(advertiser->announcements().size(), 0U);
}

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
    EXPECT_EQ(lines("the advertisement was refused: localNetworkDenied"), 1U);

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
    EXPECT_TRUE(greeting->isProvisional());
    EXPECT_EQ(greeting->offeredFeatures, (std::vector<std::string>{"sound", "secureScreen", "opusSound", "computerWake"}));
    EXPECT_EQ(greeting->linkClass, wire::WireLinkClass::ethernet);
    EXPECT_EQ(lines("accepted over ethernet on en0 (wired)"), 1U);
    EXPECT_EQ(power->panelLightings(), 1);
    EXPECT_EQ(unrouted(), 1U);
}

TEST_F(RegistrySteps, ARegistryNotTakingComputersClosesNewConnectionsSilently) {
    startAdvertising();
    runToEnd(step, registry->holdForUpdate(true));
    const auto logged = log->entries().size();
    const auto connection = arrive();
    EXPECT_EQ(connection->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(sent[connection.get()].empty());
    EXPECT_EQ(log->entries().size(), logged);
}

TEST_F(RegistrySteps, AComputerThatNeverGreetsIsClosedAtTheDeadline) {
    startAdvertising();
    const auto connection = arrive();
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
    deliver(*connection, wire::WakeNotice{});
    deliver(*connection, greetingOf(installation));
    deliver(*connection, wire::WakeRequest{});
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
    greeting.identity.protocolVersions = {1, 3};
    deliver(*connection, greeting);
    EXPECT_EQ(connection->closureCause(), closedBy(ConnectionCloseReason::protocolViolation));
    EXPECT_TRUE(sessions.made().empty());
}

TEST_F(RegistrySteps, AnUnknownMessageKindIsLoggedOncePerConnection) {
    startAdvertising();
    const auto first = arrive();
    const auto second = arrive();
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
    const auto beyond = arrive();
    EXPECT_EQ(beyond->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_TRUE(sent[beyond.get()].empty());
    EXPECT_EQ(lines("connections already wait for a greeting or a session"), 1U);
    EXPECT_FALSE(waiting.front()->isClosed());

    // Room again once one of them ends.
    waiting.front()->endChannel(false, std::nullopt);
    step.runReady();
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
    EXPECT_EQ(sessions.made()[0]->adoptions(), 2U);
    EXPECT_EQ(runToEnd(step, registry->sessionCount()), 2U);
    EXPECT_EQ(unrouted(), 0U);
}

TEST_F(RegistrySteps, ARetiredSessionIsForgottenAndTheNextConnectionGetsANewOne) {
    startAdvertising();
    const auto installation = Uuid::random();
    greeted(installation);
    const auto first = sessions.made().front();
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

// MARK: - Quitting, holding and stepping away

TEST_F(RegistrySteps, QuittingWithoutSessionsSaysSoAtOnceAndOnlyOnce) {
    startAdvertising();
    const auto waiting = arrive();
    runToEnd(step, registry->prepareToQuit());
    runToEnd(step, registry->prepareToQuit());
    EXPECT_EQ(lines("said goodbye to 0 Computers before quitting"), 1U);
    EXPECT_EQ(waiting->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));
    EXPECT_FALSE(advertiser->isAdvertised());
    EXPECT_FALSE(listener->listeningPort());
    runToEnd(step, registry->advertise());
    EXPECT_FALSE(advertiser->isAdvertised());
}

TEST_F(RegistrySteps, QuittingWaitsForSlowGoodbyesNoLongerThanTheFarewellLimit) {
    sessions.quitDelay = TimeSpan::seconds(30);
    sessions.clock = clock;
    startAdvertising();
    greeted(Uuid::random());
    greeted(Uuid::random());

    bool finished = false;
    asio::co_spawn(step.executor(), registry->prepareToQuit(wire::WireGoodbyeReason::update),
                   [&](std::exception_ptr) { finished = true; });
    step.runReady();
    EXPECT_FALSE(finished);
    clock->advance(TimeSpan::milliseconds(999));
    EXPECT_FALSE(finished);
    clock->advance(TimeSpan::milliseconds(1));
    EXPECT_TRUE(finished);
    EXPECT_EQ(lines("said goodbye to 2 Computers before quitting"), 1U);
    for (const auto& session : sessions.made()) {
        EXPECT_EQ(session->quitReasons(), std::vector{wire::WireGoodbyeReason::update});
    }
    // The sessions' own farewells still end, after the registry has gone on.
    clock->advance(TimeSpan::seconds(30));
}

TEST_F(RegistrySteps, HoldingForAnUpdateLogsOnceAndReleasingAdvertisesAgain) {
    startAdvertising();
    runToEnd(step, registry->holdForUpdate(true));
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
    runToEnd(step, registry->stepAway(InstallationID(a)));
    EXPECT_EQ(aways(0), std::vector<bool>{});
    EXPECT_EQ(aways(1), std::vector<bool>{true});
    EXPECT_EQ(aways(2), std::vector<bool>{true});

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

TEST_F(RegistrySteps, SleepDuringASessionGoesSilentUntilTheScreensWake) {
    startAdvertising();
    greeted(Uuid::random());
    power->report(PowerEvent::systemWillSleep);
    step.runReady();
    EXPECT_EQ(lines("asleep during a session"), 1U);
    EXPECT_FALSE(advertiser->isAdvertised());
    const auto refused = arrive();
    EXPECT_EQ(refused->closureCause(), closedBy(ConnectionCloseReason::sessionEnded));

    power->report(PowerEvent::systemDidWake);
    step.runReady();
    EXPECT_EQ(lines("awake: visible to Computers again"), 1U);
    EXPECT_TRUE(advertiser->isAdvertised());
    EXPECT_FALSE(arrive()->isClosed());
}

// MARK: - Platform facts

TEST_F(RegistrySteps, WakeCallsAreHeardOnlyFromComputersWaitedForWhileSilent) {
    startAdvertising();
    const Uuid shown = Uuid::random();
    greeted(shown);
    const auto lit = power->panelLightings();
    const auto callFrom = [&](const Uuid& computer) {
        wakeReception->call(wire::WakeCall{computer}.datagram());
        step.runReady();
    };
    callFrom(shown);
    EXPECT_EQ(power->panelLightings(), lit);  // not silent: nobody is waited for

    power->report(PowerEvent::screensDidSleep);
    step.runReady();
    callFrom(Uuid::random());
    wakeReception->call({0x01, 0x02});
    step.runReady();
    EXPECT_EQ(power->panelLightings(), lit);
    for (int i = 0; i < 20; ++i) {
        callFrom(shown);
    }
    EXPECT_EQ(power->panelLightings(), lit + 1);
    EXPECT_EQ(log->messages(LogCategory::power),
              std::vector<std::string>{"a wake call from a Computer this Mac waits for: the screens wake"});
    clock->advance(WakeCallGate::interval);
    callFrom(shown);
    EXPECT_EQ(power->panelLightings(), lit + 2);
}

TEST_F(RegistrySteps, BrightnessChangesReachSessionsAndNewSessionsStartFromTheLastOne) {
    startAdvertising();
    EXPECT_EQ(lines("the panel's brightness can be changed"), 1U);
    greeted(Uuid::random());
    EXPECT_EQ(sessions.made().front()->seed().brightness, PanelBrightness(500'000));
    brightness->setBrightness(PanelBrightness(700'000));
    brightness->setBrightness(PanelBrightness(700'000));
    step.runReady();
    const auto seen = sessions.made().front()->seen();
    const auto told = std::ranges::count_if(seen, [](const auto& s) {
        return s.input && std::holds_alternative<RoutedSessionInput::BrightnessChanged>(s.input->value);
    });
    EXPECT_EQ(told, 1);
    greeted(Uuid::random());
    EXPECT_EQ(sessions.made().back()->seed().brightness, PanelBrightness(700'000));
}

// MARK: - Running settings

TEST_F(RegistrySteps, EncryptionRequiredAtRunTimeReachesTheListenerAndIsSaid) {
    startAdvertising();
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
    const auto feeder = verdicts.feeder();
    registry->followLinkLocal(std::move(verdicts));
    step.runReady();
    const auto before = advertiser->announcements().size();
    feeder.push(LinkLocalVerdict::missing({"en0"}, LinkLocalCause::ipv6Off({"Ethernet"})));
    step.runReady();
    ASSERT_EQ(advertiser->announcements().size(), before + 1);
    EXPECT_TRUE(advertiser->announcements().back().isIPv6Off);
    feeder.push(LinkLocalVerdict::missing({"en0"}, LinkLocalCause::ipv6Off({"Ethernet"})));
    step.runReady();
    EXPECT_EQ(advertiser->announcements().size(), before + 1);
    feeder.push(LinkLocalVerdict::missing({"en0"}, LinkLocalCause::cgaBroken()));
    step.runReady();
    ASSERT_EQ(advertiser->announcements().size(), before + 2);
    EXPECT_FALSE(advertiser->announcements().back().isIPv6Off);
}

} // namespace
// MARK: - Computer wake requests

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
    board->placeOnStage({{InstallationID(called), asleep, false, true},
                         {InstallationID(shownAsleep), asleep, true, true},
                         {InstallationID(unknown), asleep, true, true},
                         {InstallationID(refusing), asleep, true, false},
                         {InstallationID(awake), StagePhase::connected(), true, true}});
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
    EXPECT_EQ(wakeInputs(called), 2U);
}

} // namespace ov
