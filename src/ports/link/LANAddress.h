#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ov {

/// A usable private-network IPv4 address of a display.
class LANAddress {
public:
    static constexpr std::size_t byteCount = 4;

    /// None unless exactly 4 octets of a usable address: a first octet of 0, 127 or 224 and above
    /// (this network, loopback, multicast and reserved) is refused, and so is 169.254.0.0/16.
    static std::optional<LANAddress> fromOctets(std::span<const std::uint8_t> octets);

    const std::vector<std::uint8_t>& octets() const noexcept { return octets_; }

    friend bool operator==(const LANAddress&, const LANAddress&) = default;

private:
    explicit LANAddress(std::vector<std::uint8_t> octets) : octets_(std::move(octets)) {}
    std::vector<std::uint8_t> octets_;
};

inline std::optional<LANAddress> LANAddress::fromOctets(std::span<const std::uint8_t> octets) {
    if (octets.size() != byteCount) {
        return std::nullopt;
    }
    const auto first = octets[0];
    if (first == 0 || first == 127 || first >= 224 || (first == 169 && octets[1] == 254)) {
        return std::nullopt;
    }
    return LANAddress(std::vector<std::uint8_t>(octets.begin(), octets.end()));
}

} // namespace ov

template <>
struct std::hash<ov::LANAddress> {
    std::size_t operator()(const ov::LANAddress& address) const noexcept {
        std::size_t seed = 0;
        for (const auto octet : address.octets()) {
            seed = seed * 257U + octet;
        }
        return seed;
    }
};
