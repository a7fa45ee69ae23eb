#include "platform/bus/OpenBus.h"

#include <systemd/sd-bus.h>

namespace ov {

int openBus(const std::optional<std::string>& address, DefaultBus fallback, sd_bus** bus) {
    int result = 0;
    if (!address) {
        result = fallback == DefaultBus::system ? sd_bus_open_system(bus) : sd_bus_open_user(bus);
        // Every call on the connection, the asynchronous ones too, ends by this deadline.
        if (result >= 0) {
            result = sd_bus_set_method_call_timeout(*bus, busCallTimeoutMicroseconds);
        }
        return result;
    }
    result = sd_bus_new(bus);
    if (result >= 0) {
        result = sd_bus_set_address(*bus, address->c_str());
    }
    if (result >= 0) {
        result = sd_bus_set_bus_client(*bus, 1);
    }
    if (result >= 0) {
        result = sd_bus_set_method_call_timeout(*bus, busCallTimeoutMicroseconds);
    }
    if (result >= 0) {
        result = sd_bus_start(*bus);
    }
    return result;
}

} // namespace ov
