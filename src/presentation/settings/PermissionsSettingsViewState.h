#pragma once

#include "application/settings/PermissionsSettingsSnapshot.h"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace ov::presentation {

/// The buttons of the Permissions tab; each is a key of the tab's intent runner.
enum class PermissionsSettingsIntent {
    requestScreenRecording,
    requestAccessibility,
    openLocalNetworkSettings,
    turnOffDiskEncryption,
    openUsersAndGroups,
    relaunch,
    repairLinkLocal,
    requestDesktopControl,
    shareFiles,
    stopSharingFiles,
    requestCamera,
    openCameraSettings,
    requestMicrophone,
    openMicrophoneSettings,
};

inline constexpr std::array<PermissionsSettingsIntent, 14> allPermissionsSettingsIntents{
    PermissionsSettingsIntent::requestScreenRecording,
    PermissionsSettingsIntent::requestAccessibility,
    PermissionsSettingsIntent::openLocalNetworkSettings,
    PermissionsSettingsIntent::turnOffDiskEncryption,
    PermissionsSettingsIntent::openUsersAndGroups,
    PermissionsSettingsIntent::relaunch,
    PermissionsSettingsIntent::repairLinkLocal,
    PermissionsSettingsIntent::requestDesktopControl,
    PermissionsSettingsIntent::shareFiles,
    PermissionsSettingsIntent::stopSharingFiles,
    PermissionsSettingsIntent::requestCamera,
    PermissionsSettingsIntent::openCameraSettings,
    PermissionsSettingsIntent::requestMicrophone,
    PermissionsSettingsIntent::openMicrophoneSettings,
};

/// The rows of the Permissions tab, one per permission or system condition, the footer, the busy
/// buttons and whether the link-local repair waits for the user's yes. The computers allowed to
/// control the desktop follow the desktop-control row as rows of their own, each with its name,
/// its key's short fingerprint and a Forget button. Pure.
struct PermissionsSettingsViewState {
    struct Row {
        /// The condition holds; the text says so.
        struct Met {
            std::string text;
            friend bool operator==(const Met&, const Met&) = default;
        };
        /// A button that runs the intent.
        struct Action {
            std::string title;
            PermissionsSettingsIntent intent;
            friend bool operator==(const Action&, const Action&) = default;
        };
        /// Like `Action`, drawn as needing attention.
        struct Attention {
            std::string title;
            PermissionsSettingsIntent intent;
            friend bool operator==(const Attention&, const Attention&) = default;
        };
        /// A warning without a button.
        struct AttentionNote {
            std::string text;
            friend bool operator==(const AttentionNote&, const AttentionNote&) = default;
        };
        /// A plain text without a button.
        struct Neutral {
            std::string text;
            friend bool operator==(const Neutral&, const Neutral&) = default;
        };
        /// A switch; toggling runs the intent.
        struct SwitchControl {
            bool isOn = false;
            PermissionsSettingsIntent intent;
            bool isBusy = false;
            friend bool operator==(const SwitchControl&, const SwitchControl&) = default;
        };
        /// The permission is granted.
        struct Allowed {
            friend bool operator==(const Allowed&, const Allowed&) = default;
        };
        /// A computer allowed to control the desktop: the button takes its allowance back.
        struct Forget {
            std::string title;
            DesktopControlApproval computer;
            bool isBusy = false;
            friend bool operator==(const Forget&, const Forget&) = default;
        };
        using Status = std::variant<Met, Action, Attention, AttentionNote, Neutral, SwitchControl, Allowed, Forget>;

        std::string symbolName;
        std::string title;
        std::string caption;
        Status status = Allowed{};
        friend bool operator==(const Row&, const Row&) = default;
    };

    std::vector<Row> rows;
    /// Only when the snapshot has an accessibility status (computer role).
    std::optional<std::string> footer;
    std::set<PermissionsSettingsIntent> running;
    bool asksToRepair = false;

    /// `isForgetting` tells whether the allowance of the computer with that key is being taken back;
    /// none: no computer is.
    PermissionsSettingsViewState(const PermissionsSettingsSnapshot& snapshot, bool asksToRepair,
                                 const std::function<bool(PermissionsSettingsIntent)>& isRunning,
                                 const std::function<bool(const PeerIdentityKey&)>& isForgetting = {});

    friend bool operator==(const PermissionsSettingsViewState&, const PermissionsSettingsViewState&) = default;
};

} // namespace ov::presentation
