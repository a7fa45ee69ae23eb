#pragma once

#include "platform/bus/BusHandles.h"
#include "platform/bus/OpenBus.h"

#include <optional>
#include <string>

namespace ov {

/// A bus connection opened when first wanted and kept only while its owner holds something on it,
/// for services that end what a connection held when it closes (inhibitions, above all). Calls on
/// it wait at most `busCallTimeoutMicroseconds`. Not locked: its owner serialises every use.
class KeptBus {
public:
    KeptBus(std::optional<std::string> address, DefaultBus fallback)
        : address_(std::move(address)), fallback_(fallback) {}

    /// The connection, opened now if it is not; null with `failure` said ("no session bus: …").
    sd_bus* open(std::string& failure);
    sd_bus* get() const noexcept { return bus_.get(); }

    /// Called after each change of `holds` (a container): a connection that broke took what was held
    /// on it, so `holds` is emptied; with nothing held the connection is closed.
    template <class Holds>
    void closeWhenIdle(Holds& holds) {
        if (!bus_) {
            return;
        }
        if (!isOpen()) {
            holds.clear();
        }
        if (holds.empty()) {
            bus_.reset();
        }
    }

private:
    bool isOpen() const noexcept;

    const std::optional<std::string> address_;
    const DefaultBus fallback_;
    OwnedBus bus_;
};

} // namespace ov
