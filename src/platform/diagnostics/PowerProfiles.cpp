/*
 * Asks the system bus for the active power profile, trying two service names in table order and
 * returning the first answer that reads like a profile name. A failure to open the bus, or no
 * usable answer from either service, ends in none.
 */
#include "platform/diagnostics/PowerProfiles.h"

#include "platform/bus/BusHandles.h"
#include "platform/bus/OpenBus.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace ov::PowerProfiles {

namespace {

struct Service {
    const char* name;
    const char* path;
};
constexpr Service services[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
};

/// A profile's name is a short word of letters, digits and hyphens; anything else is not shown.
bool isProfileName(std::string_view text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

} // namespace

std::optional<std::string> active(const std::optional<std::string>& busAddress) {
    sd_bus* opened = nullptr;
    if (openBus(busAddress, DefaultBus::system, &opened) < 0) {
        sd_bus_unref(opened);
        return std::nullopt;
    }
    const OwnedBus bus(opened);
    // Set before the first call, so a silent service holds the thread for a bounded time; with two
    // services the wait can reach two such timeouts.
    sd_bus_set_method_call_timeout(bus.get(), callTimeoutMicroseconds);
    for (const auto& service : services) {
        sd_bus_error error{}; // SD_BUS_ERROR_NULL
        char* profile = nullptr;
        const int result = sd_bus_get_property_string(bus.get(), service.name, service.path, service.name,
                                                      "ActiveProfile", &error, &profile);
        sd_bus_error_free(&error);
        if (result < 0) {
            continue;
        }
        std::string text = profile != nullptr ? profile : "";
        // The reply string is allocated for the caller, so it is freed once copied. An answer that
        // is no profile name does not end the search: the next service is asked.
        std::free(profile);
        if (isProfileName(text)) {
            return text;
        }
    }
    return std::nullopt;
}

} // namespace ov::PowerProfiles
