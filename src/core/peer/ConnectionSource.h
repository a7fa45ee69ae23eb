#pragma once

#include "core/wake/PeerIPAddress.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ov {

/// Where a connection comes from: its address, and the branches of the address tree it sits in,
/// which every bound that shares room among strangers counts by. The tree, widest level first:
/// an IPv6 address sits in its /48, /56 and /64; an IPv4 address in its /24; a link-local
/// address under the interface it came in on, in its /64 on that interface. An IPv4 address
/// written in IPv6 form is that IPv4 address. Every branch of every family hangs from one root,
/// so the widest branches of all families are siblings.
///
/// A value is either an address (`isAddress()`) or one of its branches (`branch(level)`); two
/// values are equal when they name the same address, or the same branch. A plain value that
/// holds its octets inline and never allocates but for its text.
class ConnectionSource {
public:
    /// The source of a connection from `address`; `scopeId` names the interface of a link-local
    /// IPv6 address (ignored for every other address).
    static ConnectionSource of(const PeerIPAddress& address, std::uint32_t scopeId = 0) noexcept;

    /// How many levels its tree has, the address's own level included: 4 for an IPv6 address,
    /// 3 for a link-local one, 2 for an IPv4 one. The same for a branch as for its addresses.
    std::size_t levels() const noexcept;
    /// Its branch at `level`, 0 being the widest and `levels() - 1` the address itself; a level
    /// at or beyond its own gives itself.
    ConnectionSource branch(std::size_t level) const noexcept;
    /// Its own level: `levels() - 1` for an address.
    std::size_t level() const noexcept { return level_; }
    bool isAddress() const noexcept { return std::size_t{level_} + 1 == levels(); }
    /// Whether `other` (an address or a branch) lies in this branch, or is this.
    bool holds(const ConnectionSource& other) const noexcept;

    /// As a person reads it: an address in its standard short form ("192.0.2.7", "::1",
    /// "fd00:6f76:1::5", "fe80::1%2" with its interface), a branch as the addresses it holds
    /// ("the addresses of fd00:6f76:1::/64", "the addresses of 192.0.2.0/24", "the addresses of
    /// fe80::/64 on interface 2", "the link-local addresses on interface 2").
    std::string text() const;

    bool operator==(const ConnectionSource&) const noexcept = default;
    std::strong_ordering operator<=>(const ConnectionSource&) const noexcept = default;

private:
    enum class Family : std::uint8_t { ipv4, ipv6, linkLocal };

    ConnectionSource() = default;
    /// The prefix length of the branch at `level`.
    std::uint8_t bitsAt(std::size_t level) const noexcept;

    // Values sort by family, interface, octets, then level: an order for maps, nothing more.
    Family family_ = Family::ipv4;
    /// The interface of a link-local address or branch; 0 for every other.
    std::uint32_t scope_ = 0;
    /// The address's octets (4 used for IPv4), those beyond the branch's prefix zero.
    std::array<std::uint8_t, 16> octets_{};
    std::uint8_t level_ = 0;

    friend struct std::hash<ConnectionSource>;
};

} // namespace ov

template <>
struct std::hash<ov::ConnectionSource> {
    std::size_t operator()(const ov::ConnectionSource& source) const noexcept;
};
