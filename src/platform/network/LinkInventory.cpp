/*
 * Answers lookups over one inventory snapshot by walking its lists from the front, so the first
 * match wins. The pointers handed out refer to elements of those lists: they hold only while the
 * inventory lives and its lists are not changed.
 */
#include "platform/network/LinkInventory.h"

#include <algorithm>

namespace ov {

std::optional<BitRate> CrossDomainLinkRecord::negotiatedSpeed() const noexcept {
    if (!laneSpeedCode || !laneWidthCode) {
        return std::nullopt;
    }
    // Only known lane speeds and widths are multiplied, so an odd report gives no speed instead of
    // a wrong one. A lane speed of 20 on two lanes gives 40 Gbit/s; 20 on three lanes gives none.
    const int lane = *laneSpeedCode;
    const int lanes = *laneWidthCode;
    if ((lane != 10 && lane != 20 && lane != 40) || (lanes != 1 && lanes != 2)) {
        return std::nullopt;
    }
    return BitRate::gigabitsPerSecond(static_cast<double>(lane * lanes));
}

const InterfaceRecord* LinkInventory::record(std::string_view named) const noexcept {
    for (const auto& record : interfaces) {
        if (record.name == named) {
            return &record;
        }
    }
    return nullptr;
}

const BridgeRecord* LinkInventory::bridge(std::string_view named) const noexcept {
    for (const auto& bridge : bridges) {
        if (bridge.name == named) {
            return &bridge;
        }
    }
    return nullptr;
}

const BridgeRecord* LinkInventory::bridgeContaining(std::string_view member) const noexcept {
    for (const auto& bridge : bridges) {
        if (std::find(bridge.members.begin(), bridge.members.end(), member) != bridge.members.end()) {
            return &bridge;
        }
    }
    return nullptr;
}

std::vector<const InterfaceRecord*> LinkInventory::thunderboltPorts() const {
    std::vector<const InterfaceRecord*> ports;
    for (const auto& record : interfaces) {
        if (record.hardware.kind == InterfaceHardware::Kind::thunderboltPort) {
            ports.push_back(&record);
        }
    }
    return ports;
}

} // namespace ov
