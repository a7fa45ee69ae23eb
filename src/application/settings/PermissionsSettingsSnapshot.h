#pragma once

#include "application/devices/LinkLocalMonitor.h"
#include "application/stage/StageSideValues.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/session/Permissions.h"
#include "core/updates/ComputerRoleAvailability.h"
#include "ports/input/DesktopControlApprovalStore.h"
#include "ports/system/PermissionPorts.h"

#include <asio/any_io_executor.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// A camera or microphone permission as the Permissions tab shows it; `noDevice` when this machine
/// has no such device, so there is nothing to allow.
enum class DeviceGrant { notAsked, denied, allowed, noDevice };

constexpr DeviceGrant deviceGrant(CameraPermission permission) noexcept {
    switch (permission) {
    case CameraPermission::notDetermined:
        return DeviceGrant::notAsked;
    case CameraPermission::denied:
        return DeviceGrant::denied;
    case CameraPermission::granted:
        break;
    }
    return DeviceGrant::allowed;
}

constexpr DeviceGrant deviceGrant(MicrophonePermission permission) noexcept {
    switch (permission) {
    case MicrophonePermission::notDetermined:
        return DeviceGrant::notAsked;
    case MicrophonePermission::denied:
        return DeviceGrant::denied;
    case MicrophonePermission::granted:
        break;
    }
    return DeviceGrant::allowed;
}

/// Whether an earlier Display account is to be deleted or is already gone.
enum class OldDisplayAccount { toDelete, deleted };

/// The system conditions a Display account set-up needs.
struct DisplayAccountRequirements {
    std::optional<bool> diskEncryptionOn;
    std::optional<OldDisplayAccount> oldAccount;
    SettingsAppStyle settingsApp = SettingsAppStyle::systemSettings;

    friend bool operator==(const DisplayAccountRequirements&, const DisplayAccountRequirements&) = default;
};

/// The computer role's input-posting permission, with the hint to toggle the program's entry.
struct AccessibilityStatus {
    AccessibilityPermission permission = AccessibilityPermission::notGranted;
    bool suggestsTogglingEntry = false;

    friend bool operator==(const AccessibilityStatus&, const AccessibilityStatus&) = default;
};

/// What the display role needs: desktop control, file sharing, camera and microphone.
struct DisplayPermissions {
    /// Absent without a way to post input, and before the first read.
    std::optional<AccessibilityPermission> desktopControl;
    /// "files.sharesWithComputers"; absent without file sharing, and before the first read.
    std::optional<bool> sharesFiles;
    /// Absent without the hub.
    std::optional<DeviceGrant> camera;
    std::optional<DeviceGrant> microphone;
    SettingsAppStyle settingsApp = SettingsAppStyle::systemSettings;
    /// The computers allowed to control the desktop, in stored order; absent without desktop
    /// control, and before the first read.
    std::optional<std::vector<DesktopControlApproval>> desktopControlComputers;
    /// Why input cannot be posted at all; absent where it can.
    std::optional<DesktopInputGap> desktopInputGap;
    /// This account's login name; empty where none is known.
    std::string accountName;

    friend bool operator==(const DisplayPermissions&, const DisplayPermissions&) = default;
};

/// Everything the Permissions tab shows. A part whose source the facade lacks is absent; in the
/// display role `screenRecording` and `accessibility` always are, and `display` is present from the
/// first publication after start.
struct PermissionsSettingsSnapshot {
    std::optional<ScreenRecordingPermission> screenRecording;
    LocalNetworkAccess localNetwork = LocalNetworkAccess::notRequired;
    std::optional<AccessibilityStatus> accessibility;
    std::optional<DisplayAccountRequirements> displayAccount;
    std::optional<DisplayPermissions> display;
    /// Without a monitor, the status a monitor starts with.
    LinkLocalStatus linkLocal = LinkLocalStatus::initial();

    friend bool operator==(const PermissionsSettingsSnapshot&, const PermissionsSettingsSnapshot&) = default;
};

/// What the program has seen of Local Network access along one waiting-screen progress stream.
struct LocalNetworkEvidence {
    /// A computer's picture or speed test arrived; once true it stays true for the stream.
    bool isConfirmed = false;
    /// The display is hidden because Local Network access was denied.
    bool isDenied = false;

    /// The evidence after one more progress value.
    static LocalNetworkEvidence after(const LocalNetworkEvidence& sofar, const OnboardingWaitingProgress& progress) {
        const bool denied = progress.visibility.kind == DisplayVisibility::Kind::hidden &&
                            progress.visibility.hiddenReason == DisplayHiddenReason::localNetworkDenied;
        return {sofar.isConfirmed || progress.isShowingPicture || progress.computerSpeedTest.has_value(), denied};
    }

    /// One evidence value per progress value, in order, each `after` the one before. Ends when
    /// `progress` ends; once the consumer drops the returned stream, the follower (a task on
    /// `executor`) stops at its next wait. Buffers without limit.
    static AsyncQueue<LocalNetworkEvidence> following(const asio::any_io_executor& executor,
                                                      AsyncQueue<OnboardingWaitingProgress> progress);

    friend bool operator==(const LocalNetworkEvidence&, const LocalNetworkEvidence&) = default;
};

/// The tab's judgement: the system's answer when it needs no access; otherwise denial seen wins,
/// then confirmation, else undetermined.
constexpr LocalNetworkAccess judgedLocalNetwork(LocalNetworkAccess system, const LocalNetworkEvidence& evidence) noexcept {
    if (system == LocalNetworkAccess::notRequired) {
        return LocalNetworkAccess::notRequired;
    }
    if (evidence.isDenied) {
        return LocalNetworkAccess::denied;
    }
    return evidence.isConfirmed ? LocalNetworkAccess::allowed : LocalNetworkAccess::undetermined;
}

} // namespace ov
