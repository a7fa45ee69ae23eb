#pragma once

#include "core/wake/PeerIPAddress.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ov {

/// Where a connection comes from, as every bound that guards against one hostile host counts it:
/// a host may take any address of the network it sits on, so an IPv6 address counts by its /64
/// (a link-local one by its /64 on the interface it came in on), and what sits behind one IPv4
/// address (a home router's NAT) is one source. An IPv4 address written in IPv6 form counts as
/// that IPv4 address. A plain value that holds its octets inline.
class ConnectionSource {
public:
    /// The source of a connection from `address`; `scopeId` names the interface of a link-local
    /// IPv6 address (ignored for every other address).
    static ConnectionSource of(const PeerIPAddress& address, std::uint32_t scopeId = 0) noexcept;

    /// As a person reads it in a line that tells what the source wrote or holds: "192.0.2.7",
    /// "the addresses of fd00:6f76:1::/64", "the addresses of fe80::/64 on interface 2".
    std::string text() const;

    bool operator==(const ConnectionSource&) const noexcept = default;
    std::strong_ordering operator<=>(const ConnectionSource&) const noexcept = default;

private:
    ConnectionSource() = default;
    /// The IPv4 address, or the IPv6 address's first 64 bits.
    std::array<std::uint8_t, 8> prefix_{};
    /// 4 for an IPv4 address, 8 for an IPv6 prefix.
    std::uint8_t length_ = 0;
    /// The interface of a link-local prefix; 0 for every other source.
    std::uint32_t scope_ = 0;

    friend struct std::hash<ConnectionSource>;
};

} // namespace ov

template <>
struct std::hash<ov::ConnectionSource> {
    std::size_t operator()(const ov::ConnectionSource& source) const noexcept;
};
