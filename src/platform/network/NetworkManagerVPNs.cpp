/*
 * Counts VPN connections in two passes over one bus connection. The first pass lists the stored
 * profiles and reads each one's settings to find its type; the second walks the active connections
 * and reads the type and state of each. Both passes share `objectPaths` for the lists and `isVPN`
 * for the choice, so they agree on what a VPN is. Failing to get the profile list ends the
 * question with none, while later failures only leave connections uncounted.
 */
#include "platform/network/NetworkManagerVPNs.h"

#include "platform/bus/BusHandles.h"
#include "platform/bus/OpenBus.h"
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace ov::NetworkManagerVPNs {

namespace {

constexpr const char* service = "org.freedesktop.NetworkManager";
// In microseconds, as sd-bus expects: 2 s for each call.
constexpr std::uint64_t callTimeout = 2'000'000;
// NM_ACTIVE_CONNECTION_STATE_ACTIVATED
constexpr std::uint32_t activated = 2;

using Message = OwnedBusMessage;

bool isVPN(std::string_view type) { return type == "vpn" || type == "wireguard"; }

OwnedBus open(const std::optional<std::string>& address) {
    sd_bus* bus = nullptr;
    if (openBus(address, DefaultBus::system, &bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    sd_bus_set_method_call_timeout(bus, callTimeout);
    return OwnedBus(bus);
}

Message call(sd_bus* bus, const char* path, const char* interface, const char* method) {
    sd_bus_error error{}; // SD_BUS_ERROR_NULL
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call_method(bus, service, path, interface, method, &error, &reply, "");
    sd_bus_error_free(&error);
    // `sd_bus_message_unref` returns null, so a failed call gives an empty `Message` that callers
    // can test.
    return Message(result < 0 ? sd_bus_message_unref(reply) : reply);
}

// Expects the read position to stand directly at the array, which holds for a ListConnections
// reply and for a property that sd-bus has already taken out of its variant.
std::optional<std::vector<std::string>> objectPaths(sd_bus_message* message) {
    if (sd_bus_message_enter_container(message, 'a', "o") < 0) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    const char* path = nullptr;
    while (sd_bus_message_read(message, "o", &path) > 0) {
        paths.emplace_back(path);
    }
    sd_bus_message_exit_container(message);
    return paths;
}

/// The "type" of the "connection" group in a GetSettings reply (a{sa{sv}}); empty when absent.
std::string connectionType(sd_bus_message* settings) {
    // A copy, since the strings read below belong to the message. Left empty, it matches neither
    // VPN type, so such a profile is not counted.
    std::string type;
    if (sd_bus_message_enter_container(settings, 'a', "{sa{sv}}") < 0) {
        return type;
    }
    while (sd_bus_message_enter_container(settings, 'e', "sa{sv}") > 0) {
        const char* group = nullptr;
        if (sd_bus_message_read(settings, "s", &group) < 0) {
            return type;
        }
        if (std::string_view(group) != "connection") {
            // Passes over the group's whole dictionary, so that the read position is at the end of
            // the entry when it is left below.
            sd_bus_message_skip(settings, "a{sv}");
        } else if (sd_bus_message_enter_container(settings, 'a', "{sv}") > 0) {
            while (sd_bus_message_enter_container(settings, 'e', "sv") > 0) {
                const char* key = nullptr;
                sd_bus_message_read(settings, "s", &key);
                const char* value = nullptr;
                if (std::string_view(key) == "type" && sd_bus_message_enter_container(settings, 'v', "s") > 0) {
                    if (sd_bus_message_read(settings, "s", &value) > 0) {
                        type = value;
                    }
                    sd_bus_message_exit_container(settings);
                } else {
                    sd_bus_message_skip(settings, "v");
                }
                sd_bus_message_exit_container(settings);
            }
            sd_bus_message_exit_container(settings);
        }
        sd_bus_message_exit_container(settings);
    }
    return type;
}

} // namespace

std::optional<VPNConfigurations> current(const std::optional<std::string>& busAddress) {
    const auto bus = open(busAddress);
    if (!bus) {
        return std::nullopt;
    }
    const auto listed = call(bus.get(), "/org/freedesktop/NetworkManager/Settings",
                             "org.freedesktop.NetworkManager.Settings", "ListConnections");
    if (!listed) {
        return std::nullopt;
    }
    const auto connections = objectPaths(listed.get());
    if (!connections) {
        return std::nullopt;
    }
    VPNConfigurations counts;
    for (const auto& path : *connections) {
        const auto settings =
            call(bus.get(), path.c_str(), "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings");
        // Checks the reply first: a profile removed since the listing gives none and is passed
        // over.
        if (settings && isVPN(connectionType(settings.get()))) {
            ++counts.configured;
        }
    }
    sd_bus_error error{}; // SD_BUS_ERROR_NULL
    sd_bus_message* active = nullptr;
    // If this property cannot be read, the profiles counted above are still returned.
    if (sd_bus_get_property(bus.get(), service, "/org/freedesktop/NetworkManager", service, "ActiveConnections",
                            &error, &active, "ao") >= 0) {
        // Takes ownership of the reply; `active` stays valid for the loop as a borrowed pointer.
        Message held(active);
        for (const auto& path : objectPaths(active).value_or(std::vector<std::string>{})) {
            // sd-bus allocates this string for the caller, hence the `free` at the end of each
            // round. It stays null when the read fails, which `free` accepts.
            char* type = nullptr;
            std::uint32_t state = 0;
            sd_bus_error ignored{}; // SD_BUS_ERROR_NULL
            const bool typed = sd_bus_get_property_string(bus.get(), service, path.c_str(),
                                                          "org.freedesktop.NetworkManager.Connection.Active", "Type",
                                                          &ignored, &type) >= 0;
            // Also resets the structure, which the next call needs because sd-bus expects an error
            // that is not set.
            sd_bus_error_free(&ignored);
            const bool stated = sd_bus_get_property_trivial(bus.get(), service, path.c_str(),
                                                            "org.freedesktop.NetworkManager.Connection.Active",
                                                            "State", &ignored, 'u', &state) >= 0;
            sd_bus_error_free(&ignored);
            // `typed` has to come first, as `type` is null without it. A WireGuard connection that
            // is still activating is not counted, nor is an activated Ethernet one.
            if (typed && stated && isVPN(type) && state == activated) {
                ++counts.connected;
            }
            free(type);
        }
    }
    sd_bus_error_free(&error);
    return counts;
}

} // namespace ov::NetworkManagerVPNs
