// The registry with the real listener on a loopback address, driven by the test computer: admission
// with the provisional greeting, the greeting deadline, routing, refusal, holding and quitting; and
// admission while NetworkManager, asked for the link inventory, takes seconds to answer.

#include "application/registry/support/RegistryFakes.h"

#include "application/registry/DisplaySessionRegistry.h"
#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "platform/clock/UptimeClock.h"
#include "platform/integration/PrivateBus.h"
#include "platform/network/NetlinkLinkInspector.h"
#include "platform/network/NetworkConfigurationReader.h"
#include "ports/testing/FakePeerRecordStore.h"
#include "ports/testing/FakePowerService.h"
#include "ports/testing/FakeSettingsStore.h"
#include "transport/computer/TestComputer.h"
#include "transport/listener/TCPConnectionListener.h"
#include "wire/control/FeatureOffers.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <thread>

namespace ov::registry_loopback_test {
namespace {

using namespace std::chrono_literals;
using computer::TestComputerConnection;
using wire::ChannelKind;

// The test body runs on its own thread while the registry and the listener work on the runtime's
// threads. Registry coroutines are therefore entered through run(), and effects that follow from
// network traffic are awaited with eventually().
class RegistryLoopback : public ::testing::Test {
protected:
    void SetUp() override { runtime.start(); }

    void TearDown() override {
        // The recorded log is printed only for a failed test, before the shutdown below adds its
        // own lines.
        if (HasFailure()) {
            for (const auto& entry : log->entries()) {
                std::cerr << "log: [" << toToken(entry.category) << "] " << entry.message << "\n";
            }
        }
        // Shutdown goes from the registry outwards: run() needs a working runtime, so the registry
        // quits and the listener stops before the runtime does. The null checks cover tests that
        // reset the registry themselves and a test skipped before startRegistry().
        if (registry) {
            run(registry->prepareToQuit());
        }
        registry.reset();
        inspector.reset();
        if (listener) {
            run(listener->stop());
        }
        listener.reset();
        runtime.stop();
        runtime.join();
    }

    /// The registry, started and allowed to advertise, with the real listener on 127.0.0.1.
    void startRegistry(bool requiresEncryption = false) {
        // The setting is in the store before the registry exists, so there is no moment at which
        // the registry could read the old value.
        if (requiresEncryption) {
            settings->plant(SettingsCatalog::encryptsConnections().address(), StoredSettingValue::flag(true));
        }
        TCPConnectionListener::Options options;
        options.bindAddress = asio::ip::make_address("127.0.0.1");
        listener = TCPConnectionListener::make(runtime.executor(), clock, log, std::move(options));

        DisplayReachabilityServices services;
        // The listener is shared with the fixture, which needs it again in TearDown to stop it.
        services.local = LocalAdmission{listener, advertiser};
        // Read once here, so a test that brings its own inspector assigns it before calling
        // startRegistry().
        services.linkInspector = inspector ? inspector : links;
        services.settings = settings;
        services.systemInformation = std::make_shared<testing::RegistryFakeSystemInformation>();

        RegistryEnvironment environment;
        environment.clock = clock;
        environment.log = log;
        environment.power = power;
        environment.peers = std::make_shared<testing::FakePeerRecordStore>();
        environment.board = board;
        environment.build = BuildVersions{AppVersion{MarketingVersion(1, 2, 0), 42},
                                          *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1})};
        // These two show up as "sound" and "pictureInPicture" among the features the display's
        // greeting offers.
        environment.offers.sound = true;
        environment.offers.pictureInPicture = true;
        environment.makeSession = sessions.maker();

        registry = DisplaySessionRegistry::make(runtime.executor(), std::move(services), std::move(environment));
        run(registry->allowAdvertising());
        const auto listening = run(registry->listeningPort());
        // ASSERT_TRUE compiles only in a function returning void, so the port is handed on through
        // a member instead of a return value.
        ASSERT_TRUE(listening);
        port = static_cast<std::uint16_t>(listening->number());
    }

