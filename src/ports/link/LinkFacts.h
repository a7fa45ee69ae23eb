#pragma once

#include "core/link/CableState.h"
#include "core/link/LinkKind.h"
#include "ports/channel/NetworkInterfaceID.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov {

/// One network interface as the inspector classified it.
struct ClassifiedInterface {
    NetworkInterfaceID interface;
    LinkKind kind = LinkKind::unknown;
    bool hasActiveLink = false;
    bool hasLinkLocalAddress = false;
    bool hasIPv4Address = false;
    bool isUnidentifiedBridge = false;

    /// An active link with an IPv6 link-local address; IPv4 plays no part.
    bool isLive() const noexcept { return hasActiveLink && hasLinkLocalAddress; }

    friend bool operator==(const ClassifiedInterface&, const ClassifiedInterface&) = default;
};

/// The cable state and the classified interfaces, as the link inspector reports them.
struct LinkFacts {
    CableState cable = CableState::unknown();
    /// A second cable state read from the Thunderbolt ports, beside `cable`.
    std::optional<CableState> cableBesideThunderbolt;
    /// In inventory order.
    std::vector<ClassifiedInterface> interfaces;
    std::int64_t thunderboltPeers = 0;

    /// Without a peer count: 1 for a linked cable, 0 otherwise.
    static LinkFacts make(CableState cable, std::vector<ClassifiedInterface> interfaces,
                          std::optional<std::int64_t> thunderboltPeers = std::nullopt,
                          std::optional<CableState> cableBesideThunderbolt = std::nullopt);
    /// The facts before anything was read: cable unknown, no interfaces, no peers.
    static LinkFacts unread() { return make(CableState::unknown(), {}); }

    /// Some Wi-Fi interface is live.
    bool isWifiAvailable() const noexcept;

    friend bool operator==(const LinkFacts&, const LinkFacts&) = default;
};

/// An IPv6 link-local address (fe80::/10).
class LinkLocalAddress {
public:
    static constexpr std::size_t byteCount = 16;

    /// None unless exactly 16 bytes starting 0xFE and then 0x80 to 0xBF.
    static std::optional<LinkLocalAddress> fromOctets(std::span<const std::uint8_t> octets);

    const std::vector<std::uint8_t>& octets() const noexcept { return octets_; }

    friend bool operator==(const LinkLocalAddress&, const LinkLocalAddress&) = default;

private:
    explicit LinkLocalAddress(std::vector<std::uint8_t> octets) : octets_(std::move(octets)) {}
    std::vector<std::uint8_t> octets_;
};

} // namespace ov

template <>
struct std::hash<ov::ClassifiedInterface> {
    std::size_t operator()(const ov::ClassifiedInterface& i) const noexcept {
        return ov::hashValues(i.interface, i.kind, i.hasActiveLink, i.hasLinkLocalAddress, i.hasIPv4Address,
                              i.isUnidentifiedBridge);
    }
};
template <>
struct std::hash<ov::LinkFacts> {
    std::size_t operator()(const ov::LinkFacts& facts) const noexcept;
};
template <>
struct std::hash<ov::LinkLocalAddress> {
    std::size_t operator()(const ov::LinkLocalAddress& address) const noexcept {
        std::size_t seed = 0;
        for (const auto octet : address.octets()) {
            ov::hashCombine(seed, octet);
        }
        return seed;
    }
};
