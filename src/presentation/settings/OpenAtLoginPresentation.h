#pragma once

#include "application/settings/OpenAtLoginState.h"

#include <optional>
#include <string>

namespace ov::presentation {

/// How the open-at-login control is shown: the switch (or none), the note under it and the button
/// beside the note, from the login item's status and the last failed change. Shared by the General
/// tab and the onboarding pages. Pure.
struct OpenAtLoginPresentation {
    enum class Control { on, off, hidden };
    enum class Action { openLoginItems, openLoginItemsInSystemPreferences, moveToInstalledPlace, reopen };

    Control control = Control::hidden;
    std::optional<std::string> note;
    std::optional<Action> action;

    /// A problem's text replaces the status's note, except while login items are unsupported.
    OpenAtLoginPresentation(const OpenAtLoginStatus& status, std::optional<OpenAtLoginProblem> problem);
    OpenAtLoginPresentation(Control control, std::optional<std::string> note, std::optional<Action> action)
        : control(control), note(std::move(note)), action(action) {}

    static std::string title(Action action);

    friend bool operator==(const OpenAtLoginPresentation&, const OpenAtLoginPresentation&) = default;
};

} // namespace ov::presentation
