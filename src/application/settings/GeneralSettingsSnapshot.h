#pragma once

#include "application/files/DisplayFileSharing.h"
#include "application/settings/OpenAtLoginState.h"
#include "application/settings/PermissionsSettingsSnapshot.h"
#include "core/account/DisplayAccountStatus.h"
#include "core/identity/Identifier.h"
#include "core/peer/Role.h"
#include "core/session/Permissions.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The Display account section of the General tab.
struct DisplayAccountSection {
    DisplayAccountStatus status;
    bool isChecked = false;
    bool canStop = false;
    bool hasComputer = false;
    bool isBusy = false;
    bool stopFailed = false;
    bool accountKept = false;
    bool accountExists = false;
    std::optional<OldDisplayAccount> oldAccount;

    friend bool operator==(const DisplayAccountSection&, const DisplayAccountSection&) = default;
};

/// Window return (computer role).
struct WindowFeatureSettings {
    bool returnsWindows = false;
    AccessibilityPermission accessibility = AccessibilityPermission::notGranted;

    friend bool operator==(const WindowFeatureSettings&, const WindowFeatureSettings&) = default;
};

/// This computer's keyboard and mouse per remembered Mac display (computer role).
struct KeyboardMouseSettings {
    struct Row {
        InstallationID id;
        std::string name;
        bool isOn = true;
        friend bool operator==(const Row&, const Row&) = default;
    };
    std::vector<Row> rows;
    AccessibilityPermission accessibility = AccessibilityPermission::notGranted;

    friend bool operator==(const KeyboardMouseSettings&, const KeyboardMouseSettings&) = default;
};

/// File sharing with computers (display role).
struct DisplayFilesSettings {
    bool sharesFiles = false;
    bool sharesExternalDisks = false;
    /// In the order file sharing lists its approvals; two with one name stay two.
    std::vector<AllowedComputer> allowedComputers;

    friend bool operator==(const DisplayFilesSettings&, const DisplayFilesSettings&) = default;
};

/// Everything the General settings tab shows. Groups of the other role are absent, never empty:
/// `showsMenuBarItem`, `windows` and `keyboardMouse` belong to the computer role, `files` to the
/// display role.
struct GeneralSettingsSnapshot {
    Role role = Role::display;
    ComputerRoleAvailability computerAvailability = ComputerRoleAvailability::available();
    OpenAtLoginStatus opensAtLogin = OpenAtLoginStatus::unsupported();
    std::optional<OpenAtLoginProblem> openAtLoginProblem;
    /// The login entry the session reads that the switch will not change, and why.
    std::optional<LoginEntryHold> loginEntryHold;
    /// What opens the programs that start at login here, for a button that fixes open at login.
    SettingsPaneOpening loginItemsOpening = SettingsPaneOpening::none;
    std::optional<bool> showsMenuBarItem;
    SettingsAppStyle settingsApp = SettingsAppStyle::systemSettings;
    std::optional<DisplayAccountSection> displayAccount;
    bool openAtLoginHeld = false;
    std::optional<WindowFeatureSettings> windows;
    std::optional<KeyboardMouseSettings> keyboardMouse;
    std::optional<DisplayFilesSettings> files;

    /// This copy runs inside the Display account.
    bool isDisplayAccount() const noexcept {
        return displayAccount && std::holds_alternative<DisplayAccountStatus::ThisIsTheDisplayAccount>(displayAccount->status.value);
    }

    friend bool operator==(const GeneralSettingsSnapshot&, const GeneralSettingsSnapshot&) = default;
};

} // namespace ov
