#pragma once

#include "computer/core/attention/AttentionItem.h"
#include "computer/core/session/ComputerSessionPhase.h"
#include "computer/core/session/ConnectedDetails.h"
#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

/// The status of one display row: its session, or the block that keeps sessions from starting.
/// A running picture is never hidden behind a block.
struct DisplayRowStatus {
    std::optional<ComputerSessionPhase> session; ///< none: `blocked`
    SessionBlock block;                          ///< `blocked` only

    static DisplayRowStatus sessionRow(ComputerSessionPhase phase) { return {std::move(phase), {}}; }
    static DisplayRowStatus blocked(SessionBlock block) { return {std::nullopt, block}; }

    static DisplayRowStatus make(const ComputerSessionPhase& phase, const std::optional<SessionBlock>& block);
    /// The cable-back state shows as a fresh row.
    static DisplayRowStatus make(const ComputerSessionStatus& status, const std::optional<SessionBlock>& block);

    /// A connected row with the awaited permission replaced; every other row unchanged.
    DisplayRowStatus awaiting(std::optional<PermissionPrompt> prompt) const;

    bool isTrying() const noexcept { return session && session->isTrying(); }
    bool isConnected() const noexcept { return session && session->isConnected(); }
    bool isBusy() const noexcept { return session && session->isBusy(); }
    bool isBlocked() const noexcept { return !session; }

    friend bool operator==(const DisplayRowStatus& a, const DisplayRowStatus& b) noexcept {
        return a.session == b.session && (a.session || a.block == b.block);
    }
};

enum class MenuBarIconLook { outline, busy, attention, filled, usedRemotely };
template <>
struct EnumTokens<MenuBarIconLook> {
    static constexpr std::array<std::string_view, 5> tokens{"outline", "busy", "attention", "filled", "usedRemotely"};
};
OV_DECLARE_STORED_ENUM(MenuBarIconLook);

enum class MenuBarIconAccessory { spinner, attentionBadge };
template <>
struct EnumTokens<MenuBarIconAccessory> {
    static constexpr std::array<std::string_view, 2> tokens{"spinner", "attentionBadge"};
};
OV_DECLARE_STORED_ENUM(MenuBarIconAccessory);

/// The status-menu icon's look from every display row and the items needing attention; the
/// first rule that applies wins.
MenuBarIconLook menuBarIconLook(const std::vector<DisplayRowStatus>& rows, const std::vector<AttentionItem>& attention);

/// The status-menu icon: filled while a picture runs, with a badge for what needs action, or a
/// spinner while a session shows progress.
struct MenuBarIcon {
    bool isFilled = false;
    std::optional<MenuBarIconAccessory> accessory;

    static MenuBarIcon make(const std::vector<ComputerSessionStatus>& sessions, const std::optional<SessionBlock>& block,
                            const std::vector<AttentionItem>& attention);

    friend bool operator==(const MenuBarIcon&, const MenuBarIcon&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::DisplayRowStatus> {
    std::size_t operator()(const ov::DisplayRowStatus& r) const noexcept {
        return r.session ? ov::hashValues(0, *r.session) : ov::hashValues(1, r.block);
    }
};
template <>
struct std::hash<ov::MenuBarIcon> {
    std::size_t operator()(const ov::MenuBarIcon& i) const noexcept { return ov::hashValues(i.isFilled, i.accessory); }
};
