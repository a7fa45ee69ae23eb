#include "platform/network/LinkInventory.h"

namespace ov {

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
