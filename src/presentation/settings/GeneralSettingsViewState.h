#pragma once

#include "application/settings/GeneralSettingsSnapshot.h"
#include "presentation/settings/DisplayAccountSettingsRow.h"
#include "presentation/settings/OpenAtLoginPresentation.h"
#include "presentation/settings/SettingsChoice.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov::presentation {

/// The keys under which the General tab runs its intents; each drives one busy flag. Two payload
/// cases keep the rows apart: one remembered display's keyboard-and-mouse switch, one allowed
/// computer's removal.
struct GeneralSettingsIntent {
    enum class Kind {
        role,
        opensAtLogin,
        moveToInstalledPlace,
        showsMenuBarItem,
        systemSettings,
        setUpDisplayAccount,
        stopUsing,
        returnsWindows,
        keyboardMouse,
        sharesFiles,
        sharesExternalDisks,
        removeAllowedComputer,
    };

    Kind kind = Kind::role;
    std::optional<InstallationID> display; ///< keyboardMouse only
    std::string computer;                  ///< removeAllowedComputer only: the computer's `AllowedComputer::id`

    static GeneralSettingsIntent of(Kind kind) { return {kind, std::nullopt, {}}; }
    static GeneralSettingsIntent keyboardMouse(InstallationID display) { return {Kind::keyboardMouse, display, {}}; }
    static GeneralSettingsIntent removeAllowedComputer(std::string id) {
        return {Kind::removeAllowedComputer, std::nullopt, std::move(id)};
    }

    friend bool operator==(const GeneralSettingsIntent&, const GeneralSettingsIntent&) = default;
};

/// A question the General tab waits on, with the names of the computers connected when it was asked
/// (empty for the stop question).
struct PendingConfirmation {
    struct ChangeRole {
        Role to = Role::display;
        friend bool operator==(const ChangeRole&, const ChangeRole&) = default;
    };
    struct MoveToInstalledPlace {
        friend bool operator==(const MoveToInstalledPlace&, const MoveToInstalledPlace&) = default;
    };
    struct Reopen {
        friend bool operator==(const Reopen&, const Reopen&) = default;
    };
    struct StopUsingDisplayAccount {
        friend bool operator==(const StopUsingDisplayAccount&, const StopUsingDisplayAccount&) = default;
    };
    using Action = std::variant<ChangeRole, MoveToInstalledPlace, Reopen, StopUsingDisplayAccount>;

    Action action = MoveToInstalledPlace{};
    std::vector<std::string> connectedComputers;

    friend bool operator==(const PendingConfirmation&, const PendingConfirmation&) = default;
};

/// The window-return group (computer role).
struct WindowsGroupState {
    bool returnsWindows = false;
    bool isAvailable = false;
    std::optional<std::string> returnsCaption;
    bool isReturnBusy = false;
    friend bool operator==(const WindowsGroupState&, const WindowsGroupState&) = default;
};

/// The keyboard-and-mouse group (computer role): one switch per remembered display.
struct KeyboardMouseGroupState {
    struct Row {
        InstallationID id;
        std::string name;
        bool isOn = false;
        bool isBusy = false;
        friend bool operator==(const Row&, const Row&) = default;
    };
    std::vector<Row> rows;
    bool isAvailable = false;
    std::optional<std::string> caption;

    KeyboardMouseGroupState(const KeyboardMouseSettings& settings,
                            const std::function<bool(const GeneralSettingsIntent&)>& isRunning);
    KeyboardMouseGroupState() = default;
    friend bool operator==(const KeyboardMouseGroupState&, const KeyboardMouseGroupState&) = default;
};

/// The file-sharing group (display role).
struct DisplayFilesGroupState {
    struct Computer {
        AllowedComputer computer;
        bool isRemoving = false;
        /// What tells computers of the same name apart: their key's fingerprint, as the files
        /// question and the Permissions rows show it.
        std::string caption;
        friend bool operator==(const Computer&, const Computer&) = default;
    };
    bool sharesFiles = false;
    bool sharesExternalDisks = false;
    bool isSharingBusy = false;
    bool isDisksBusy = false;
    std::vector<Computer> computers;

    DisplayFilesGroupState(const DisplayFilesSettings& settings,
                           const std::function<bool(const GeneralSettingsIntent&)>& isRunning);
    DisplayFilesGroupState() = default;
    friend bool operator==(const DisplayFilesGroupState&, const DisplayFilesGroupState&) = default;
};

/// Everything the General tab shows, decided from one snapshot (with the pending optimistic edits
/// laid over it), the question waiting for an answer and which intents run: the role picker and its
/// caption, the open-at-login control, every group, every text, the busy flags and the tab's height.
/// Pure; groups the snapshot does not carry are absent and add nothing to the height.
struct GeneralSettingsViewState {
    struct Confirmation {
        std::string title;
        std::string message;
        std::string confirmTitle;
        bool isDestructive = true;
        friend bool operator==(const Confirmation&, const Confirmation&) = default;
    };
    using Kind = DisplayAccountSettingsRow::Kind;

    std::vector<SettingsChoice<Role>> roleOptions;
    Role role = Role::display;
    std::string roleCaption;
    bool isRoleBusy = false;
    std::optional<Confirmation> confirmation;
    OpenAtLoginPresentation loginItem{OpenAtLoginPresentation::Control::hidden, std::nullopt, std::nullopt};
    /// Text lines the open-at-login note needs: 0, 1 or 2.
    int loginItemLines = 0;
    bool isLoginItemBusy = false;
    bool isSystemSettingsBusy = false;
    bool isMoveBusy = false;
    std::optional<bool> showsMenuBarItem;
    bool isMenuBarItemBusy = false;
    bool isDisplayAccount = false;
    std::optional<DisplayAccountSettingsRow> displayAccount;
    bool openAtLoginHeld = false;
    std::set<Kind> busyKinds;
    std::optional<WindowsGroupState> windows;
    std::optional<KeyboardMouseGroupState> keyboardMouse;
    std::optional<DisplayFilesGroupState> files;

    GeneralSettingsViewState(const GeneralSettingsSnapshot& snapshot, const std::optional<PendingConfirmation>& pending,
                             const std::function<bool(const GeneralSettingsIntent&)>& isRunning);

    /// Under the role picker: why the computer role cannot be chosen, else the role's own caption.
    static std::string roleCaptionFor(Role role, const ComputerRoleAvailability& availability);
    static Confirmation confirmationFor(const PendingConfirmation& pending);

    bool isBusy(Kind kind) const { return busyKinds.contains(kind); }
    /// The height of the tab's content in points.
    double tabHeight() const;

    friend bool operator==(const GeneralSettingsViewState&, const GeneralSettingsViewState&) = default;
};

} // namespace ov::presentation
