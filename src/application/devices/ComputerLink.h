#pragma once

#include "core/wake/PeerIPAddress.h"
#include "ports/channel/NetworkInterfaceID.h"

namespace ov {

/// Where a session sees a computer: an address on an interface.
struct ComputerLink {
    PeerIPAddress address;
    NetworkInterfaceID interface;
    bool operator==(const ComputerLink&) const = default;
};

} // namespace ov
