#pragma once

#include "application/services/SectionValues.h"
#include "application/settings/OpenAtLoginState.h"
#include "application/settings/PermissionsSettingsSnapshot.h"
#include "application/onboarding/OnboardingValues.h"
#include "core/account/DisplayAccountFacts.h"
#include "core/analytics/TouchDeviceAnalytics.h"
#include "core/camera/CameraAvailability.h"
#include "core/link/CableState.h"
#include "core/link/LinkKind.h"
#include "application/devices/LinkLocalMonitor.h"
#include "core/link/SpeedTest.h"
#include "core/peer/RememberedPeer.h"
#include "core/peer/Role.h"
#include "core/session/DisplayStartChoice.h"
#include "core/session/LossVerdict.h"
#include "core/session/OnboardingStep.h"
#include "core/session/Permissions.h"
#include "core/session/ReconnectPolicy.h"
#include "core/session/WaitingScreenNotice.h"
#include "core/time/ProgressFraction.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// What each onboarding page shows: one structure per step, holding exactly the values its page
// needs. The steps other than welcome, role, displayStart, controlAndFiles, cable, waiting and
// displayAccount belong to the computer role, which this program never shows.
namespace ov {

struct OnboardingRoleStep {
    std::optional<Role> suggestedRole;
    /// Picked on the page, not yet committed.
    std::optional<Role> selectedRole;
    ComputerRoleAvailability computerAvailability;
    friend bool operator==(const OnboardingRoleStep&, const OnboardingRoleStep&) = default;
};

struct OnboardingPermissionsStep {
    ScreenRecordingPermission screenRecording = ScreenRecordingPermission::notGranted;
    LocalNetworkAccess localNetwork = LocalNetworkAccess::notRequired;
    std::optional<AccessibilityStatus> accessibility;
    friend bool operator==(const OnboardingPermissionsStep&, const OnboardingPermissionsStep&) = default;
};

struct OnboardingRemoteAccessStep {
    std::optional<AccessibilityStatus> accessibility;
    friend bool operator==(const OnboardingRemoteAccessStep&, const OnboardingRemoteAccessStep&) = default;
};

struct OnboardingLinkChoiceStep {
    ConnectionChoice selectedConnection = ConnectionChoice::cable;
    friend bool operator==(const OnboardingLinkChoiceStep&, const OnboardingLinkChoiceStep&) = default;
};

struct OnboardingCableStep {
    /// The cable link shown.
    CableState cable;
    /// The remembered peers already using that cable.
    std::vector<RememberedPeer> cableUsers;
    friend bool operator==(const OnboardingCableStep&, const OnboardingCableStep&) = default;
};

struct OnboardingConnectStep {
    PeerSearchState search = PeerSearchState::searching();
    /// The display being connected.
    std::optional<RememberedPeer> display;
    bool isConnecting = false;
    std::vector<RememberedPeer> connectedDisplays;
    std::vector<OnboardingDisplayChoice> choices;
    std::optional<IdleReason> idleReason;
    LinkLocalStatus linkLocal = LinkLocalStatus::initial();
    /// The name of a display found with IPv6 turned off.
    std::optional<std::string> ipv6OffDisplay;
    std::optional<NeighborReply> notAnswering;
    friend bool operator==(const OnboardingConnectStep&, const OnboardingConnectStep&) = default;
};

struct OnboardingSpeedTestStep {
    std::optional<RememberedPeer> display;
    SpeedTestState speedTest;
    QualitySelection quality;
    friend bool operator==(const OnboardingSpeedTestStep&, const OnboardingSpeedTestStep&) = default;
};

enum class OnboardingSoundState { ready, turningOn, failed };

struct OnboardingSoundStep {
    std::optional<RememberedPeer> display;
    /// The sound device is installed on this machine.
    bool isDeviceInstalled = false;
    bool isDisplayConnected = false;
    OnboardingSoundState state = OnboardingSoundState::ready;
    bool usesSound = true;
    /// Absent: no microphone choice is offered.
    std::optional<bool> usesMicrophone;
    bool hasChoicesToApply = false;
    friend bool operator==(const OnboardingSoundStep&, const OnboardingSoundStep&) = default;
};

struct OnboardingCameraStep {
    std::optional<RememberedPeer> display;
    bool isDisplayConnected = false;
    bool isOn = false;
    bool isTurningOn = false;
    CameraExtensionState extensionState;
    CameraApprovalPlace approvalPlace = CameraApprovalPlace::loginItemsAndExtensions;
    /// The display has said whether its camera can be lent.
    bool hasDisplayAnswered = false;
    friend bool operator==(const OnboardingCameraStep&, const OnboardingCameraStep&) = default;
};

struct OnboardingDoneStep {
    std::optional<RememberedPeer> display;
    OpenAtLoginStatus opensAtLogin = OpenAtLoginStatus::unsupported();
    std::optional<OpenAtLoginProblem> openAtLoginProblem;
    /// What opens the programs that start at login here.
    SettingsPaneOpening loginItemsOpening = SettingsPaneOpening::none;
    /// Onboarding ends before any display was set up.
    bool isWithoutDisplay = false;
    /// The step from which the display was put off.
    std::optional<OnboardingStep> displayLaterFrom;
    /// The computer was set up for remote control only.
    bool isRemoteOnly = false;
    friend bool operator==(const OnboardingDoneStep&, const OnboardingDoneStep&) = default;
};

struct OnboardingWaitingStep {
    /// The computer that has reached this display.
    std::optional<RememberedPeer> computer;
    /// That computer's speed-test progress.
    std::optional<ProgressFraction> computerSpeedTest;
    LocalNetworkAccess localNetwork = LocalNetworkAccess::notRequired;
    /// Whether the display is advertised, or why it is hidden.
    DisplayVisibility visibility = DisplayVisibility::announcing();
    /// Show the note about opening at login.
    bool opensAtLoginNote = false;
    SettingsAppStyle settingsApp = SettingsAppStyle::systemSettings;
    friend bool operator==(const OnboardingWaitingStep&, const OnboardingWaitingStep&) = default;
};

struct OnboardingDisplayStartStep {
    DisplayStartChoice selected = DisplayStartChoice::whenOpened;
    /// Absent until known.
    std::optional<DisplayAccountAvailability> availability;
    friend bool operator==(const OnboardingDisplayStartStep&, const OnboardingDisplayStartStep&) = default;
};

struct OnboardingControlAndFilesStep {
    /// Whether desktop control by a computer is permitted.
    AccessibilityPermission desktopControl = AccessibilityPermission::notGranted;
    /// Whether files are shared with computers; absent when the page shows no file sharing.
    std::optional<bool> sharesFiles;
    SettingsAppStyle settingsApp = SettingsAppStyle::systemSettings;
    /// Why this desktop cannot take a computer's input at all, so that nothing can permit it; none
    /// where it can.
    std::optional<DesktopInputGap> desktopInputGap;
    friend bool operator==(const OnboardingControlAndFilesStep&, const OnboardingControlAndFilesStep&) = default;
};

/// The current step's content: one alternative per `OnboardingStep`, in the same order.
struct OnboardingStepContent {
    struct Welcome {
        std::optional<Role> suggestedRole;
        friend bool operator==(const Welcome&, const Welcome&) = default;
    };
    struct DisplayAccount {
        friend bool operator==(const DisplayAccount&, const DisplayAccount&) = default;
    };
    using Case = std::variant<Welcome, OnboardingRoleStep, OnboardingPermissionsStep, OnboardingLinkChoiceStep,
                              OnboardingCableStep, OnboardingConnectStep, OnboardingSpeedTestStep, OnboardingSoundStep,
                              OnboardingCameraStep, OnboardingDoneStep, OnboardingWaitingStep,
                              OnboardingDisplayStartStep, DisplayAccount, OnboardingControlAndFilesStep,
                              OnboardingRemoteAccessStep>;

    Case value = Welcome{};

    /// The step of the same name: the alternatives follow the steps' declared order.
    OnboardingStep step() const noexcept { return static_cast<OnboardingStep>(value.index()); }

    template <class Step>
    const Step* as() const noexcept {
        return std::get_if<Step>(&value);
    }

    friend bool operator==(const OnboardingStepContent&, const OnboardingStepContent&) = default;
};

} // namespace ov
