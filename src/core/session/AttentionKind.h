/*
 * Names the matters put before the user and derives the severity of each from its place in the
 * enumeration, so the declaration order decides both the ranking and whether action is demanded.
 */
#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>

namespace ov {

enum class AttentionSeverity { actionRequired, notice };
template <>
struct EnumTokens<AttentionSeverity> {
    static constexpr std::array<std::string_view, 2> tokens{"actionRequired", "notice"};
};
OV_DECLARE_STORED_ENUM(AttentionSeverity);

/// Something the user is asked to look at, in urgency order: the kinds that need action come
/// first, and kinds compare by that order (the built-in enumeration order).
enum class AttentionKind {
    screenRecording,
    accessRequired,
    localNetworkDenied,
    thisMachineNeedsUpdate,
    displayNeedsUpdate,
    thunderboltNotReady,
    accessoryApprovalNeeded,
    cableNotThunderbolt,
    cableAvailable,
    networkModeUnavailable,
    connectionGotSlower,
    wifiStutters,
    updateAvailable,
};
template <>
struct EnumTokens<AttentionKind> {
    // The tokens follow the enumerator order, so a new kind needs its token at the same position.
    // The token of thisMachineNeedsUpdate is spelled thisMacNeedsUpdate.
    static constexpr std::array<std::string_view, 13> tokens{
        "screenRecording",        "accessRequired", "localNetworkDenied",  "thisMacNeedsUpdate", "displayNeedsUpdate",
        "thunderboltNotReady",    "accessoryApprovalNeeded", "cableNotThunderbolt", "cableAvailable",
        "networkModeUnavailable", "connectionGotSlower",     "wifiStutters",        "updateAvailable"};
};
OV_DECLARE_STORED_ENUM(AttentionKind);

constexpr AttentionSeverity severity(AttentionKind kind) noexcept {
    // The comparison makes accessoryApprovalNeeded the last kind that needs action;
    // cableNotThunderbolt, declared right after it, is already a notice. A kind inserted before
    // that boundary becomes actionRequired without a change here.
    return kind <= AttentionKind::accessoryApprovalNeeded ? AttentionSeverity::actionRequired
                                                          : AttentionSeverity::notice;
}

} // namespace ov

template <>
struct std::hash<ov::AttentionSeverity> : ov::TokenHash<ov::AttentionSeverity> {};
template <>
struct std::hash<ov::AttentionKind> : ov::TokenHash<ov::AttentionKind> {};
