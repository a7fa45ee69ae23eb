#include "platform/network/CableStateEvaluator.h"

#include <algorithm>
#include <string>
#include <variant>

namespace ov::CableStateEvaluator {

namespace {

int orderOf(const CableState& state) {
    struct Order {
        int operator()(const CableState::Linked&) const { return 0; }
        int operator()(const CableState::LinkedNotReady&) const { return 1; }
        int operator()(const CableState::AwaitingAccessoryApproval&) const { return 2; }
        int operator()(const CableState::PluggedNotThunderbolt&) const { return 3; }
        int operator()(const CableState::None&) const { return 4; }
        int operator()(const CableState::Unknown&) const { return 5; }
        int operator()(const CableState::NoThunderboltHardware&) const { return 6; }
    };
    return std::visit(Order{}, state.value());
}

CableState stateWithoutThunderboltPorts(const LinkInventory& inventory) {
    const BridgeRecord* automatic = nullptr;
    for (const auto& bridge : inventory.bridges) {
        if (bridge.isAutomaticThunderboltBridge) {
            automatic = &bridge;
            break;
        }
    }
    const InterfaceRecord* record = automatic ? inventory.record(automatic->name) : nullptr;
    if (record == nullptr) {
        return inventory.isRegistryReadable ? CableState::noThunderboltHardware() : CableState::unknown();
    }
    if (!record->hasActiveLink) {
        return CableState::none();
    }
    return record->hasLinkLocalAddress ? CableState::linked({}) : CableState::linkedNotReady(LinkNotReadyReason::configuring);
}

std::optional<PluggedCableCause> pluggedCause(const LinkInventory& inventory) {
    for (const auto& record : inventory.interfaces) {
        const auto kind = record.hardware.kind;
        if ((kind == InterfaceHardware::Kind::usbLinkToMac || kind == InterfaceHardware::Kind::usbDeviceMode) &&
            (record.hasActiveLink || record.hasLinkLocalAddress)) {
            return PluggedCableCause::cableOrPort;
        }
    }
    return std::nullopt;
}

CableState linkedState(const InterfaceRecord& port, const LinkInventory& inventory) {
    if (port.hasLinkLocalAddress) {
        return CableState::linked({});
    }
    std::string carrier = port.name;
    const BridgeRecord* bridge = nullptr;
    for (const auto& candidate : inventory.bridges) {
        if (std::find(candidate.members.begin(), candidate.members.end(), port.name) != candidate.members.end()) {
            bridge = &candidate;
            break;
        }
    }
    if (bridge != nullptr) {
        carrier = bridge->name;
    } else if (!inventory.isConfigurationReadable) {
        return CableState::unknown();
    }
    if (const auto* record = inventory.record(carrier); record != nullptr && record->hasLinkLocalAddress) {
        return CableState::linked({});
    }
    // The kernel gives an up link its link-local address itself: until it has one, it is configuring.
    return CableState::linkedNotReady(LinkNotReadyReason::configuring);
}

std::vector<const InterfaceRecord*> activePorts(const LinkInventory& inventory) {
    std::vector<const InterfaceRecord*> active;
    for (const auto* port : inventory.thunderboltPorts()) {
        if (port->hasActiveLink) {
            active.push_back(port);
        }
    }
    return active;
}

} // namespace

std::optional<CableState> prevailing(const std::vector<CableState>& among) {
    const CableState* best = nullptr;
    for (const auto& state : among) {
        if (best == nullptr || orderOf(state) < orderOf(*best)) {
            best = &state;
        }
    }
    return best ? std::optional<CableState>(*best) : std::nullopt;
}

CableState cableState(const LinkInventory& inventory) {
    if (inventory.thunderboltPorts().empty()) {
        auto state = stateWithoutThunderboltPorts(inventory);
        if (state.as<CableState::NoThunderboltHardware>() && pluggedCause(inventory)) {
            return CableState::pluggedNotThunderbolt(PluggedCableCause::macWithoutThunderbolt);
        }
        return state;
    }
    const auto active = activePorts(inventory);
    if (!active.empty()) {
        std::vector<CableState> states;
        for (const auto* port : active) {
            states.push_back(linkedState(*port, inventory));
        }
        return *prevailing(states);
    }
    if (const auto cause = pluggedCause(inventory)) {
        return CableState::pluggedNotThunderbolt(*cause);
    }
    return CableState::none();
}

std::optional<CableState> cableBesideThunderbolt(const LinkInventory&) {
    // Receptacle numbers are not known here, so no other receptacle can be told apart.
    return std::nullopt;
}

std::int64_t linkedPeerCount(const LinkInventory& inventory) {
    if (inventory.thunderboltPorts().empty()) {
        return stateWithoutThunderboltPorts(inventory).as<CableState::Linked>() ? 1 : 0;
    }
    std::int64_t count = 0;
    for (const auto* port : activePorts(inventory)) {
        count += linkedState(*port, inventory).as<CableState::Linked>() ? 1 : 0;
    }
    return count;
}

} // namespace ov::CableStateEvaluator
