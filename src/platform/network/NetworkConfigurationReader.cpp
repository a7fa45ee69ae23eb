/*
 * Asks NetworkManager for its devices, then for each device's properties, then for the settings of
 * the distinct profiles those devices offer, and folds the answers into sorted service records.
 * `read` makes these calls in that order over one connection, opened for that read and released at
 * its end. The parsing helpers share the reply's read position, so each has to consume exactly its
 * own value before the next one can run. `services` does the folding from plain values, without a
 * bus. A read changes no member except the flag that limits the absence line to one.
 */
#include "platform/network/NetworkConfigurationReader.h"

#include "platform/bus/BusHandles.h"
#include "platform/bus/OpenBus.h"
#include "core/logging/LogSink.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <systemd/sd-bus.h>

namespace ov {

namespace {
namespace network_configuration {

constexpr const char* service = "org.freedesktop.NetworkManager";
constexpr const char* deviceInterface = "org.freedesktop.NetworkManager.Device";

using Bus = OwnedBus;
using Message = OwnedBusMessage;
using Clock = std::chrono::steady_clock;

// Null when no bus could be opened. `bus` starts as null, and `sd_bus_unref` accepts null, so the
// failure path holds whether or not a connection object was made.
Bus open(const std::optional<std::string>& address) {
    sd_bus* bus = nullptr;
    if (openBus(address, DefaultBus::system, &bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    // sd-bus takes this timeout in microseconds, so the 1000 ms of `callTimeout` goes in as
    // 1,000,000. It becomes the connection's default, which `call` uses by passing 0 as its own
    // timeout.
    sd_bus_set_method_call_timeout(
        bus,
        static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(NetworkConfigurationReader::callTimeout).count()));
    return Bus(bus);
}

/// One method call that never starts NetworkManager where it is installed but not running.
Message call(sd_bus* bus, const char* path, const char* interface, const char* method, const char* argument = nullptr) {
    sd_bus_message* made = nullptr;
    if (sd_bus_message_new_method_call(bus, &made, service, path, interface, method) < 0) {
        return nullptr;
    }
    // Owns the request from here on, so every later return releases it; `made` remains a borrowed
    // pointer to the same message.
    const Message request(made);
    if (sd_bus_message_set_auto_start(made, 0) < 0 || (argument && sd_bus_message_append(made, "s", argument) < 0)) {
        return nullptr;
    }
    sd_bus_error error{}; // SD_BUS_ERROR_NULL
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call(bus, made, 0, &error, &reply);
    sd_bus_error_free(&error);
    if (result < 0) {
        sd_bus_message_unref(reply);
        return nullptr;
    }
    return Message(reply);
}

/// An "ao" at the read position; none when something else is there.
std::optional<std::vector<std::string>> objectPaths(sd_bus_message* message, std::size_t most) {
    // Zero means nothing is left to read and a negative result means another type, so both give
    // none. An empty array is still entered and gives an empty list.
    if (sd_bus_message_enter_container(message, 'a', "o") <= 0) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    const char* path = nullptr;
    int result = 0;
    while ((result = sd_bus_message_read(message, "o", &path)) > 0) {
        // Paths beyond `most` are read but not kept: sd-bus refuses to leave an array that still
        // has unread elements, so stopping early would turn a long list into none.
        if (paths.size() < most) {
            paths.emplace_back(path);
        }
    }
    if (result < 0 || sd_bus_message_exit_container(message) < 0) {
        return std::nullopt;
    }
    return paths;
}

/// The value of a variant at the read position when it holds `type` ("s", "o" or "b"); the
/// variant is passed over either way.
template <class Value> bool readVariant(sd_bus_message* message, const char* type, Value& value) {
    // A failed entry does not move the read position, so the whole variant can still be skipped.
    // `value` then keeps what the caller put there.
    if (sd_bus_message_enter_container(message, 'v', type) <= 0) {
        sd_bus_message_skip(message, "v");
        return false;
    }
    const bool read = sd_bus_message_read_basic(message, type[0], &value) > 0;
    sd_bus_message_exit_container(message);
    return read;
}

/// A device's properties (the "a{sv}" of GetAll).
std::optional<NetworkManagerDevice> device(sd_bus_message* message) {
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) {
        return std::nullopt;
    }
    // Properties that are missing or of another type leave these defaults in place: a device
    // without "Autoconnect", for example, counts as connecting by itself.
    NetworkManagerDevice found;
    int entered = 0;
    while ((entered = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(message, "s", &key) <= 0) {
            return std::nullopt;
        }
        const std::string_view name(key);
        const char* text = nullptr;
        // sd-bus writes a boolean as an int, so a C++ `bool` would be too small a target.
        int flag = 0;
        if (name == "Interface") {
            if (readVariant(message, "s", text)) {
                found.interface = text;
            }
        } else if (name == "Managed") {
            if (readVariant(message, "b", flag)) {
                found.isManaged = flag != 0;
            }
        } else if (name == "Autoconnect") {
            if (readVariant(message, "b", flag)) {
                found.autoconnects = flag != 0;
            }
        } else if (name == "ActiveConnection") {
            if (readVariant(message, "o", text)) {
                found.hasActiveConnection = std::string_view(text) != "/";
            }
        } else if (name == "AvailableConnections" && sd_bus_message_enter_container(message, 'v', "ao") > 0) {
            // Reached only once the variant has been entered as "ao". With any other type that
            // entry fails without moving, and the branch below skips the property, leaving the
            // list empty.
            found.availableConnections =
                objectPaths(message, NetworkConfigurationReader::profileLimit).value_or(std::vector<std::string>{});
            sd_bus_message_exit_container(message);
        } else if (sd_bus_message_skip(message, "v") < 0) {
            return std::nullopt;
        }
        if (sd_bus_message_exit_container(message) < 0) {
            return std::nullopt;
        }
    }
    // The loop ends with 0 after the last property and with a negative value on a malformed reply;
    // only the former counts as a complete device.
    if (entered < 0) {
        return std::nullopt;
    }
    sd_bus_message_exit_container(message);
    return found;
}

/// "connection.autoconnect" of a GetSettings answer (a{sa{sv}}): true when it is not there.
std::optional<bool> autoconnects(sd_bus_message* settings) {
    if (sd_bus_message_enter_container(settings, 'a', "{sa{sv}}") <= 0) {
        return std::nullopt;
    }
    // Stands when the "connection" group or its "autoconnect" key is absent, and also when the
    // value is not a boolean.
    bool value = true;
    while (sd_bus_message_enter_container(settings, 'e', "sa{sv}") > 0) {
        const char* group = nullptr;
        if (sd_bus_message_read(settings, "s", &group) <= 0) {
            return std::nullopt;
        }
        if (std::string_view(group) != "connection") {
            if (sd_bus_message_skip(settings, "a{sv}") < 0) {
                return std::nullopt;
            }
        } else if (sd_bus_message_enter_container(settings, 'a', "{sv}") > 0) {
            while (sd_bus_message_enter_container(settings, 'e', "sv") > 0) {
                const char* key = nullptr;
                if (sd_bus_message_read(settings, "s", &key) <= 0) {
                    return std::nullopt;
                }
                int flag = 0;
                if (std::string_view(key) == "autoconnect") {
                    // `readVariant` consumes the value whatever its type, so only the other keys
                    // need the skip below.
                    if (readVariant(settings, "b", flag)) {
                        value = flag != 0;
                    }
                } else if (sd_bus_message_skip(settings, "v") < 0) {
                    return std::nullopt;
                }
                sd_bus_message_exit_container(settings);
            }
            sd_bus_message_exit_container(settings);
        } else {
            return std::nullopt;
        }
        sd_bus_message_exit_container(settings);
    }
    return value;
}

} // namespace network_configuration
} // namespace

// Nothing is asked yet. Since each `read` opens its own connection, a NetworkManager that starts
// later is found by the next read.
NetworkConfigurationReader::NetworkConfigurationReader(std::shared_ptr<LogSink> log,
                                                       std::optional<std::string> busAddress)
    : log_(std::move(log)), busAddress_(std::move(busAddress)) {}

// For a managed, active eth0 that connects by itself, with profiles A (true), B (false) and C (not
// in the map), this gives three records: enabled for the activity, enabled for A, disabled for B.
// If the device did not connect by itself, A would be disabled too, and only the activity's record
// would stay enabled.
std::vector<NetworkServiceRecord>
NetworkConfigurationReader::services(const std::vector<NetworkManagerDevice>& devices,
                                     const std::map<std::string, bool>& profileAutoconnects) {
    std::vector<NetworkServiceRecord> found;
    for (const auto& device : devices) {
        if (device.interface.empty()) {
            continue;
        }
        if (!device.isManaged) {
            found.push_back({device.interface, true, true});
            continue;
        }
        if (device.hasActiveConnection) {
            found.push_back({device.interface, true, true});
        }
        for (const auto& path : device.availableConnections) {
            if (const auto profile = profileAutoconnects.find(path); profile != profileAutoconnects.end()) {
                found.push_back({device.interface, profile->second && device.autoconnects, true});
            }
        }
    }
    // Turns eth1 on, eth0 off, eth0 on into eth0 on, eth0 off, eth1 on. Snapshots compare element
    // by element, so a fixed order keeps a mere reordering of the devices from looking like a
    // change.
    std::stable_sort(found.begin(), found.end(), [](const NetworkServiceRecord& a, const NetworkServiceRecord& b) {
        if (a.interfaceName != b.interfaceName) {
            return a.interfaceName < b.interfaceName;
        }
        return a.isEnabled && !b.isEnabled;
    });
    return found;
}

std::optional<NetworkConfigurationReader::Snapshot> NetworkConfigurationReader::read() const {
    // Counted from before the bus is opened, but checked only between calls: one begun at 2.9 s
    // may still wait its full second, until 3.9 s.
    const auto until = network_configuration::Clock::now() + deadline;
    const auto bus = network_configuration::open(busAddress_);
    const auto listed = bus ? network_configuration::call(bus.get(), "/org/freedesktop/NetworkManager",
                                                          network_configuration::service, "GetDevices")
                            : nullptr;
    const auto paths = listed ? network_configuration::objectPaths(listed.get(), deviceLimit) : std::nullopt;
    if (!paths) {
        // `exchange` returns the previous value, so of several threads failing at once exactly one
        // writes the line. The flag is not reset here after a later success.
        if (!toldAbsent_.exchange(true) && log_) {
            log_->info(LogCategory::link,
                       "NetworkManager does not answer on the system bus: the links' network services are not known");
        }
        return std::nullopt;
    }
    std::vector<NetworkManagerDevice> devices;
    // A set, so a profile offered by several devices is asked for its settings once.
    std::set<std::string> profiles;
    for (const auto& path : *paths) {
        if (network_configuration::Clock::now() > until) {
            // Gives up the whole reading instead of returning the devices read so far, which a
            // caller could not tell from a complete list.
            return std::nullopt;
        }
        const auto properties = network_configuration::call(bus.get(), path.c_str(), "org.freedesktop.DBus.Properties",
                                                            "GetAll", network_configuration::deviceInterface);
        auto found = properties ? network_configuration::device(properties.get()) : std::nullopt;
        if (!found) {
            // One unreadable device, perhaps removed since it was listed, does not spoil the
            // others.
            continue;
        }
        for (const auto& profile : found->availableConnections) {
            // The limit holds for all devices together. Profiles beyond it never reach the map
            // below, so `services` leaves them out.
            if (profiles.size() < profileLimit) {
                profiles.insert(profile);
            }
        }
        // Comes after the loop over the profiles because the move empties `found`.
        devices.push_back(std::move(*found));
    }
    std::map<std::string, bool> autoconnect;
    for (const auto& profile : profiles) {
        if (network_configuration::Clock::now() > until) {
            return std::nullopt;
        }
        const auto settings = network_configuration::call(
            bus.get(), profile.c_str(), "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings");
        // A profile whose settings cannot be read gets no entry, which `services` treats
        // differently from false: no record at all instead of a disabled one.
        if (const auto value = settings ? network_configuration::autoconnects(settings.get()) : std::nullopt) {
            autoconnect[profile] = *value;
        }
    }
    return Snapshot{services(devices, autoconnect)};
}

} // namespace ov
