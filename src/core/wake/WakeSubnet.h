#pragma once

#include "core/wake/PeerIPAddress.h"

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ov {

/// A subnet a computer (or this display) was on: the network part of an address, its length in
/// bits and, for IPv4, the router's address on it.
struct WakeSubnet {
    std::vector<std::uint8_t> prefix;
    std::int64_t length = 0;
    std::optional<std::vector<std::uint8_t>> router;

    /// All three must be 4 bytes and the netmask a non-empty run of leading one bits.
    static std::optional<WakeSubnet> ipv4(std::span<const std::uint8_t> address, std::span<const std::uint8_t> netmask,
                                          std::span<const std::uint8_t> router);
    /// A global unicast (2000::/3) or unique local (fc00::/7) address, taken as its /64.
    static std::optional<WakeSubnet> ipv6(std::span<const std::uint8_t> address);

    /// Whether the address lies inside this subnet: same family as the prefix and equal in its first
    /// `length` bits. A prefix of neither 4 nor 8 bytes contains nothing.
    bool contains(const PeerIPAddress& address) const noexcept;

    auto operator<=>(const WakeSubnet&) const = default;
    bool operator==(const WakeSubnet&) const = default;

    /// "prefix", "length" and, only when present, "router".
    nlohmann::json toJson() const;
    /// Throws `StoredFormError` when a required key is missing or of the wrong kind; the values
    /// themselves are not checked.
    static WakeSubnet fromJson(const nlohmann::json& json);
};

} // namespace ov

template <>
struct std::hash<ov::WakeSubnet> {
    std::size_t operator()(const ov::WakeSubnet& subnet) const noexcept;
};
