// The network services against a private D-Bus daemon on which the test plays NetworkManager:
// five devices (one managed with an active profile, one whose only profile waits to be asked, one
// left unmanaged, one without an interface name, one whose profile cannot be read) and a sixth whose
// properties are of the wrong types.

#include "platform/network/NetworkConfigurationReader.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/integration/PrivateBus.h"

#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>

namespace ov::network_configuration_reader_integration_test {
namespace {

// A fixed table of devices is served over a private bus by FakeNetworkManager, and one test
// compares it with what NetworkConfigurationReader makes of it. The handlers look up their answers
// in that table by object path, so the expected rows at the end follow from it. The test reads
// once while nobody owns NetworkManager's name, then builds the fake and reads again through the
// same reader. The fake's constructor makes all its own bus calls before it starts the thread,
// since from then until the join only that thread uses the connection.
struct Device {
    const char* interface;
    bool managed;
    bool autoconnect;
    // The object path of the active profile. A D-Bus object path cannot be empty, so "/" stands
    // for none.
    const char* active;
    // Served as AvailableConnections, in this order. A path listed here need not have an object
    // behind it: enx1 lists Settings/9, which is never registered.
    std::vector<std::string> profiles;
};

// Built once and never changed, so the serving thread can read it without a lock. It iterates in
// path order, which puts thunderbolt0 before eth0 in the GetDevices answer.
const std::map<std::string, Device>& devices() {
    static const std::map<std::string, Device> all{
        {"/org/freedesktop/NetworkManager/Devices/1",
         {"thunderbolt0", true, true, "/", {"/org/freedesktop/NetworkManager/Settings/2"}}},
        {"/org/freedesktop/NetworkManager/Devices/2",
         {"eth0",
          true,
          true,
          "/org/freedesktop/NetworkManager/ActiveConnection/1",
          {"/org/freedesktop/NetworkManager/Settings/1", "/org/freedesktop/NetworkManager/Settings/2"}}},
        {"/org/freedesktop/NetworkManager/Devices/3", {"veth0", false, true, "/", {}}},
        {"/org/freedesktop/NetworkManager/Devices/4", {"", true, true, "/", {}}},
        {"/org/freedesktop/NetworkManager/Devices/5",
         {"enx1", true, true, "/", {"/org/freedesktop/NetworkManager/Settings/9"}}},
    };
    return all;
}
// Kept out of devices() because its answers fit no Device. getDevices() therefore adds it by hand,
// and its handlers must not call of(), which would throw for this path.
constexpr const char* oddDevice = "/org/freedesktop/NetworkManager/Devices/6";

/// NetworkManager as far as the services ask it, on its own thread.
class FakeNetworkManager {
public:
    // The objects are registered before the name is requested, so whoever finds NetworkManager on
    // the bus can find its objects too. Without a connection it returns early, with neither thread
    // nor eventfd, a state that the destructor and isUp() allow for.
    explicit FakeNetworkManager(const std::string& address) {
        bus_ = testing::connectTo(address);
        if (bus_ == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                                 managerTable, this);
        for (const auto& [path, device] : devices()) {
            sd_bus_add_object_vtable(bus_, nullptr, path.c_str(), "org.freedesktop.NetworkManager.Device", deviceTable,
                                     this);
        }
        sd_bus_add_object_vtable(bus_, nullptr, oddDevice, "org.freedesktop.NetworkManager.Device", oddTable, this);
        // Settings/9 is left out on purpose of the table: a GetSettings call to it ends in an
        // error, which is what makes the profile of enx1 unreadable.
        for (const char* path :
             {"/org/freedesktop/NetworkManager/Settings/1", "/org/freedesktop/NetworkManager/Settings/2"}) {
            sd_bus_add_object_vtable(bus_, nullptr, path, "org.freedesktop.NetworkManager.Settings.Connection",
                                     connectionTable, this);
        }
        sd_bus_request_name(bus_, "org.freedesktop.NetworkManager", 0);
        // The counter starts at zero, so poll does not see it as readable until the destructor
        // writes to it.
        stop_ = eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    // The thread must have ended before its eventfd is closed and its connection released, as
    // run() uses both. If it was never started, bus_ is null, which sd_bus_flush_close_unref
    // accepts.
    ~FakeNetworkManager() {
        if (thread_.joinable()) {
            // An eventfd takes a 64-bit integer and adds it to its counter; a narrower type would
            // make the write fail.
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
            thread_.join();
            ::close(stop_);
        }
        sd_bus_flush_close_unref(bus_);
    }
    bool isUp() const { return bus_ != nullptr; }

private:
    void run() {
        for (;;) {
            // One call handles at most one message, and 0 means nothing is left to do. The queue
            // is emptied before the poll, because messages sd-bus has already read into its own
            // buffers no longer make the descriptor readable.
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            pollfd waits[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                               {stop_, POLLIN, 0}};
            ::poll(waits, 2, 100);
            if ((waits[1].revents & POLLIN) != 0) {
                return;
            }
        }
    }
    // Answers with six paths, the five of the map and then the odd one. With a null bus,
    // sd_bus_send uses the connection the message belongs to. The reply is owned here, so it is
    // released after sending.
    static int getDevices(sd_bus_message* message, void*, sd_bus_error*) {
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(message, &reply);
        sd_bus_message_open_container(reply, 'a', "o");
        for (const auto& [path, device] : devices()) {
            sd_bus_message_append(reply, "o", path.c_str());
        }
        sd_bus_message_append(reply, "o", oddDevice);
        sd_bus_message_close_container(reply);
        const int result = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }
    // Both profiles share one table, so the path the call was sent to tells them apart. In the
    // append each array is preceded by its count: profile 2 has 2 groups, ipv6 with 1 key and
    // connection with 2.
    static int getSettings(sd_bus_message* message, void*, sd_bus_error*) {
        const bool waits = std::string_view(sd_bus_message_get_path(message)).ends_with("/2");
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(message, &reply);
        // Profile 1 says nothing of autoconnect, which then holds; profile 2 turns it off, after
        // another group and another key.
        if (waits) {
            sd_bus_message_append(reply, "a{sa{sv}}", 2, "ipv6", 1, "method", "s", "link-local", "connection", 2, "id",
                                  "s", "Thunderbolt", "autoconnect", "b", 0);
        } else {
            sd_bus_message_append(reply, "a{sa{sv}}", 1, "connection", 1, "id", "s", "Wired");
        }
        const int result = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }
    // Throws for a path outside the table, so only handlers in deviceTable may use it, as that
    // table is registered for the paths of devices() alone.
    static const Device& of(const char* path) { return devices().at(path); }
    static int interface(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void*,
                         sd_bus_error*) {
        return sd_bus_message_append(reply, "s", of(path).interface);
    }
    // sd-bus reads a "b" argument as an int, hence the 1 or 0 here and in autoconnect().
    static int managed(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void*,
                       sd_bus_error*) {
        return sd_bus_message_append(reply, "b", of(path).managed ? 1 : 0);
    }
    static int autoconnect(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void*,
                           sd_bus_error*) {
        return sd_bus_message_append(reply, "b", of(path).autoconnect ? 1 : 0);
    }
    static int active(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void*,
                      sd_bus_error*) {
        return sd_bus_message_append(reply, "o", of(path).active);
    }
    // sd-bus hands in the reply and sends it itself, so unlike in getDevices() nothing is sent or
    // released here. A device without profiles, such as veth0, gives an empty array.
    static int available(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void*,
                         sd_bus_error*) {
        sd_bus_message_open_container(reply, 'a', "o");
        for (const auto& profile : of(path).profiles) {
            sd_bus_message_append(reply, "o", profile.c_str());
        }
        return sd_bus_message_close_container(reply);
    }
    // The same for all five devices, so the state cannot be what tells their rows apart.
    static int state(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "u", 100u);
    }
    static int number(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "u", 7u);
    }
    static int text(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "s", "yes");
    }
    static constexpr sd_bus_vtable managerTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetDevices", "", "ao", &FakeNetworkManager::getDevices, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable deviceTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("State", "u", &FakeNetworkManager::state, 0, 0),
        SD_BUS_PROPERTY("Interface", "s", &FakeNetworkManager::interface, 0, 0),
        SD_BUS_PROPERTY("Managed", "b", &FakeNetworkManager::managed, 0, 0),
        SD_BUS_PROPERTY("Autoconnect", "b", &FakeNetworkManager::autoconnect, 0, 0),
        SD_BUS_PROPERTY("ActiveConnection", "o", &FakeNetworkManager::active, 0, 0),
        SD_BUS_PROPERTY("AvailableConnections", "ao", &FakeNetworkManager::available, 0, 0),
        SD_BUS_VTABLE_END,
    };
    // Each signature matches what its handler appends, so the answers are well-formed D-Bus and
    // differ only in type from those of deviceTable. State, Autoconnect and ActiveConnection are
    // absent altogether.
    static constexpr sd_bus_vtable oddTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Interface", "u", &FakeNetworkManager::number, 0, 0),
        SD_BUS_PROPERTY("Managed", "s", &FakeNetworkManager::text, 0, 0),
        SD_BUS_PROPERTY("AvailableConnections", "u", &FakeNetworkManager::number, 0, 0),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable connectionTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetSettings", "", "a{sa{sv}}", &FakeNetworkManager::getSettings, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    int stop_ = -1;
    std::thread thread_;
};

