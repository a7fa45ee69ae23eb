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

} // namespace

ConnectionSource ConnectionSource::of(const PeerIPAddress& address, std::uint32_t scopeId) noexcept {
    ConnectionSource source;
    auto octets = address.octets();
    if (isIPv4Mapped(octets)) {
        octets = octets.subspan(12);
    }
    if (octets.size() == 4) {
        std::copy(octets.begin(), octets.end(), source.prefix_.begin());
        source.length_ = 4;
        return source;
    }
    std::copy(octets.begin(), octets.begin() + 8, source.prefix_.begin());
    source.length_ = 8;
    source.scope_ = address.isLinkLocal() ? scopeId : 0;
    return source;
}

std::string ConnectionSource::text() const {
    if (length_ == 4) {
        return fmt::format("{}.{}.{}.{}", prefix_[0], prefix_[1], prefix_[2], prefix_[3]);
    }
    // The prefix's groups, its trailing zero groups written as "::" the way people write a /64.
    std::array<unsigned, 4> groups{};
    for (std::size_t index = 0; index < groups.size(); ++index) {
        groups[index] = static_cast<unsigned>(prefix_[2 * index] << 8 | prefix_[2 * index + 1]);
    }
    std::size_t kept = groups.size();
    while (kept > 0 && groups[kept - 1] == 0) {
        --kept;
    }
    std::string prefix;
    for (std::size_t index = 0; index < kept; ++index) {
        prefix += fmt::format("{}{:x}", index == 0 ? "" : ":", groups[index]);
    }
    std::string text = "the addresses of " + prefix + "::/64";
    if (scope_ != 0) {
        text += fmt::format(" on interface {}", scope_);
    }
    return text;
}

} // namespace ov

std::size_t std::hash<ov::ConnectionSource>::operator()(const ov::ConnectionSource& source) const noexcept {
    return ov::hashValues(ov::hashOfRange(source.prefix_), source.length_, source.scope_);
}
