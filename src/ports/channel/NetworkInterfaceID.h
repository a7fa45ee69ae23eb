#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// The system's name of one network interface (for example "eth0"). Every connection port names the
/// interface it runs over with this value. Ordered by the name's bytes, so "en10" sorts before "en2".
struct NetworkInterfaceID {
    std::string systemName;

    /// The interface that has this system index now; none when no interface has it.
    static std::optional<NetworkInterfaceID> fromSystemIndex(std::uint32_t systemIndex);

    friend bool operator==(const NetworkInterfaceID&, const NetworkInterfaceID&) = default;
    friend std::strong_ordering operator<=>(const NetworkInterfaceID&, const NetworkInterfaceID&) = default;
};

/// The medium the network stack reported for a connection's path.
enum class InterfaceMedium { wifi, wired, cellular, loopback, other };

template <>
struct EnumTokens<InterfaceMedium> {
    static constexpr std::array<std::string_view, 5> tokens{"wifi", "wired", "cellular", "loopback", "other"};
};

/// Unused by the display; kept because the channel contract names it.
enum class ChannelLane { interactive, bulk };

template <>
struct EnumTokens<ChannelLane> {
    static constexpr std::array<std::string_view, 2> tokens{"interactive", "bulk"};
};

} // namespace ov

template <>
struct std::hash<ov::NetworkInterfaceID> {
    std::size_t operator()(const ov::NetworkInterfaceID& id) const noexcept {
        return std::hash<std::string>{}(id.systemName);
    }
};
template <>
struct std::hash<ov::InterfaceMedium> : ov::TokenHash<ov::InterfaceMedium> {};
template <>
struct std::hash<ov::ChannelLane> : ov::TokenHash<ov::ChannelLane> {};