    template <class T>
    T run(asio::awaitable<T> awaitable) {
        // Starts the coroutine on the runtime and blocks the calling thread until it ends. An
        // exception thrown inside it comes out of get(). Calling this from a runtime thread would
        // block a thread the coroutine may need.
        auto future = asio::co_spawn(runtime.executor(), std::move(awaitable), asio::use_future);
        if (future.wait_for(20s) != std::future_status::ready) {
            throw std::runtime_error("timed out");
        }
        return future.get();
    }

    template <class Condition>
    static bool eventually(Condition condition, std::chrono::seconds limit = 10s) {
        // The condition is checked before the clock, so one that already holds returns at once,
        // and one that came true during the last pause still counts. It runs on the test's thread
        // and may itself call run().
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    std::unique_ptr<TestComputerConnection> connect() {
        return std::make_unique<TestComputerConnection>("127.0.0.1", port, 10'000ms);
    }

    /// A computer's greeting naming `installation`.
    static wire::ControlMessage computerGreeting(const Uuid& installation) {
        wire::ComputerGreeting greeting;
        greeting.identity.installation = installation;
        greeting.identity.name = "Test Computer";
        greeting.identity.appVersion = "1.2";
        greeting.identity.build = 42;
        greeting.identity.protocolVersions = wire::ProtocolVersions::thisBuild();
        greeting.linkClass = wire::WireLinkClass::ethernet;
        greeting.offeredFeatures = {std::string(wire::FeatureOffers::sound)};
        return greeting;
    }

    /// Opens a plain control connection and reads the display's first message.
    wire::DisplayGreeting openAndReadGreeting(TestComputerConnection& computer) {
        computer.openPlain(wire::SessionToken::random(), ChannelKind::control());
        const auto first = computer.receiveControl();
        // The pointer is null when the message is of another type. It points into `first`, a
        // local, so the greeting is returned as a copy.
        const auto* greeting = first.message.as<wire::DisplayGreeting>();
        if (!greeting) {
            throw std::runtime_error("the display's first message is not its greeting");
        }
        return *greeting;
    }

    /// Whether the display ends a new connection without greeting it (its answer to the preamble
    /// may or may not arrive before the end).
    static bool endsWithoutGreeting(TestComputerConnection& computer) {
        // Both calls stand in the try because the end may show in either: while the preamble is
        // answered or while the first message is awaited. Receiving any control message gives
        // false.
        try {
            computer.openPlain(wire::SessionToken::random(), ChannelKind::control());
            (void)computer.receiveControl();
            return false;
        } catch (const TestComputerConnection::Failure&) {
            return true;
        }
    }

    std::size_t sessionCount() { return run(registry->sessionCount()); }
    // Counts the log messages of the displaySession category that contain the text anywhere; lines
    // of other categories are not seen.
    std::size_t lines(std::string_view text) {
        std::size_t count = 0;
        for (const auto& line : log->messages(LogCategory::displaySession)) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    // Declared first and so destroyed last, after the members that were given its executor.
    IoRuntime runtime{2};
    std::shared_ptr<UptimeClock> clock = std::make_shared<UptimeClock>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<testing::FakeSettingsStore> settings = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<testing::FakePowerService> power = std::make_shared<testing::FakePowerService>();
    std::shared_ptr<testing::RegistryFakeLinkInspector> links = std::make_shared<testing::RegistryFakeLinkInspector>();
    /// The link inspector the registry asks, when a test gives one; otherwise `links`.
    std::shared_ptr<LinkInspector> inspector;
    std::shared_ptr<testing::RegistryFakeAdvertiser> advertiser = std::make_shared<testing::RegistryFakeAdvertiser>();
    std::shared_ptr<testing::RecordingRegistryBoard> board = std::make_shared<testing::RecordingRegistryBoard>();
    // The maker handed to the registry points back to this object, so it is declared before the
    // registry and outlives it.
    testing::RecordingSessionMaker sessions;
    std::shared_ptr<TCPConnectionListener> listener;
    std::shared_ptr<DisplaySessionRegistry> registry;
    std::uint16_t port = 0;
};

TEST_F(RegistryLoopback, AComputerGetsTheProvisionalGreetingAndItsGreetedConnectionReachesASession) {
    startRegistry();
    // Exactly one announcement, carrying the port the listener really got; the name comes from
    // RegistryFakeSystemInformation.
    ASSERT_EQ(advertiser->announcements().size(), 1U);
    EXPECT_EQ(advertiser->announcements().front().port.number(), port);
    EXPECT_EQ(advertiser->announcements().front().name, "Test Display");

    auto computer = connect();
    const auto greeting = openAndReadGreeting(*computer);
    // Before the computer has said who it is, the greeting leaves out the panel and the formats.
    EXPECT_TRUE(greeting.isProvisional());
    EXPECT_FALSE(greeting.panel);
    EXPECT_FALSE(greeting.formats);
    EXPECT_EQ(greeting.identity.name, "Test Display");
    // The link class follows from the default kind of RegistryFakeLinkInspector, not from the
    // loopback interface.
    EXPECT_EQ(greeting.linkClass, wire::WireLinkClass::ethernet);
    EXPECT_EQ(greeting.offeredFeatures, (std::vector<std::string>{"sound", "pictureInPicture", "secureScreen"}));
    // The registry logs the admission just after it sends the greeting, on its own strand.
    EXPECT_TRUE(eventually([&] { return lines("accepted over ethernet on ") == 1U; }));

    const auto installation = Uuid::random();
    computer->sendControl(computerGreeting(installation));
    // A session appears in made() before its connection is bound to it, so the test waits for both
    // steps before looking at the session.
    ASSERT_TRUE(eventually([&] { return sessions.made().size() == 1 && sessions.made().front()->adoptions() == 1; }));
    const auto session = sessions.made().front();
    EXPECT_EQ(session->seed().computer, InstallationID(installation));
    EXPECT_TRUE(session->isStarted());
    EXPECT_EQ(run(registry->unroutedCount()), 0U);

    // Later messages follow the adoption into the session's mailbox.
    computer->sendControl(wire::ControlMessage(wire::WakeNotice{}));
    // The first entry is the adoption, the second the wake notice, so the message is looked for at
    // the back.
    ASSERT_TRUE(eventually([&] { return session->seen().size() == 2; }));
    const auto seen = session->seen();
    const auto* message = std::get_if<RoutedSessionInput::Message>(&seen.back().input->value);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->message, wire::ControlMessage(wire::WakeNotice{}));
}

TEST_F(RegistryLoopback, TwoConnectionsOfOneInstallationReachOneSession) {
    startRegistry();
    const auto installation = Uuid::random();
    auto first = connect();
    openAndReadGreeting(*first);
    first->sendControl(computerGreeting(installation));
    ASSERT_TRUE(eventually([&] { return sessions.made().size() == 1 && sessions.made().front()->adoptions() == 1; }));

    auto second = connect();
    openAndReadGreeting(*second);
    second->sendControl(computerGreeting(installation));
    // Waiting for the second adoption first makes the counts below meaningful: by then the second
    // connection has been routed, and no further session was made for it.
    ASSERT_TRUE(eventually([&] { return sessions.made().front()->adoptions() == 2; }));
    EXPECT_EQ(sessions.made().size(), 1U);
    EXPECT_EQ(sessionCount(), 1U);

    // Another installation gets a session of its own.
    auto other = connect();
    openAndReadGreeting(*other);
    other->sendControl(computerGreeting(Uuid::random()));
    ASSERT_TRUE(eventually([&] { return sessions.made().size() == 2; }));
    EXPECT_EQ(sessionCount(), 2U);
}

TEST_F(RegistryLoopback, AComputerThatNeverGreetsIsClosedAfterTheGreetingDeadlineWithOneLine) {
    startRegistry();
    auto silent = std::make_unique<TestComputerConnection>("127.0.0.1", port, 20'000ms);
    // Taken before the connection is opened, so the measured time covers the whole of the
    // display's wait.
    const auto before = std::chrono::steady_clock::now();
    openAndReadGreeting(*silent);
    EXPECT_TRUE(silent->waitForEnd());
    const auto waited = std::chrono::steady_clock::now() - before;
    // Not a timing check: only that the close came from the deadline and not from something sooner.
    EXPECT_GE(waited, 4500ms);
    // The computer can see the end before the registry's strand has written its line or dropped
    // the connection from its count, so both are polled.
    ASSERT_TRUE(eventually([&] { return lines("closed: no greeting in time") == 1; }));
    EXPECT_TRUE(eventually([&] { return run(registry->unroutedCount()) == 0; }));
    EXPECT_TRUE(sessions.made().empty());
}

TEST_F(RegistryLoopback, WhileEncryptionIsRequiredAPlainComputerIsRefusedAndReachesNoSession) {
    startRegistry(true);
    // Confirms that the planted setting reached the listener before a computer tries it.
    const auto security = run(registry->listenerSecurity());
    EXPECT_TRUE(security.requiresEncryption);

    auto computer = connect();
    // The refusal is part of the answer to the preamble, so it arrives before any control message
    // and no greeting is read here.
    const auto answer = computer->openPlain(wire::SessionToken::random(), ChannelKind::control());
    ASSERT_TRUE(answer.security);
    EXPECT_TRUE(std::holds_alternative<wire::PreambleSecurity::EncryptionRequired>(answer.security->value));
    EXPECT_TRUE(computer->waitForEnd());
    EXPECT_EQ(lines("accepted over"), 0U);
    EXPECT_TRUE(sessions.made().empty());
}

TEST_F(RegistryLoopback, AHeldUpdateRefusesComputersAndWithdrawsTheAdvertisement) {
    startRegistry();
    ASSERT_TRUE(advertiser->isAdvertised());
    // run() returns once the hold is complete, so the advertisement can be checked without
    // polling.
    run(registry->holdForUpdate(true));
    EXPECT_FALSE(advertiser->isAdvertised());
    EXPECT_EQ(advertiser->withdrawals(), 1);

    auto computer = connect();
    EXPECT_TRUE(endsWithoutGreeting(*computer));
    EXPECT_EQ(lines("accepted over"), 0U);
    EXPECT_TRUE(sessions.made().empty());

    // After the hold the display is advertised again, and the later computer still connects to the
    // port noted at the start.
    run(registry->holdForUpdate(false));
    EXPECT_TRUE(advertiser->isAdvertised());
    auto later = connect();
    EXPECT_TRUE(openAndReadGreeting(*later).isProvisional());
}

TEST_F(RegistryLoopback, QuittingSaysGoodbyeWithItsCauseToEveryComputer) {
    startRegistry();
    std::vector<std::unique_ptr<TestComputerConnection>> computers;
    for (int i = 0; i < 3; ++i) {
        computers.push_back(connect());
        openAndReadGreeting(*computers.back());
        computers.back()->sendControl(computerGreeting(Uuid::random()));
    }
    ASSERT_TRUE(eventually([&] { return sessions.made().size() == 3; }));
    // RecordingRoutedSession says goodbye on bound connections only. A session that is made but
    // has not adopted its connection yet would leave that computer without a notice, so all three
    // adoptions are awaited.
    ASSERT_TRUE(eventually([&] {
        return std::ranges::all_of(sessions.made(), [](const auto& session) { return session->adoptions() == 1; });
    }));

    run(registry->prepareToQuit(wire::WireGoodbyeReason::signingOut));
    for (auto& computer : computers) {
        // The display's greeting was already read when the connection was opened, so the goodbye
        // must be the very next control message.
        const auto goodbye = computer->receiveControl();
        const auto* notice = goodbye.message.as<wire::GoodbyeNotice>();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->reason, wire::WireGoodbyeReason::signingOut);
        EXPECT_TRUE(computer->waitForEnd());
    }
    EXPECT_EQ(lines("said goodbye to 3 computers before quitting"), 1U);
    EXPECT_FALSE(advertiser->isAdvertised());
    // With the registry gone, TearDown does not ask it to quit a second time.
    registry.reset();
}

TEST_F(RegistryLoopback, QuittingWithSlowSessionsReturnsAfterTheFarewellLimit) {
    // Both are set before any session exists, because the maker copies them into a session when it
    // makes it. The delay takes effect only if a clock is set as well.
    sessions.quitDelay = TimeSpan::seconds(30);
    sessions.clock = clock;
    startRegistry();
    std::vector<std::unique_ptr<TestComputerConnection>> computers;
    for (int i = 0; i < 4; ++i) {
        computers.push_back(connect());
        openAndReadGreeting(*computers.back());
        computers.back()->sendControl(computerGreeting(Uuid::random()));
    }
    ASSERT_TRUE(eventually([&] { return sessions.made().size() == 4; }));

    const auto before = std::chrono::steady_clock::now();
    run(registry->prepareToQuit());
    const auto waited = std::chrono::steady_clock::now() - before;
    // The sessions would take 30 s; the registry stops waiting at the 1 s limit.
    EXPECT_LT(waited, 10s);
    // The lower bound shows that the registry did give the sessions their time instead of leaving
    // at once.
    EXPECT_GE(waited, 900ms);
    EXPECT_EQ(lines("said goodbye to 4 computers before quitting"), 1U);
    for (const auto& session : sessions.made()) {
        // Each session notes the reason before it starts its delay, so the list is filled although
        // the 30 s are far from over. One entry means it was asked to quit once.
        EXPECT_EQ(session->quitReasons(), std::vector{wire::WireGoodbyeReason::quit});
    }
    registry.reset();
}

/// NetworkManager as slow as one that is busy: each answer takes 0.9 s, within the services reader's
/// limit for one call, so that one reading of the services (the devices, then each device's
/// properties) lasts its whole 3 s deadline. It runs on its own thread and counts the questions.
class SlowNetworkManager {
public:
    // One question for the devices and one for each of the three devices make 4 x 0.9 = 3.6 s,
    // more than the 3 s deadline, while a single answer stays well below it.
    static constexpr auto answerTime = 900ms;

    explicit SlowNetworkManager(const std::string& address) {
        // Without a bus nothing is registered and no thread starts. isUp() then tells the test,
        // and the destructor has no thread to stop.
        bus_ = ov::testing::connectTo(address);
        if (bus_ == nullptr) {
            return;
        }
        // The objects are registered before the name is requested, so whoever finds the name also
        // finds them. `this` is the user data that the callbacks get back.
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                                 managerTable, this);
        for (const char* device : devices) {
            sd_bus_add_object_vtable(bus_, nullptr, device, "org.freedesktop.NetworkManager.Device", deviceTable, this);
        }
        sd_bus_request_name(bus_, "org.freedesktop.NetworkManager", 0);
        // Created before the thread, which polls it from its first turn on.
        stop_ = eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { serve(); });
    }
    ~SlowNetworkManager() {
        // The thread is woken through the eventfd and joined before the bus is closed, since a bus
        // connection must not be used from two threads at once. A join can last as long as the
        // answers still being given.
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
            thread_.join();
            ::close(stop_);
        }
        sd_bus_flush_close_unref(bus_);
    }
    // The registered objects and the thread hold this object's address, so it cannot be copied.
    SlowNetworkManager(const SlowNetworkManager&) = delete;
    SlowNetworkManager& operator=(const SlowNetworkManager&) = delete;

    bool isUp() const { return bus_ != nullptr; }
    /// How many times the devices were asked for: once a reading of the services began.
    int readings() const { return readings_.load(); }

