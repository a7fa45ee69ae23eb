// Whether NetworkManager manages a link, against a private D-Bus daemon on which the test plays
// NetworkManager: a managed device, one it leaves alone, one whose "Managed" is of the wrong type,
// and an interface it has no device for.

#include "platform/network/NetworkManagerDevices.h"

#include "platform/integration/PrivateBus.h"
#include "platform/integration/ServedConnection.h"

#include <gtest/gtest.h>
#include <map>

namespace ov::network_manager_devices_integration_test {
namespace {

// A fake NetworkManager tells which device an interface has and whether that device is managed,
// and the test checks what NetworkManagerDevices::manages concludes. This map ties the two answers
// together: the constructor registers an object at each path in it, and deviceByInterface() hands
// out the same paths, so an interface missing here has no device. The test asks first with nobody
// answering, then once for each row with the fake in place.
const std::map<std::string, std::string>& devicePaths() {
    static const std::map<std::string, std::string> all{
        {"eth0", "/org/freedesktop/NetworkManager/Devices/2"},
        {"veth0", "/org/freedesktop/NetworkManager/Devices/3"},
        {"odd0", "/org/freedesktop/NetworkManager/Devices/4"},
    };
    return all;
}

/// NetworkManager as far as the question asks it, on its own thread.
class FakeNetworkManager {
public:
    // The connection is made in the initializer list, as everything after it needs one. serve()
    // comes last, when the objects are already registered. Without a connection isUp_ stays false,
    // and the test stops at its assertion.
    explicit FakeNetworkManager(const std::string& address) : served_(address) {
        sd_bus* bus = served_.bus();
        if (bus == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                                 managerTable, this);
        // Each device gets a table of its own, so the property handlers can answer with constants
        // and need not look at the path.
        sd_bus_add_object_vtable(bus, nullptr, devicePaths().at("eth0").c_str(), "org.freedesktop.NetworkManager.Device",
                                 managedTable, this);
        sd_bus_add_object_vtable(bus, nullptr, devicePaths().at("veth0").c_str(),
                                 "org.freedesktop.NetworkManager.Device", unmanagedTable, this);
        sd_bus_add_object_vtable(bus, nullptr, devicePaths().at("odd0").c_str(), "org.freedesktop.NetworkManager.Device",
                                 oddTable, this);
        isUp_ = served_.serve("org.freedesktop.NetworkManager");
    }
    bool isUp() const { return isUp_; }

private:
    // A negative return makes sd-bus answer the caller with an error. For wwan0 the lookup finds
    // nothing and the caller gets UnknownDevice; for eth0 it gets the path ending in Devices/2.
    static int deviceByInterface(sd_bus_message* message, void*, sd_bus_error* error) {
        // sd_bus_message_read lets this point into the message, so it must not be kept beyond the
        // call.
        const char* interface = nullptr;
        if (sd_bus_message_read(message, "s", &interface) < 0) {
            return -EINVAL;
        }
        const auto found = devicePaths().find(interface);
        if (found == devicePaths().end()) {
            return sd_bus_error_set(error, "org.freedesktop.NetworkManager.UnknownDevice", "No device found");
        }
        return sd_bus_reply_method_return(message, "o", found->second.c_str());
    }
    static int yes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "b", 1);
    }
    static int no(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "b", 0);
    }
    // The word says no, yet the test expects odd0 to count as managed: the wrong type decides, not
    // the text.
    static int text(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "s", "no");
    }
    static constexpr sd_bus_vtable managerTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetDeviceByIpIface", "s", "o", &FakeNetworkManager::deviceByInterface,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable managedTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Managed", "b", &FakeNetworkManager::yes, 0, 0),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable unmanagedTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Managed", "b", &FakeNetworkManager::no, 0, 0),
        SD_BUS_VTABLE_END,
    };
    // Signature and handler agree on "s", so the property is served without an error and the
    // mismatch is left for the asking side to notice.
    static constexpr sd_bus_vtable oddTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Managed", "s", &FakeNetworkManager::text, 0, 0),
        SD_BUS_VTABLE_END,
    };

    bool isUp_ = false;
    testing::ServedConnection served_;
};

TEST(NetworkManagerDevices, ALinkIsManagedOnlyWhereNetworkManagerSaysSoOrCannotSayClearly) {
    const auto daemon = testing::findDbusDaemon();
    if (!daemon) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    testing::PrivateBus bus(*daemon);
    ASSERT_FALSE(bus.address().empty());
    // Two ways to get no answer at all: a bus on which nobody has the name, and an address where
    // there is no bus. Both must come out as not managed.
    EXPECT_FALSE(NetworkManagerDevices::manages("eth0", bus.address())) << "nobody plays NetworkManager yet";
    EXPECT_FALSE(NetworkManagerDevices::manages("eth0", std::string("unix:path=/nonexistent/bus"))) << "no bus";

    // Built only after the checks above, which need the name to be free, and destroyed before the
    // bus it is connected to.
    FakeNetworkManager manager(bus.address());
    ASSERT_TRUE(manager.isUp());
    struct Row {
        const char* interface;
        bool managed;
    };
    // Four outcomes: a clear yes, a clear no, an error because there is no device, and an answer
    // of the wrong type. Only the first and the last count as managed, so an error and an unclear
    // answer are not treated alike.
    for (const Row& row : {Row{"eth0", true}, Row{"veth0", false}, Row{"wwan0", false},
                           // An answer of another shape may hide a managed link: it is left alone.
                           Row{"odd0", true}}) {
        EXPECT_EQ(NetworkManagerDevices::manages(row.interface, bus.address()), row.managed) << row.interface;
    }
}

} // namespace
} // namespace ov::network_manager_devices_integration_test
