#include "platform/bus/KeptBus.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace ov {

sd_bus* KeptBus::open(std::string& failure) {
    if (bus_) {
        return bus_.get();
    }
    sd_bus* opened = nullptr;
    const int result = openBus(address_, fallback_, &opened);
    OwnedBus bus(opened);
    if (result < 0) {
        failure = std::string(fallback_ == DefaultBus::session ? "no session bus: " : "no system bus: ") +
                  std::strerror(-result);
        return nullptr;
    }
    sd_bus_set_method_call_timeout(bus.get(), busCallTimeoutMicroseconds);
    bus_ = std::move(bus);
    return bus_.get();
}

bool KeptBus::isOpen() const noexcept { return sd_bus_is_open(bus_.get()) > 0; }

} // namespace ov