private:
    static constexpr const char* devices[] = {"/org/freedesktop/NetworkManager/Devices/1",
                                              "/org/freedesktop/NetworkManager/Devices/2",
                                              "/org/freedesktop/NetworkManager/Devices/3"};

    void serve() {
        for (;;) {
            // Works off what is already queued before polling: messages the library has read in no
            // longer make the descriptor readable, and poll would sleep over them.
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            // The events to wait for change with the state of the connection, for example when
            // output is pending, so they are asked for on each turn.
            pollfd waits[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                               {stop_, POLLIN, 0}};
            ::poll(waits, 2, 100);
            // The stop signal is looked at only between rounds of processing, so an answer that
            // has begun is finished first.
            if ((waits[1].revents & POLLIN) != 0) {
                return;
            }
        }
    }
    static int getDevices(sd_bus_message* message, void* self, sd_bus_error*) {
        // Counted before the pause, so a test that sees the number rise knows that a reading has
        // just begun and its first answer is still to come.
        ++static_cast<SlowNetworkManager*>(self)->readings_;
        // Sleeping on the one thread that serves the bus makes later questions queue behind this
        // one, so the delays add up.
        std::this_thread::sleep_for(answerTime);
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(message, &reply);
        // Opens the array of object paths that the method's "ao" signature promises; the loop
        // fills in one path per device.
        sd_bus_message_open_container(reply, 'a', "o");
        for (const char* device : devices) {
            sd_bus_message_append(reply, "o", device);
        }
        sd_bus_message_close_container(reply);
        // With no bus named, the reply goes out on the bus its message belongs to. Sending does
        // not take over the caller's reference, so it is released afterwards.
        const int result = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }
    // Called when a device's Interface property is read. The library has prepared the reply, and
    // only the value is appended; each of the devices gives the same name.
    static int interfaceName(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                             sd_bus_error*) {
        std::this_thread::sleep_for(answerTime);
        return sd_bus_message_append(reply, "s", "eth9");
    }

    // The library keeps using the tables after registration, so they are static and outlast the
    // bus connection.
    static constexpr sd_bus_vtable managerTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetDevices", "", "ao", getDevices, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable deviceTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Interface", "s", interfaceName, 0, 0),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    int stop_ = -1;
    std::thread thread_;
    // Raised on the serving thread and read on the test's thread, hence atomic.
    std::atomic<int> readings_{0};
};