TEST(NetworkConfigurationReader, ReadsTheServicesOfNetworkManagersDevices) {
    const auto daemon = testing::findDbusDaemon();
    if (!daemon) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    testing::PrivateBus bus(*daemon);
    ASSERT_FALSE(bus.address().empty());
    auto log = std::make_shared<RecordingLogSink>();
    // One reader serves both reads, because the last check counts what was logged over the two of
    // them.
    const NetworkConfigurationReader reader(log, bus.address());
    EXPECT_FALSE(reader.read()) << "nobody plays NetworkManager yet";

    // Declared after the bus and so destroyed before it: the fake ends its thread and closes its
    // connection while the PrivateBus still exists.
    FakeNetworkManager manager(bus.address());
    ASSERT_TRUE(manager.isUp());
    const auto snapshot = reader.read();
    ASSERT_TRUE(snapshot);
    // The rows are not in the order served, where thunderbolt0 comes first. eth0 gives three, one
    // for its active profile and one for each of its two available ones. thunderbolt0 has "/" as
    // its active profile and gives one. veth0 has a row although it is unmanaged and has no
    // profiles. The nameless device, enx1 and the odd device give none, and do not cost the others
    // theirs.
    EXPECT_EQ(snapshot->services, (std::vector<NetworkServiceRecord>{
                                      {"eth0", true, true},          // its active profile
                                      {"eth0", true, true},          // profile 1
                                      {"eth0", false, true},         // profile 2 waits to be asked
                                      {"thunderbolt0", false, true}, // profile 2 again
                                      {"veth0", true, true},         // left to the kernel
                                  }));
    // Counted after both reads, so the second one, with its unreadable profile and its odd device,
    // must have added nothing to this category.
    EXPECT_EQ(log->messages(LogCategory::link).size(), 1u) << "only the first absence was told";
}

} // namespace
} // namespace ov::network_configuration_reader_integration_test
