/*
 * Decides whether NetworkManager manages an interface with two chained calls on a connection
 * opened for this one question. The first call turns the interface name into a device path, and
 * the second reads a property of the device at that path. `call` keeps the error's name beside the
 * reply, because `manages` answers a failed call by that name.
 */
#include "platform/network/NetworkManagerDevices.h"

#include "platform/bus/BusCall.h"
#include "platform/bus/BusHandles.h"
#include "platform/bus/OpenBus.h"

#include <systemd/sd-bus.h>

#include <memory>
#include <string_view>

namespace ov::NetworkManagerDevices {

namespace {

constexpr const char* service = "org.freedesktop.NetworkManager";

using Bus = OwnedBus;
using Message = OwnedBusMessage;

/// How a call ended: its reply, or the name of the error it met ("" when it met none by name).
struct Answer {
    // Null when the call failed; only then does `error` matter.
    Message reply;
    std::string error;
};

Answer call(sd_bus* bus, const char* path, const char* interface, const char* method, const char* first,
            const char* second = nullptr) {
    // A NetworkManager that is installed but not running stays so: it then manages nothing.
    sd_bus_message* reply = nullptr;
    std::string failure;
    Answer answer;
    const int result = callWithoutStarting(
        bus, {service, path, interface, method}, &reply, failure,
        [&](sd_bus_message* message) {
            const int appended = sd_bus_message_append(message, "s", first);
            return appended < 0 || second == nullptr ? appended : sd_bus_message_append(message, "s", second);
        },
        &answer.error);
    if (result < 0) {
        sd_bus_message_unref(reply);
    } else {
        answer.reply = Message(reply);
    }
    return answer;
}

// Only these three names lead to false. Any other error, or an empty name, counts as a
// NetworkManager that is there but unclear, and `manages` then answers true.
bool meansAbsent(std::string_view error) {
    return error == "org.freedesktop.DBus.Error.ServiceUnknown" || error == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
           error == "org.freedesktop.NetworkManager.UnknownDevice";
}

} // namespace

bool manages(const std::string& interface, const std::optional<std::string>& busAddress) {
    sd_bus* opened = nullptr;
    if (openBus(busAddress, DefaultBus::system, &opened) < 0) {
        sd_bus_unref(opened);
        return false;
    }
    const Bus bus(opened);
    const auto device = call(bus.get(), "/org/freedesktop/NetworkManager", service, "GetDeviceByIpIface",
                             interface.c_str());
    if (!device.reply) {
        return !meansAbsent(device.error);
    }
    // Points into the reply held by `device`, which therefore has to live until the second call
    // has been made.
    const char* path = nullptr;
    if (sd_bus_message_read(device.reply.get(), "o", &path) <= 0) {
        return true;
    }
    const auto property = call(bus.get(), path, "org.freedesktop.DBus.Properties", "Get",
                               "org.freedesktop.NetworkManager.Device", "Managed");
    if (!property.reply) {
        return !meansAbsent(property.error);
    }
    // An int because sd-bus stores a boolean as one.
    int managed = 0;
    if (sd_bus_message_enter_container(property.reply.get(), 'v', "b") <= 0 ||
        sd_bus_message_read_basic(property.reply.get(), 'b', &managed) <= 0) {
        return true;
    }
    return managed != 0;
}

} // namespace ov::NetworkManagerDevices
