#pragma once

#include "core/wake/HardwareAddress.h"
#include "core/wake/WakeSubnet.h"

#include <functional>
#include <set>

namespace ov {

/// What identifies a network: its routers' hardware addresses, or failing those its subnets. Sets
/// are ordered so that equal networks compare and store alike.
class WakeNetwork {
public:
    WakeNetwork() = default;
    /// Hidden router addresses stand for no real router and are dropped; subnets stay as given.
    WakeNetwork(std::set<HardwareAddress> routers, std::set<WakeSubnet> subnets);

    const std::set<HardwareAddress>& routers() const noexcept { return routers_; }
    const std::set<WakeSubnet>& subnets() const noexcept { return subnets_; }

    /// The routers alone when there are any (they identify the network better than subnets, which
    /// are often reused), otherwise the network unchanged.
    WakeNetwork kept() const;
    /// With routers: `other` shares a router. Without: `other` shares a subnet. A network with
    /// neither meets nothing.
    bool isMet(const WakeNetwork& other) const;
    WakeNetwork unionWith(const WakeNetwork& other) const;

    bool operator==(const WakeNetwork&) const = default;

private:
    std::set<HardwareAddress> routers_;
    std::set<WakeSubnet> subnets_;
};

} // namespace ov

template <>
struct std::hash<ov::WakeNetwork> {
    std::size_t operator()(const ov::WakeNetwork& network) const noexcept;
};
