#pragma once

#include "discovery/DNSServiceType.h"
#include "discovery/DNSServiceInstance.h"

#include <cstdint>
#include <string>
#include <variant>

namespace ov {

/// What one service discovery operation asks the daemon for.
struct DNSServiceRequest {
    /// Instances of a type appearing and disappearing.
    struct Browse {
        DNSServiceType serviceType;
        std::string domain;
        /// 0: every interface.
        std::uint32_t interfaceIndex = 0;
        friend bool operator==(const Browse&, const Browse&) = default;
    };
    /// The host, port, TXT record and addresses of one instance, on the interface it was seen on.
    struct Resolve {
        DNSServiceInstance instance;
        DNSServiceType serviceType;
        std::string domain;
        friend bool operator==(const Resolve&, const Resolve&) = default;
    };

    std::variant<Browse, Resolve> value;

    friend bool operator==(const DNSServiceRequest&, const DNSServiceRequest&) = default;
};

} // namespace ov
