#pragma once

#include "application/settings/OpenAtLoginState.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <optional>
#include <string>

namespace ov::presentation {

/// How the open-at-login control is shown: the switch (or none), the note under it and the button
/// beside the note, from the login item's status and the last failed change. Shared by the General
/// tab and the onboarding pages. Pure.
struct OpenAtLoginPresentation {
    enum class Control { on, off, hidden };
    /// `openLoginItems` opens the desktop's settings at the programs that start at login,
    /// `showAutostartFolder` the folder their entries are kept in, where no settings program lists
    /// them; both go through the login-items pane.
    enum class Action {
        openLoginItems,
        openLoginItemsInSystemPreferences,
        moveToInstalledPlace,
        reopen,
        showAutostartFolder
    };

    Control control = Control::hidden;
    std::optional<std::string> note;
    std::optional<Action> action;

    /// A problem's text replaces the status's note, except while login items are unsupported. A
    /// button to the login items is offered only where `loginItems` says something opens them here;
    /// where they are unsupported the note says so and why, and nothing is offered.
    /// A `held` entry shows what the session does with it, and a note that says why the switch
    /// cannot change it, in place of a problem's.
    OpenAtLoginPresentation(const OpenAtLoginStatus& status, std::optional<OpenAtLoginProblem> problem,
                            SettingsPaneOpening loginItems, const std::optional<LoginEntryHold>& held = std::nullopt);
    OpenAtLoginPresentation(Control control, std::optional<std::string> note, std::optional<Action> action)
        : control(control), note(std::move(note)), action(action) {}

    static std::string title(Action action);

    friend bool operator==(const OpenAtLoginPresentation&, const OpenAtLoginPresentation&) = default;
};

} // namespace ov::presentation
