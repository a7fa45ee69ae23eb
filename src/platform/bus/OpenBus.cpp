#include "platform/bus/OpenBus.h"

#include <systemd/sd-bus.h>

namespace ov {

int openBus(const std::optional<std::string>& address, DefaultBus fallback, sd_bus** bus) {
    if (!address) {
        return fallback == DefaultBus::system ? sd_bus_open_system(bus) : sd_bus_open_user(bus);
    }
    int result = sd_bus_new(bus);
    if (result >= 0) {
        result = sd_bus_set_address(*bus, address->c_str());
    }
    if (result >= 0) {
        result = sd_bus_set_bus_client(*bus, 1);
    }
    if (result >= 0) {
        result = sd_bus_start(*bus);
    }
    return result;
}

} // namespace ov
