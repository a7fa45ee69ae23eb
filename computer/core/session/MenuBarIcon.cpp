/*
 * Reduces session phases, an optional block and the attention items to what a row or the menu bar
 * icon shows. `menuBarIconLook` takes finished rows and picks a single look, while
 * `MenuBarIcon::make` builds its own rows from the sessions and keeps fill and accessory apart.
 */
#include "computer/core/session/MenuBarIcon.h"

#include "core/common/StoredForm.h"

#include <algorithm>

namespace ov {

OV_DEFINE_STORED_ENUM(MenuBarIconLook)
OV_DEFINE_STORED_ENUM(MenuBarIconAccessory)

DisplayRowStatus DisplayRowStatus::make(const ComputerSessionPhase& phase, const std::optional<SessionBlock>& block) {
    // A block replaces every phase but a connected one, so a busy row also turns into a blocked
    // one.
    if (block && !phase.isConnected()) {
        return blocked(*block);
    }
    return sessionRow(phase);
}

DisplayRowStatus DisplayRowStatus::make(const ComputerSessionStatus& status, const std::optional<SessionBlock>& block) {
    // The stored phase is dropped before the block is applied: with a block, a cable-back row is
    // blocked even if its phase is connected.
    return make(status.isCableBack ? ComputerSessionPhase::idle(IdleReason::notStarted()) : status.phase, block);
}

DisplayRowStatus DisplayRowStatus::awaiting(std::optional<PermissionPrompt> prompt) const {
    if (!isConnected()) {
        return *this;
    }
    // The change goes into a copy; an empty prompt clears the awaited permission.
    DisplayRowStatus row = *this;
    row.session->details.awaitedPermission = prompt;
    return row;
}

namespace {

bool anyUrgent(const std::vector<AttentionItem>& attention) {
    return std::any_of(attention.begin(), attention.end(), [](const AttentionItem& item) {
        return item.severity() == AttentionSeverity::actionRequired;
    });
}

} // namespace

MenuBarIconLook menuBarIconLook(const std::vector<DisplayRowStatus>& rows, const std::vector<AttentionItem>& attention) {
    const auto any = [&](auto predicate) { return std::any_of(rows.begin(), rows.end(), predicate); };
    if (any([](const DisplayRowStatus& row) { return row.isConnected(); })) {
        return MenuBarIconLook::filled;
    }
    if (any([](const DisplayRowStatus& row) { return row.isBlocked(); }) || anyUrgent(attention)) {
        return MenuBarIconLook::attention;
    }
    if (any([](const DisplayRowStatus& row) { return row.isBusy(); })) {
        return MenuBarIconLook::busy;
    }
    return MenuBarIconLook::outline;
}

MenuBarIcon MenuBarIcon::make(const std::vector<ComputerSessionStatus>& sessions,
                              const std::optional<SessionBlock>& block, const std::vector<AttentionItem>& attention) {
    MenuBarIcon icon;
    bool anyBlocked = false;
    for (const auto& status : sessions) {
        // Passes the phase alone, so `isCableBack` plays no part here. Without sessions a block
        // leaves no badge.
        const auto row = DisplayRowStatus::make(status.phase, block);
        icon.isFilled = icon.isFilled || row.isConnected();
        anyBlocked = anyBlocked || row.isBlocked();
    }
    if (anyBlocked || anyUrgent(attention)) {
        // The badge wins over the spinner, and a filled icon gets no spinner.
        icon.accessory = MenuBarIconAccessory::attentionBadge;
    } else if (!icon.isFilled && std::any_of(sessions.begin(), sessions.end(),
                                             [](const ComputerSessionStatus& s) { return s.showsProgress; })) {
        icon.accessory = MenuBarIconAccessory::spinner;
    }
    return icon;
}

} // namespace ov
