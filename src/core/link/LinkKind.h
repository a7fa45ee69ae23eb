#pragma once

#include "core/common/EnumTokens.h"

#include <optional>

namespace ov {

/// The medium of a link. Cases keep their declaration order for tokens, but links compare by how
/// good they are (`rank`), not by case order: remote sorts just above unknown.
enum class LinkKind { unknown, deviceCable, usbNetwork, wifi, ethernet, thunderbolt, remote };

template <>
struct EnumTokens<LinkKind> {
    static constexpr std::array<std::string_view, 7> tokens{"unknown",  "deviceCable", "usbNetwork", "wifi",
                                                            "ethernet", "thunderbolt", "remote"};
};

/// A greater rank is the better link.
constexpr int rank(LinkKind kind) noexcept {
    switch (kind) {
    case LinkKind::unknown: return 0;
    case LinkKind::remote: return 1;
    case LinkKind::deviceCable: return 2;
    case LinkKind::usbNetwork: return 3;
    case LinkKind::wifi: return 4;
    case LinkKind::ethernet: return 5;
    case LinkKind::thunderbolt: return 6;
    }
    return 0;
}

// All four are declared so that none of the built-in case-order comparisons is ever picked.
constexpr bool operator<(LinkKind a, LinkKind b) noexcept { return rank(a) < rank(b); }
constexpr bool operator>(LinkKind a, LinkKind b) noexcept { return rank(a) > rank(b); }
constexpr bool operator<=(LinkKind a, LinkKind b) noexcept { return rank(a) <= rank(b); }
constexpr bool operator>=(LinkKind a, LinkKind b) noexcept { return rank(a) >= rank(b); }

/// Every kind is measured except remote links.
constexpr bool isMeasured(LinkKind kind) noexcept { return kind != LinkKind::remote; }
constexpr bool isCable(LinkKind kind) noexcept {
    return kind == LinkKind::deviceCable || kind == LinkKind::usbNetwork || kind == LinkKind::thunderbolt;
}
/// The two cable links between two computers.
constexpr bool isMacCable(LinkKind kind) noexcept {
    return kind == LinkKind::usbNetwork || kind == LinkKind::thunderbolt;
}

/// The link class a user prefers for a display.
enum class PreferredLinkClass { automatic, thunderbolt, ethernet, wifi, network };

template <>
struct EnumTokens<PreferredLinkClass> {
    static constexpr std::array<std::string_view, 5> tokens{"automatic", "thunderbolt", "ethernet", "wifi", "network"};
};

/// The single kind the class prefers; none for automatic and network.
constexpr std::optional<LinkKind> linkKind(PreferredLinkClass preferred) noexcept {
    switch (preferred) {
    case PreferredLinkClass::thunderbolt: return LinkKind::thunderbolt;
    case PreferredLinkClass::ethernet: return LinkKind::ethernet;
    case PreferredLinkClass::wifi: return LinkKind::wifi;
    case PreferredLinkClass::automatic:
    case PreferredLinkClass::network: break;
    }
    return std::nullopt;
}

/// The onboarding's choice between a cable and the network.
enum class ConnectionChoice { cable, network };

template <>
struct EnumTokens<ConnectionChoice> {
    static constexpr std::array<std::string_view, 2> tokens{"cable", "network"};
};

inline constexpr ConnectionChoice recommendedConnectionChoice = ConnectionChoice::cable;

/// The kind of device at the other end (or this display, a computer); the tokens are the wire's
/// and the stored files' spelling.
enum class DeviceKind { computer, iPad, iPhone };

template <>
struct EnumTokens<DeviceKind> {
    static constexpr std::array<std::string_view, 3> tokens{"mac", "iPad", "iPhone"};
};

OV_DECLARE_STORED_ENUM(LinkKind);
OV_DECLARE_STORED_ENUM(PreferredLinkClass);
OV_DECLARE_STORED_ENUM(ConnectionChoice);
OV_DECLARE_STORED_ENUM(DeviceKind);

} // namespace ov
