#pragma once

#include "ports/channel/NetworkInterfaceID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// What one registration announces.
struct ServiceRegistration {
    std::string name;
    /// Host byte order.
    std::uint16_t port = 0;
    /// TXT record bytes; at most 65,535 bytes.
    std::vector<std::uint8_t> textRecord;
    /// None: every interface.
    std::optional<NetworkInterfaceID> interface;

    /// Same name, port and interface; the TXT record is not compared.
    bool isSameService(const ServiceRegistration& other) const {
        return name == other.name && port == other.port && interface == other.interface;
    }

    friend bool operator==(const ServiceRegistration&, const ServiceRegistration&) = default;
};

} // namespace ov
