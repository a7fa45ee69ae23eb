#include "core/wake/WakeNetwork.h"

#include "core/common/HashCombine.h"

#include <algorithm>

namespace ov {
namespace {

template <typename T>
bool sharesElement(const std::set<T>& first, const std::set<T>& second) {
    return std::any_of(first.begin(), first.end(), [&](const T& element) { return second.contains(element); });
}

} // namespace

WakeNetwork::WakeNetwork(std::set<HardwareAddress> routers, std::set<WakeSubnet> subnets)
    : routers_(std::move(routers)), subnets_(std::move(subnets)) {
    std::erase_if(routers_, [](const HardwareAddress& router) { return router.isHidden(); });
}

WakeNetwork WakeNetwork::kept() const {
    if (!routers_.empty()) {
        return WakeNetwork(routers_, {});
    }
    return *this;
}

bool WakeNetwork::isMet(const WakeNetwork& other) const {
    if (!routers_.empty()) {
        return sharesElement(routers_, other.routers_);
    }
    return sharesElement(subnets_, other.subnets_);
}

WakeNetwork WakeNetwork::unionWith(const WakeNetwork& other) const {
    auto routers = routers_;
    routers.insert(other.routers_.begin(), other.routers_.end());
    auto subnets = subnets_;
    subnets.insert(other.subnets_.begin(), other.subnets_.end());
    return WakeNetwork(std::move(routers), std::move(subnets));
}

} // namespace ov

std::size_t std::hash<ov::WakeNetwork>::operator()(const ov::WakeNetwork& network) const noexcept {
    return ov::hashOfRange(network.subnets(), ov::hashOfRange(network.routers()));
}
