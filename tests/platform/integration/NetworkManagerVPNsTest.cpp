// The VPN count against a private D-Bus daemon on which the test plays NetworkManager: three
// stored connections (a VPN, an Ethernet one, a WireGuard one) and two active ones.

#include "platform/integration/PrivateBus.h"
#include "platform/network/NetworkManagerVPNs.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <map>
#include <thread>

namespace ov::network_manager_vpns_test {
namespace {

/// NetworkManager as far as the count asks it, on its own thread.
class FakeNetworkManager {
public:
    // All objects are in place before the name is requested, and the thread starts last, because
    // from then on the connection belongs to it until the join. If connecting fails, no thread is
    // started and isUp() stays false.
    explicit FakeNetworkManager(const std::string& address) {
        bus_ = testing::connectTo(address);
        if (bus_ == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/NetworkManager/Settings",
                                 "org.freedesktop.NetworkManager.Settings", settingsTable, this);
        // One connectionTable serves all the stored profiles; getSettings() finds the right one by
        // the path of the call.
        for (const auto& [path, type] : stored()) {
            sd_bus_add_object_vtable(bus_, nullptr, path.c_str(), "org.freedesktop.NetworkManager.Settings.Connection",
                                     connectionTable, this);
        }
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                                 managerTable, this);
        for (const auto& [path, connection] : active()) {
            sd_bus_add_object_vtable(bus_, nullptr, path.c_str(), "org.freedesktop.NetworkManager.Connection.Active",
                                     activeTable, this);
        }
        sd_bus_request_name(bus_, "org.freedesktop.NetworkManager", 0);
        stop_ = eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    // Wakes the loop by making the eventfd readable, then waits for the thread before closing
    // anything it uses. A thread that is not joinable means the constructor returned early, and
    // there is no eventfd to close.
    ~FakeNetworkManager() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
            thread_.join();
            ::close(stop_);
        }
        sd_bus_flush_close_unref(bus_);
    }
    bool isUp() const { return bus_ != nullptr; }

private:
    // Handles everything that is pending, then sleeps until the bus or the eventfd has something,
    // at most 100 ms at a time. The stop is looked at only after the poll, so requests already
    // taken in are answered first.
    void run() {
        for (;;) {
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            pollfd waits[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0}, {stop_, POLLIN, 0}};
            ::poll(waits, 2, 100);
            if ((waits[1].revents & POLLIN) != 0) {
                return;
            }
        }
    }
    // Path to connection type. This one map decides which objects are registered, what
    // ListConnections returns and what GetSettings says, so a new entry appears in all three.
    static const std::map<std::string, std::string>& stored() {
        static const std::map<std::string, std::string> types{
            {"/org/freedesktop/NetworkManager/Settings/1", "vpn"},
            {"/org/freedesktop/NetworkManager/Settings/2", "802-3-ethernet"},
            {"/org/freedesktop/NetworkManager/Settings/3", "wireguard"}};
        return types;
    }
    // The two properties served for an active connection. The state is 32 bits wide and unsigned
    // because it is appended as "u".
    struct Active {
        const char* type;
        std::uint32_t state;
    };
    // The two entries differ in type and in state. The expected count of one connected VPN rests
    // on the state: both types count among the stored connections, but the WireGuard one, in state
    // 1, is not taken as up.
    static const std::map<std::string, Active>& active() {
        static const std::map<std::string, Active> connections{
            {"/org/freedesktop/NetworkManager/ActiveConnection/1", {"vpn", 2}},
            {"/org/freedesktop/NetworkManager/ActiveConnection/2", {"wireguard", 1}}};
        return connections;
    }
    // Builds and sends its reply itself, as a method handler must, and then drops its own
    // reference. The null bus makes sd_bus_send use the connection of the message.
    static int listConnections(sd_bus_message* message, void*, sd_bus_error*) {
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(message, &reply);
        sd_bus_message_open_container(reply, 'a', "o");
        for (const auto& [path, type] : stored()) {
            sd_bus_message_append(reply, "o", path.c_str());
        }
        sd_bus_message_close_container(reply);
        const int result = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }
    // at() cannot miss here, since the table is registered only for paths of stored(). The type
    // comes last in the second group, so a reader that looks only at the first group or the first
    // key does not find it.
    static int getSettings(sd_bus_message* message, void*, sd_bus_error*) {
        const auto& type = stored().at(sd_bus_message_get_path(message));
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(message, &reply);
        // Two groups, the connection's second, with a key before "type".
        sd_bus_message_append(reply, "a{sa{sv}}", 2, "ipv4", 1, "method", "s", "auto", "connection", 2, "id", "s",
                              "some name", "type", "s", type.c_str());
        const int result = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }
    // A property getter only fills the reply it is given; sd-bus sends it. It therefore ends by
    // closing the array, where listConnections() has to send and release.
    static int activeConnections(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                                 sd_bus_error*) {
        sd_bus_message_open_container(reply, 'a', "o");
        for (const auto& [path, connection] : active()) {
            sd_bus_message_append(reply, "o", path.c_str());
        }
        return sd_bus_message_close_container(reply);
    }
    // Like activeState(), it relies on being registered only for the paths of active(), as at()
    // throws for any other.
    static int activeType(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void*,
                          sd_bus_error*) {
        return sd_bus_message_append(reply, "s", active().at(path).type);
    }
    static int activeState(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void*,
                           sd_bus_error*) {
        return sd_bus_message_append(reply, "u", active().at(path).state);
    }
    static constexpr sd_bus_vtable settingsTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ListConnections", "", "ao", &FakeNetworkManager::listConnections, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable connectionTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetSettings", "", "a{sa{sv}}", &FakeNetworkManager::getSettings, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable managerTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("ActiveConnections", "ao", &FakeNetworkManager::activeConnections, 0, 0),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable activeTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Type", "s", &FakeNetworkManager::activeType, 0, 0),
        SD_BUS_PROPERTY("State", "u", &FakeNetworkManager::activeState, 0, 0),
        SD_BUS_VTABLE_END,
    };

    // Used by the constructor until the thread starts, by run() alone while it runs, and by the
    // destructor after the join.
    sd_bus* bus_ = nullptr;
    int stop_ = -1;
    std::thread thread_;
};

TEST(NetworkManagerVPNs, CountsConfiguredAndConnectedVPNs) {
    const auto daemon = testing::findDbusDaemon();
    if (!daemon) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    testing::PrivateBus bus(*daemon);
    ASSERT_FALSE(bus.address().empty());
    // No result is expected here, which is not the same as a result with both counts at zero.
    EXPECT_FALSE(NetworkManagerVPNs::current(bus.address())) << "nobody plays NetworkManager yet";
    FakeNetworkManager manager(bus.address());
    ASSERT_TRUE(manager.isUp());
    const auto counts = NetworkManagerVPNs::current(bus.address());
    ASSERT_TRUE(counts);
    // Of the three stored types, vpn and wireguard count and 802-3-ethernet does not, which gives
    // 2. Of the two active ones only the vpn, in state 2, counts, which gives 1.
    EXPECT_EQ(*counts, (VPNConfigurations{2, 1})) << "the VPN and the WireGuard connection; only the VPN is up";
    // The fake is still running at this point, so only the address can be the reason for the
    // missing result.
    EXPECT_FALSE(NetworkManagerVPNs::current("unix:path=/nonexistent/bus"));
}

} // namespace
} // namespace ov::network_manager_vpns_test
