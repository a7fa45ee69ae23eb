// NetworkManager's profiles followed on a private D-Bus daemon: a profile made, changed or removed,
// and NetworkManager starting, are told; the same signals from anyone else on the bus are not; a
// bus that cannot be reached says so, and one that never answers holds up neither the watch's end
// nor its word. The link inspector reads the services again after a change.

#include "platform/network/NetworkProfileWatch.h"

#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/clock/UptimeClock.h"
#include "platform/integration/PrivateBus.h"
#include "platform/network/NetlinkLinkInspector.h"
#include "platform/network/NetworkConfigurationReader.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string_view>
#include <thread>
#include <tuple>

namespace ov::network_profile_watch_test {
namespace {

using namespace std::chrono_literals;

template <class Condition> bool eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// What a watch told.
struct Told {
    std::atomic<int> ready{-1}; // -1: not yet; then 0 or 1
    std::atomic<int> changes{0};
};

std::unique_ptr<NetworkProfileWatch> watch(const std::string& address, Told& told) {
    return std::make_unique<NetworkProfileWatch>(
        address, [&told](bool watches) { told.ready = watches ? 1 : 0; }, [&told] { ++told.changes; });
}

void emit(sd_bus* bus, const char* path, const char* interface, const char* member) {
    if (std::string_view(member) == "Updated") {
        sd_bus_emit_signal(bus, path, interface, member, "");
    } else {
        sd_bus_emit_signal(bus, path, interface, member, "o", "/org/freedesktop/NetworkManager/Settings/7");
    }
    sd_bus_flush(bus);
}

TEST(NetworkProfileWatch, ToldEveryProfileChangeOfNetworkManagerAndNoneOfAnyoneElse) {
    const auto daemon = testing::findDbusDaemon();
    if (!daemon) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    testing::PrivateBus bus(*daemon);
    ASSERT_FALSE(bus.address().empty());
    Told told;
    const auto subject = watch(bus.address(), told);
    ASSERT_TRUE(eventually([&] { return told.ready == 1; })) << "the watch did not subscribe";

    constexpr const char* settings = "/org/freedesktop/NetworkManager/Settings";
    constexpr const char* settingsInterface = "org.freedesktop.NetworkManager.Settings";
    constexpr const char* profile = "/org/freedesktop/NetworkManager/Settings/7";
    constexpr const char* profileInterface = "org.freedesktop.NetworkManager.Settings.Connection";
    sd_bus* impostor = testing::connectTo(bus.address());
    sd_bus* manager = testing::connectTo(bus.address());
    ASSERT_NE(impostor, nullptr);
    ASSERT_NE(manager, nullptr);

    // Before NetworkManager runs, nobody's profile signals count.
    emit(impostor, settings, settingsInterface, "NewConnection");
    ASSERT_GE(sd_bus_request_name(manager, "org.freedesktop.NetworkManager", 0), 0);
    EXPECT_TRUE(eventually([&] { return told.changes == 1; })) << "NetworkManager's start was not told";

    const std::tuple<const char*, const char*, const char*> changes[] = {
        {settings, settingsInterface, "NewConnection"},
        {profile, profileInterface, "Updated"},
        {settings, settingsInterface, "ConnectionRemoved"},
    };
    int expected = 1;
    for (const auto& [path, interface, member] : changes) {
        emit(impostor, path, interface, member);
        emit(manager, path, interface, member);
        ++expected;
        EXPECT_TRUE(eventually([&] { return told.changes == expected; })) << member;
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(told.changes, expected) << "a signal of another sender was told";

    sd_bus_flush_close_unref(impostor);
    sd_bus_flush_close_unref(manager);
}

TEST(NetworkProfileWatch, ABusThatCannotBeReachedIsToldOnce) {
    Told told;
    const auto subject = watch("unix:path=/nonexistent/orvane-no-bus", told);
    EXPECT_TRUE(eventually([&] { return told.ready == 0; }));
    EXPECT_EQ(told.changes, 0);
}

/// A bus as a hung daemon is: it takes connections and never reads or answers a byte.
class BusThatNeverAnswers {
public:
    explicit BusThatNeverAnswers(const std::filesystem::path& path) : path_(path) {
        socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        isUp_ = socket_ >= 0 && ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(socket_, 8) == 0;
    }
    ~BusThatNeverAnswers() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    BusThatNeverAnswers(const BusThatNeverAnswers&) = delete;
    BusThatNeverAnswers& operator=(const BusThatNeverAnswers&) = delete;

    bool isUp() const { return isUp_; }
    std::string address() const { return "unix:path=" + path_.string(); }

private:
    std::filesystem::path path_;
    int socket_ = -1;
    bool isUp_ = false;
};

// On a bus that never answers, the watch waits for no call: it ends as soon as it is dropped, and
// one left running says it does not watch, once, when its calls' deadline has passed.
TEST(NetworkProfileWatch, OnABusThatNeverAnswersTheWatchEndsAtOnceAndSaysItDoesNotWatch) {
    const testing::TemporaryFolder folder;
    const BusThatNeverAnswers bus(folder.path() / "bus");
    ASSERT_TRUE(bus.isUp());

    Told dropped;
    auto early = watch(bus.address(), dropped);
    std::this_thread::sleep_for(200ms);
    std::atomic<bool> ended{false};
    std::thread dropping([&] {
        early.reset();
        ended = true;
    });
    // Well before any call's own deadline could have ended a waiting call.
    const bool endedInTime = eventually([&] { return ended.load(); });
    dropping.join();
    EXPECT_TRUE(endedInTime) << "the watch waited for the bus before it ended";

    Told left;
    const auto running = watch(bus.address(), left);
    EXPECT_TRUE(eventually([&] { return left.ready == 0; })) << "the watch did not say it does not watch";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(left.ready, 0);
    EXPECT_EQ(left.changes, 0);
}

/// NetworkManager with no devices, on its own thread, which counts how often its devices were
/// asked for and changes a profile when told to.
class CountingNetworkManager {
public:
    explicit CountingNetworkManager(const std::string& address) : bus_(testing::connectTo(address)) {
        if (bus_ == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                                 table, this);
        sd_bus_request_name(bus_, "org.freedesktop.NetworkManager", 0);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] { serve(); });
    }
    ~CountingNetworkManager() {
        if (thread_.joinable()) {
            stopping_ = true;
            poke();
            thread_.join();
            ::close(wake_);
        }
        sd_bus_flush_close_unref(bus_);
    }
    CountingNetworkManager(const CountingNetworkManager&) = delete;
    CountingNetworkManager& operator=(const CountingNetworkManager&) = delete;

