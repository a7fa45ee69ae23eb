#pragma once

#include <systemd/sd-bus.h>

#include <memory>

namespace ov {

/// A bus connection its owner holds alone: flushed and closed when the owner lets it go.
struct BusClose {
    void operator()(sd_bus* bus) const noexcept { sd_bus_flush_close_unref(bus); }
};
/// A message its owner holds alone.
struct BusMessageUnref {
    void operator()(sd_bus_message* message) const noexcept { sd_bus_message_unref(message); }
};
using OwnedBus = std::unique_ptr<sd_bus, BusClose>;
using OwnedBusMessage = std::unique_ptr<sd_bus_message, BusMessageUnref>;

} // namespace ov
