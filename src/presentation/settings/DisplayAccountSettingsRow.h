#pragma once

#include "application/settings/GeneralSettingsSnapshot.h"
#include "presentation/settings/DisplayAccountRequirementRow.h"

#include <optional>
#include <string>
#include <vector>

namespace ov::presentation {

/// The General tab's Display account row: its title, caption, buttons in display order, the row
/// about an earlier Display account and the number of text lines the row needs. Pure.
struct DisplayAccountSettingsRow {
    enum class Kind { setUp, setUpAgain, turnOffDiskEncryption, openUsersAndGroups, stopUsing, logOut };

    struct Button {
        Kind kind = Kind::setUp;
        std::string title;
        bool isEnabled = true;
        friend bool operator==(const Button&, const Button&) = default;
    };

    std::string title;
    std::optional<std::string> caption;
    std::vector<Button> buttons;
    std::optional<DisplayAccountRequirementRow> oldAccount;
    /// Lines of the title plus, with a caption, lines of the caption.
    int lines = 0;

    DisplayAccountSettingsRow(const DisplayAccountSection& section, SettingsAppStyle settingsApp);
    DisplayAccountSettingsRow() = default;

    friend bool operator==(const DisplayAccountSettingsRow&, const DisplayAccountSettingsRow&) = default;
};

} // namespace ov::presentation
