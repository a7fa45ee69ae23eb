/*
 * Assembles link facts, answers whether Wi-Fi is live, admits link-local addresses and hashes the
 * facts. The hash covers the same four fields that equality compares, so a field added to one
 * belongs in the other.
 */
#include "ports/link/LinkFacts.h"

#include <algorithm>

namespace ov {

LinkFacts LinkFacts::make(CableState cable, std::vector<ClassifiedInterface> interfaces,
                          std::optional<std::int64_t> thunderboltPeers, std::optional<CableState> cableBesideThunderbolt) {
    LinkFacts facts;
    // Read before the move below, which leaves `cable` unfit to be asked.
    const bool linked = cable.as<CableState::Linked>() != nullptr;
    facts.cable = std::move(cable);
    facts.cableBesideThunderbolt = std::move(cableBesideThunderbolt);
    facts.interfaces = std::move(interfaces);
    // A given count wins even when it is 0: a linked cable with 0 peers stays 0, and only an
    // absent count becomes 1.
    facts.thunderboltPeers = thunderboltPeers.value_or(linked ? 1 : 0);
    return facts;
}

bool LinkFacts::isWifiAvailable() const noexcept {
    return std::any_of(interfaces.begin(), interfaces.end(), [](const ClassifiedInterface& interface) {
        return interface.kind == LinkKind::wifi && interface.isLive();
    });
}

std::optional<LinkLocalAddress> LinkLocalAddress::fromOctets(std::span<const std::uint8_t> octets) {
    // The length test comes first, so an empty span is never indexed.
    if (octets.size() != byteCount || octets[0] != 0xFE || octets[1] < 0x80 || octets[1] > 0xBF) {
        return std::nullopt;
    }
    return LinkLocalAddress(std::vector<std::uint8_t>(octets.begin(), octets.end()));
}

} // namespace ov

std::size_t std::hash<ov::LinkFacts>::operator()(const ov::LinkFacts& facts) const noexcept {
    std::size_t seed = std::hash<ov::CableState>{}(facts.cable);
    // Adding 1 keeps a present state whose hash is 0 apart from an absent one.
    ov::hashCombine(seed, facts.cableBesideThunderbolt ? std::hash<ov::CableState>{}(*facts.cableBesideThunderbolt) + 1 : 0);
    for (const auto& interface : facts.interfaces) {
        ov::hashCombine(seed, std::hash<ov::ClassifiedInterface>{}(interface));
    }
    ov::hashCombine(seed, std::hash<std::int64_t>{}(facts.thunderboltPeers));
    return seed;
}