    bool isUp() const { return bus_ != nullptr; }
    int readings() const { return readings_.load(); }
    /// A profile is made, sent from the serving thread (sd-bus connections keep to one thread).
    void makeProfile() {
        makesProfile_ = true;
        poke();
    }

private:
    void poke() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }
    void serve() {
        while (!stopping_) {
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            if (makesProfile_.exchange(false)) {
                sd_bus_emit_signal(bus_, "/org/freedesktop/NetworkManager/Settings",
                                   "org.freedesktop.NetworkManager.Settings", "NewConnection", "o",
                                   "/org/freedesktop/NetworkManager/Settings/8");
                sd_bus_flush(bus_);
            }
            pollfd waits[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                               {wake_, POLLIN, 0}};
            ::poll(waits, 2, 100);
            std::uint64_t drained = 0;
            [[maybe_unused]] auto read = ::read(wake_, &drained, sizeof drained);
        }
    }
    static int getDevices(sd_bus_message* message, void* self, sd_bus_error*) {
        ++static_cast<CountingNetworkManager*>(self)->readings_;
        return sd_bus_reply_method_return(message, "ao", 0);
    }
    static constexpr sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetDevices", "", "ao", getDevices, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> makesProfile_{false};
    std::atomic<int> readings_{0};
    std::thread thread_;
};

TEST(NetworkProfileWatch, TheLinkInspectorReadsTheServicesAgainAfterAProfileChanges) {
    const auto daemon = testing::findDbusDaemon();
    if (!daemon) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    testing::PrivateBus bus(*daemon);
    ASSERT_FALSE(bus.address().empty());
    CountingNetworkManager manager(bus.address());
    ASSERT_TRUE(manager.isUp());
    IoRuntime runtime(1);
    runtime.start();
    auto log = std::make_shared<RecordingLogSink>();
    auto inspector = NetlinkLinkInspector::make(
        runtime.executor(), std::make_shared<UptimeClock>(), log,
        LinkInventoryReader("/sys", std::make_unique<const NetworkConfigurationReader>(log, bus.address())));
    asio::co_spawn(runtime.executor(), inspector->currentFacts(), asio::use_future).wait();
    ASSERT_TRUE(eventually([&] { return manager.readings() == 1; })) << "the first refresh did not ask";
    // The watch subscribes on its own thread: a profile made before it listens goes unheard, so
    // one is made until the inspector asks again.
    EXPECT_TRUE(eventually([&] {
        manager.makeProfile();
        std::this_thread::sleep_for(50ms);
        return manager.readings() >= 2;
    })) << "a profile change brought no refresh";
    EXPECT_FALSE(log->contains("Some link changes are not observed")) << "every observation is in place";
    inspector.reset();
    runtime.stop();
    runtime.join();
}

} // namespace
} // namespace ov::network_profile_watch_test
