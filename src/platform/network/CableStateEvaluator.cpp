/*
 * Turns one snapshot of ports, receptacles, bridges and network services into the cable's state,
 * the state of a second cable, and a count of linked peers. The three entry points first ask
 * whether Thunderbolt is present or which of its ports have an active link. An active port is
 * judged by where its link-local address sits, on itself or on the bridge that contains it. Weaker
 * signs, such as an occupied receptacle, become candidates from which `prevailingCableState`
 * picks. Nothing is kept between calls, so the answer depends on the inventory alone.
 */
#include "platform/network/CableStateEvaluator.h"

#include "platform/network/RegistryReader.h"

#include "core/link/CableObservation.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace ov::CableStateEvaluator {

namespace {
namespace cable_state_evaluator {

constexpr std::int64_t appleVendor = 0x05ac;

// Explains why an interface with a link has no link-local address. One enabled service in the
// current set settles it as `configuring`, wherever it stands in the list; `serviceDisabled` needs
// at least one matching service and none enabled. A service outside the current set is passed
// over, so an interface with services only in other sets gives `serviceMissing`.
LinkNotReadyReason serviceProblem(std::string_view name, const LinkInventory& inventory) {
    // An unread service list would look the same as an empty one and be reported as
    // `serviceMissing`.
    if (!inventory.areServicesKnown) {
        return LinkNotReadyReason::configuring;
    }
    bool any = false;
    for (const auto& service : inventory.services) {
        if (service.interfaceName != name || !service.isInCurrentSet) {
            continue;
        }
        if (service.isEnabled) {
            return LinkNotReadyReason::configuring;
        }
        any = true;
    }
    return any ? LinkNotReadyReason::serviceDisabled : LinkNotReadyReason::serviceMissing;
}

/// A transport on which the other end is a computer: this machine is its USB device, or it is
/// this machine's USB device and says it is a Mac.
bool isComputerTransport(const USBTransportRecord& transport) {
    if (!transport.isActive) {
        return false;
    }
    if (transport.role == USBDataRole::device) {
        return true;
    }
    // The product name is checked for presence here because the return below dereferences it.
    if (transport.role != USBDataRole::host || transport.vendorID != appleVendor || !transport.productName) {
        return false;
    }
    return RegistryReader::namesComputer(*transport.productName);
}

bool isComputerReceptacle(const ReceptacleRecord& receptacle) {
    return receptacle.isOccupied &&
           std::any_of(receptacle.usbTransports.begin(), receptacle.usbTransports.end(), isComputerTransport);
}

// One Thunderbolt-capable receptacle with a computer outweighs those without: with computers on a
// plain receptacle and then a capable one, the result is `cableOrPort`, in either order. None when
// no receptacle holds a computer.
std::optional<PluggedCableCause> receptacleCause(const std::vector<const ReceptacleRecord*>& receptacles) {
    bool any = false;
    for (const auto* receptacle : receptacles) {
        if (isComputerReceptacle(*receptacle)) {
            if (receptacle->supportsThunderbolt) {
                return PluggedCableCause::cableOrPort;
            }
            any = true;
        }
    }
    return any ? std::optional<PluggedCableCause>(PluggedCableCause::portWithoutThunderbolt) : std::nullopt;
}

// The pointers lead into `inventory` and hold only while it lives and its receptacles stay
// unchanged.
std::vector<const ReceptacleRecord*> all(const LinkInventory& inventory) {
    std::vector<const ReceptacleRecord*> receptacles;
    for (const auto& receptacle : inventory.receptacles) {
        receptacles.push_back(&receptacle);
    }
    return receptacles;
}

std::optional<PluggedCableCause> pluggedCause(const LinkInventory& inventory) {
    if (const auto cause = receptacleCause(all(inventory))) {
        return cause;
    }
    // Reached when no receptacle shows a computer: a USB interface between computers is evidence
    // too, by its link or by its address alone.
    for (const auto& record : inventory.interfaces) {
        const auto kind = record.hardware.kind;
        if ((kind == InterfaceHardware::Kind::usbLinkToMac || kind == InterfaceHardware::Kind::usbDeviceMode) &&
            (record.hasActiveLink || record.hasLinkLocalAddress)) {
            return PluggedCableCause::cableOrPort;
        }
    }
    return std::nullopt;
}

/// No Thunderbolt hardware at all: only the first automatic Thunderbolt bridge can tell more.
CableState stateWithoutThunderboltPorts(const LinkInventory& inventory) {
    const BridgeRecord* automatic = nullptr;
    for (const auto& bridge : inventory.bridges) {
        if (bridge.isAutomaticThunderboltBridge) {
            automatic = &bridge;
            break;
        }
    }
    const InterfaceRecord* record = automatic ? inventory.record(automatic->name) : nullptr;
    // Without a bridge record, absence of hardware may be claimed only if the registry could be
    // read; otherwise the state stays unknown.
    if (record == nullptr) {
        return inventory.isRegistryReadable ? CableState::noThunderboltHardware() : CableState::unknown();
    }
    if (!record->hasActiveLink) {
        return CableState::none();
    }
    return record->hasLinkLocalAddress ? CableState::linked({})
                                       : CableState::linkedNotReady(serviceProblem(automatic->name, inventory));
}

CableState linkedState(const InterfaceRecord& port, const LinkInventory& inventory) {
    ThunderboltLink details;
    // Without this check, a port with no receptacle number would match a link that has none
    // either, and take on its speed and model.
    if (port.hardware.receptacle) {
        for (const auto& link : inventory.crossDomainLinks) {
            if (link.receptacle == port.hardware.receptacle) {
                details.negotiatedSpeed = link.negotiatedSpeed();
                details.peerModelIdentifier = link.modelIdentifier;
                break;
            }
        }
    }
    if (port.hasLinkLocalAddress) {
        return CableState::linked(details);
    }
    // A port inside a bridge may have no address of its own, so the bridge's address and services
    // are looked at instead. With no bridge found and the configuration unreadable, membership
    // can't be ruled out, hence `unknown`.
    std::string carrier = port.name;
    if (const auto* bridge = inventory.bridgeContaining(port.name)) {
        carrier = bridge->name;
    } else if (!inventory.isConfigurationReadable) {
        return CableState::unknown();
    }
    if (const auto* record = inventory.record(carrier); record != nullptr && record->hasLinkLocalAddress) {
        return CableState::linked(details);
    }
    return CableState::linkedNotReady(serviceProblem(carrier, inventory));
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

bool hasThunderbolt(const LinkInventory& inventory) {
    return inventory.hasThunderboltController || !inventory.thunderboltPorts().empty();
}

} // namespace cable_state_evaluator
} // namespace

using namespace cable_state_evaluator;

CableState cableState(const LinkInventory& inventory) {
    if (!hasThunderbolt(inventory)) {
        auto state = stateWithoutThunderboltPorts(inventory);
        // Only the definite absence of hardware is replaced; `unknown`, `none` and the bridge's
        // states pass through. Which cause was found doesn't matter here, only that there is one.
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
        // `states` has one entry for each active port and so isn't empty, which the dereference
        // relies on.
        return *prevailingCableState(states);
    }
    std::vector<CableState> candidates;
    // The other computer is seen across the cable, yet no port has an active link.
    if (!inventory.crossDomainLinks.empty()) {
        candidates.push_back(CableState::linkedNotReady(LinkNotReadyReason::configuring));
    }
    if (std::any_of(inventory.receptacles.begin(), inventory.receptacles.end(),
                    [](const ReceptacleRecord& r) { return r.isOccupied && r.isAwaitingApproval; })) {
        candidates.push_back(CableState::awaitingAccessoryApproval());
    }
    if (const auto cause = pluggedCause(inventory)) {
        candidates.push_back(CableState::pluggedNotThunderbolt(*cause));
    }
    return prevailingCableState(candidates).value_or(CableState::none());
}

// Looks past the receptacles of active Thunderbolt ports for another cable. With receptacle 1
// linked and 2 occupied and awaiting approval, 2 yields `awaitingAccessoryApproval`, while a
// cross-domain link on 1 is ignored. None when no active port names its receptacle, as "beside"
// then has no reference.
std::optional<CableState> cableBesideThunderbolt(const LinkInventory& inventory) {
    std::set<int> used;
    for (const auto* port : activePorts(inventory)) {
        if (port->hardware.receptacle) {
            used.insert(*port->hardware.receptacle);
        }
    }
    if (used.empty()) {
        return std::nullopt;
    }
    std::vector<const ReceptacleRecord*> others;
    for (const auto& receptacle : inventory.receptacles) {
        // A receptacle without a number can't be told apart from those in use, so it is left out.
        if (receptacle.number && receptacle.isOccupied && !used.count(*receptacle.number)) {
            others.push_back(&receptacle);
        }
    }
    std::vector<CableState> candidates;
    if (std::any_of(
            inventory.crossDomainLinks.begin(), inventory.crossDomainLinks.end(),
            [&](const CrossDomainLinkRecord& link) { return link.receptacle && !used.count(*link.receptacle); })) {
        candidates.push_back(CableState::linkedNotReady(LinkNotReadyReason::configuring));
    }
    if (std::any_of(others.begin(), others.end(), [](const ReceptacleRecord* r) { return r->isAwaitingApproval; })) {
        candidates.push_back(CableState::awaitingAccessoryApproval());
    }
    if (const auto cause = receptacleCause(others)) {
        candidates.push_back(CableState::pluggedNotThunderbolt(*cause));
    }
    return prevailingCableState(candidates);
}

// Counts active ports, not bridges: two active ports in one bridge that has a link-local address
// count as 2. Ports not ready or unknown add nothing, and without Thunderbolt the result is at
// most 1.
std::int64_t linkedPeerCount(const LinkInventory& inventory) {
    if (!hasThunderbolt(inventory)) {
        return stateWithoutThunderboltPorts(inventory).as<CableState::Linked>() ? 1 : 0;
    }
    std::int64_t count = 0;
    for (const auto* port : activePorts(inventory)) {
        count += linkedState(*port, inventory).as<CableState::Linked>() ? 1 : 0;
    }
    return count;
}

} // namespace ov::CableStateEvaluator
