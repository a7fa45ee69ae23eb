#pragma once

#include "core/common/StoredFormError.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace ov {

/// An IPv4 (4 octets) or IPv6 (16 octets) address in network order. Holds its octets inline so that
/// copying addresses around a wake round never allocates.
class PeerIPAddress {
public:
    /// None for any length other than 4 or 16.
    static std::optional<PeerIPAddress> fromOctets(std::span<const std::uint8_t> octets) noexcept;

    std::span<const std::uint8_t> octets() const noexcept { return {octets_.data(), count_}; }
    bool isIPv4() const noexcept { return count_ == 4; }
    /// fe80::/10.
    bool isLinkLocal() const noexcept { return count_ == 16 && octets_[0] == 0xfe && (octets_[1] & 0xc0) == 0x80; }

    /// As people write it: dotted IPv4, or IPv6 in its standard short form (RFC 5952: lower-case
    /// groups without leading zeros, the longest run of two or more zero groups as "::", an
    /// IPv4-mapped address as "::ffff:192.0.2.7"), so "::1", never "0:0:0:0:0:0:0:1".
    std::string text() const;

    bool operator==(const PeerIPAddress& other) const noexcept;
    std::strong_ordering operator<=>(const PeerIPAddress& other) const noexcept;

    /// The octets as a list of integers.
    nlohmann::json toJson() const;
    /// Throws `StoredFormError` ("not an IP address") for a list of another length or non-byte entries.
    static PeerIPAddress fromJson(const nlohmann::json& json);

private:
    PeerIPAddress() = default;
    std::array<std::uint8_t, 16> octets_{};
    std::uint8_t count_ = 0;
};

} // namespace ov

template <>
struct std::hash<ov::PeerIPAddress> {
    std::size_t operator()(const ov::PeerIPAddress& address) const noexcept;
};