// Admission asks the link inspector which link a connection came over, and the inspector's
// inventory holds NetworkManager's services. A NetworkManager that takes seconds must hold up no
// greeting: while the inspector reads the links every second (as while a cable is looked for),
// each reading asking NetworkManager, computers are greeted meanwhile. On a loopback connection a
// greeting takes milliseconds; it is held against a reading's 3 s, with a margin a busy machine
// keeps (a third of it), never against a tight wall clock.
TEST_F(RegistryLoopback, ComputersAreGreetedWhileNetworkManagerTakesSecondsToAnswer) {
    const auto daemon = ov::testing::findDbusDaemon();
    if (!daemon) {
        // Skipping leaves the test before startRegistry(), so TearDown finds neither a registry
        // nor a listener.
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    // Declared before the manager and therefore destroyed after it, so the manager closes its
    // connection while the bus still exists.
    ov::testing::PrivateBus bus(*daemon);
    ASSERT_FALSE(bus.address().empty());
    SlowNetworkManager manager(bus.address());
    ASSERT_TRUE(manager.isUp());
    // The reader is given the private bus's address, so it asks the slow manager and not a
    // NetworkManager of the machine running the test. The links themselves are read from the real
    // /sys.
    auto netlink = NetlinkLinkInspector::make(
        runtime.executor(), clock, log,
        LinkInventoryReader("/sys", std::make_unique<const NetworkConfigurationReader>(log, bus.address())));
    inspector = netlink;
    startRegistry();
    run(netlink->setFrequentPortPolling(true));

    std::vector<std::unique_ptr<TestComputerConnection>> computers;
    for (int i = 0; i < 3; ++i) {
        // Each round waits for the count to rise, so the computer connects just after a reading
        // began, with most of that reading's time still ahead. A greeting that waited for the
        // reading would take about 3 s.
        const int asked = manager.readings();
        ASSERT_TRUE(eventually([&] { return manager.readings() > asked; })) << "NetworkManager was not asked again";
        const auto connected = std::chrono::steady_clock::now();
        computers.push_back(connect());
        EXPECT_TRUE(openAndReadGreeting(*computers.back()).isProvisional());
        const auto took = std::chrono::steady_clock::now() - connected;
        std::cout << "greeted in " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                  << " ms while NetworkManager was read\n";
        // A third of the 3 s deadline is 1 s.
        EXPECT_LT(took, NetworkConfigurationReader::deadline / 3) << "the greeting waited for NetworkManager";
    }
    // The frequent readings are switched off while the manager and its bus, both locals of this
    // test, still exist.
    run(netlink->setFrequentPortPolling(false));
}

} // namespace
} // namespace ov::registry_loopback_test
