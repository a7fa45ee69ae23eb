/*
 * Derives a link kind for each interface from its hardware record, and for a bridge from the
 * interfaces it bridges. `kindOf` is the centre: it sends bridges to `bridgeKind` and judges the
 * rest by hardware, functional type and USB marks. `classifiedInterfaces` runs it over the whole
 * inventory, drops what stays unknown unless it is a bridge, and sorts the rest. The classifier
 * holds only a reference, so the inventory must outlive it.
 */
#include "platform/network/InterfaceClassifier.h"

#include <algorithm>

namespace ov {

namespace {

LinkKind byFunctionalType(InterfaceFunctionalType type) {
    switch (type) {
    case InterfaceFunctionalType::wired: return LinkKind::ethernet;
    case InterfaceFunctionalType::wifiInfrastructure: return LinkKind::wifi;
    // Loopback, cellular, peer-to-peer Wi-Fi and other types end here and so drop out of the list.
    default: return LinkKind::unknown;
    }
}

int precedence(LinkKind kind) {
    switch (kind) {
    case LinkKind::thunderbolt: return 0;
    case LinkKind::ethernet: return 1;
    case LinkKind::wifi: return 2;
    case LinkKind::usbNetwork: return 3;
    case LinkKind::deviceCable: return 4;
    case LinkKind::remote: return 5;
    case LinkKind::unknown: return 6;
    }
    return 6;
}

} // namespace

bool InterfaceClassifier::isBridge(const InterfaceRecord& record) const {
    return record.isBridge || inventory_.bridge(record.name) != nullptr;
}

LinkKind InterfaceClassifier::kind(std::string_view of) const {
    const auto* record = inventory_.record(of);
    return record ? kindOf(*record) : LinkKind::unknown;
}

LinkKind InterfaceClassifier::kindOf(const InterfaceRecord& record) const {
    // Bridges go first: a listed bridge of wired type would otherwise pass for Ethernet through
    // the virtual-link case below.
    if (isBridge(record)) {
        return bridgeKind(record);
    }
    using Kind = InterfaceHardware::Kind;
    const auto& marks = record.usbFunctionMarks;
    // A hidden interface mark always rules the function out. Without it, either a listing by the
    // system or a hidden configuration mark is enough.
    const bool shownUSBFunction = !marks.hiddenInterface && (record.isListedBySystem || marks.hiddenConfiguration);
    switch (record.hardware.kind) {
    case Kind::thunderboltPort: return LinkKind::thunderbolt;
    case Kind::virtualLink: return record.isListedBySystem ? byFunctionalType(record.functionalType) : LinkKind::unknown;
    case Kind::networkController: return byFunctionalType(record.functionalType);
    case Kind::usbLinkToMac:
    case Kind::usbDeviceMode: return shownUSBFunction ? LinkKind::usbNetwork : LinkKind::unknown;
    case Kind::usbLinkToHandset:
        return shownUSBFunction && record.hasLinkLocalAddress ? LinkKind::deviceCable : LinkKind::unknown;
    case Kind::otherHandsetFunction: return LinkKind::unknown;
    }
    return LinkKind::unknown;
}

LinkKind InterfaceClassifier::bridgeKind(const InterfaceRecord& record) const {
    const auto* bridge = inventory_.bridge(record.name);
    // The kernel can call an interface a bridge that the configuration does not know; its members
    // are then unknown too.
    if (bridge == nullptr) {
        return LinkKind::unknown;
    }
    // With no Thunderbolt port in the inventory the members can prove nothing, so the
    // configuration's own flag decides.
    if (inventory_.thunderboltPorts().empty()) {
        return bridge->isAutomaticThunderboltBridge ? LinkKind::thunderbolt : LinkKind::unknown;
    }
    std::vector<const InterfaceRecord*> members;
    for (const auto& name : bridge->members) {
        if (const auto* member = inventory_.record(name)) {
            members.push_back(member);
        }
    }
    std::vector<const InterfaceRecord*> candidates;
    std::copy_if(members.begin(), members.end(), std::back_inserter(candidates),
                 [](const InterfaceRecord* member) { return member->hasActiveLink; });
    // With no active member, all recorded members are judged. An active Thunderbolt port beside an
    // inactive Ethernet member gives Thunderbolt; with both inactive the bridge stays unknown.
    if (candidates.empty()) {
        candidates = members;
    }
    // `all_of` is true for an empty range, so a bridge without recorded members would pass for
    // Thunderbolt without this check.
    if (candidates.empty()) {
        return LinkKind::unknown;
    }
    const bool allThunderbolt = std::all_of(candidates.begin(), candidates.end(), [](const InterfaceRecord* member) {
        return member->hardware.kind == InterfaceHardware::Kind::thunderboltPort;
    });
    return allThunderbolt ? LinkKind::thunderbolt : LinkKind::unknown;
}

std::vector<ClassifiedInterface> InterfaceClassifier::classifiedInterfaces() const {
    std::vector<ClassifiedInterface> listed;
    for (const auto& record : inventory_.interfaces) {
        const auto kind = kindOf(record);
        const bool bridge = isBridge(record);
        if (kind == LinkKind::unknown && !bridge) {
            continue;
        }
        bool active = record.hasActiveLink;
        if (const auto* stored = inventory_.bridge(record.name)) {
            bool anyMember = false;
            bool anyActive = false;
            for (const auto& name : stored->members) {
                if (const auto* member = inventory_.record(name)) {
                    anyMember = true;
                    anyActive = anyActive || member->hasActiveLink;
                }
            }
            // A bridge can be up with nothing behind it, so it also needs one active member. When
            // none of its members has a record, its own link state stands.
            if (anyMember) {
                active = active && anyActive;
            }
        }
        ClassifiedInterface entry;
        entry.interface = NetworkInterfaceID{record.name};
        entry.kind = kind;
        entry.hasActiveLink = active;
        entry.hasLinkLocalAddress = record.hasLinkLocalAddress;
        entry.hasIPv4Address = record.hasIPv4Address;
        // Only bridges get this far with an unknown kind, so the kind alone is enough here.
        entry.isUnidentifiedBridge = kind == LinkKind::unknown;
        listed.push_back(std::move(entry));
    }
    std::stable_sort(listed.begin(), listed.end(), [](const ClassifiedInterface& a, const ClassifiedInterface& b) {
        const int pa = precedence(a.kind);
        const int pb = precedence(b.kind);
        if (pa != pb) {
            return pa < pb;
        }
        return a.interface.systemName < b.interface.systemName;
    });
    return listed;
}

} // namespace ov
