// NetworkManager's profiles followed on a private D-Bus daemon: a profile made, changed or removed,
// and NetworkManager starting, are told; the same signals from anyone else on the bus are not; a
// bus that cannot be reached says so.

#include "platform/network/NetworkProfileWatch.h"

#include "platform/integration/PrivateBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

} // namespace
} // namespace ov::network_profile_watch_test
