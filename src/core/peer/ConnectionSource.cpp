/*
 * Turns a peer's address into a value that can be widened step by step, from one address to the
 * network or interface around it. The factory settles family, scope and level once; branch() then
 * clears the octets beyond a prefix length taken from the tables here, so two addresses of one
 * network give equal values. Containment, text and hashing all rest on that cleared form.
 */
#include "core/peer/ConnectionSource.h"

#include "core/common/HashCombine.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

namespace ov {

namespace {

/// ::ffff:0:0/96.
bool isIPv4Mapped(std::span<const std::uint8_t> octets) {
    return octets.size() == 16 && std::all_of(octets.begin(), octets.begin() + 10, [](auto octet) { return octet == 0; }) &&
           octets[10] == 0xff && octets[11] == 0xff;
}

/// The prefix lengths of each family's levels, widest first.
constexpr std::array<std::uint8_t, 2> ipv4Bits{24, 32};
constexpr std::array<std::uint8_t, 4> ipv6Bits{48, 56, 64, 128};
/// The interface itself, then the /64 on it.
constexpr std::array<std::uint8_t, 3> linkLocalBits{0, 64, 128};

} // namespace

ConnectionSource ConnectionSource::of(const PeerIPAddress& address, std::uint32_t scopeId) noexcept {
    ConnectionSource source;
    auto octets = address.octets();
    if (isIPv4Mapped(octets)) {
        octets = octets.subspan(12);
    }
    std::copy(octets.begin(), octets.end(), source.octets_.begin());
    if (octets.size() == 4) {
        source.family_ = Family::ipv4;
    } else if (address.isLinkLocal()) {
        source.family_ = Family::linkLocal;
        // The scope is kept for this family alone; kept for others, it would make one address seen
        // on two interfaces compare unequal.
        source.scope_ = scopeId;
    } else {
        source.family_ = Family::ipv6;
    }
    // levels() reads the family, so this must come after it is set: 1 for IPv4, 3 for IPv6, 2 for
    // link-local.
    source.level_ = static_cast<std::uint8_t>(source.levels() - 1);
    return source;
}

std::size_t ConnectionSource::levels() const noexcept {
    switch (family_) {
    case Family::ipv4:
        return ipv4Bits.size();
    case Family::ipv6:
        return ipv6Bits.size();
    case Family::linkLocal:
        return linkLocalBits.size();
    }
    return 1;
}

std::uint8_t ConnectionSource::bitsAt(std::size_t level) const noexcept {
    switch (family_) {
    case Family::ipv4:
        return ipv4Bits[level];
    case Family::ipv6:
        return ipv6Bits[level];
    case Family::linkLocal:
        return linkLocalBits[level];
    }
    return 0;
}

ConnectionSource ConnectionSource::branch(std::size_t level) const noexcept {
    if (level >= level_) {
        return *this;
    }
    ConnectionSource branch = *this;
    branch.level_ = static_cast<std::uint8_t>(level);
    const std::size_t bits = bitsAt(level);
    const std::size_t whole = bits / 8;
    if (bits % 8 != 0) {
        branch.octets_[whole] = static_cast<std::uint8_t>(branch.octets_[whole] & (0xff << (8 - bits % 8)));
    }
    // For an IPv6 /56, `whole` is 7 and octets 7 to 15 become zero. For the 0 bits of an interface
    // all sixteen do, and scope_ alone tells such branches apart.
    std::fill(branch.octets_.begin() + static_cast<std::ptrdiff_t>(whole + (bits % 8 != 0 ? 1 : 0)),
              branch.octets_.end(), std::uint8_t{0});
    return branch;
}

bool ConnectionSource::holds(const ConnectionSource& other) const noexcept {
    return other.family_ == family_ && other.level_ >= level_ && other.branch(level_) == *this;
}

std::string ConnectionSource::text() const {
    const std::span<const std::uint8_t, 16> octets{octets_};
    if (family_ == Family::ipv4) {
        const auto dotted = fmt::format("{}.{}.{}.{}", octets_[0], octets_[1], octets_[2], octets_[3]);
        return isAddress() ? dotted : fmt::format("the addresses of {}/{}", dotted, bitsAt(level_));
    }
    if (family_ == Family::linkLocal && level_ == 0) {
        return fmt::format("the link-local addresses on interface {}", scope_);
    }
    // A branch is written as its first address, in the standard short form ("fd00:6f76:1::").
    const auto address = PeerIPAddress::fromOctets(octets)->text();
    if (isAddress()) {
        return family_ == Family::linkLocal ? fmt::format("{}%{}", address, scope_) : address;
    }
    auto text = fmt::format("the addresses of {}/{}", address, bitsAt(level_));
    if (family_ == Family::linkLocal) {
        text += fmt::format(" on interface {}", scope_);
    }
    return text;
}

} // namespace ov

std::size_t std::hash<ov::ConnectionSource>::operator()(const ov::ConnectionSource& source) const noexcept {
    return ov::hashValues(ov::hashOfRange(source.octets_), static_cast<std::uint8_t>(source.family_), source.scope_,
                          source.level_);
}
