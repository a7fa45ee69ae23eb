#pragma once

#include "core/common/HashCombine.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ov {

/// One service instance as a browse sees it: the same name on two interfaces is two instances.
struct DNSServiceInstance {
    /// As the daemon reports it.
    std::string name;
    /// System index of the interface on which it was seen.
    std::uint32_t interfaceIndex = 0;

    friend bool operator==(const DNSServiceInstance&, const DNSServiceInstance&) = default;
    friend auto operator<=>(const DNSServiceInstance&, const DNSServiceInstance&) = default;
};

} // namespace ov

template <> struct std::hash<ov::DNSServiceInstance> {
    std::size_t operator()(const ov::DNSServiceInstance& instance) const noexcept {
        return ov::hashValues(instance.name, instance.interfaceIndex);
    }
};
