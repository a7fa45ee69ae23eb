#pragma once

#include "application/onboarding/OnboardingStepContent.h"
#include "application/onboarding/OnboardingValues.h"
#include "application/settings/CameraSettingsFacade.h"
#include "core/quality/QualityChoice.h"
#include "core/sound/MicrophoneFact.h"
#include "core/sound/SoundFact.h"
#include "application/stage/StageSideValues.h"

#include <optional>

namespace ov {

/// What has been observed that decides whether an onboarding step is shown, may be left, or is
/// left by itself. The onboarding coordinator replaces it field by field from its feeds.
struct OnboardingFacts {
    ComputerRoleAvailability computerAvailability = ComputerRoleAvailability::available();
    ScreenRecordingPermission screenRecording = ScreenRecordingPermission::notGranted;
    /// The cable link, from the link facts.
    CableState cable = CableState::unknown();
    /// A cable link beside the Thunderbolt one, from the link facts.
    std::optional<CableState> cableBesideThunderbolt;
    /// The computer role's session with the chosen display.
    OnboardingSessionStage sessionStage = OnboardingSessionStage::notStarted();
    SpeedTestState speedTest = SpeedTestState::notTested();
    /// This display shows a computer's picture.
    bool isShowingComputerPicture = false;
    std::optional<DisplayAccountAvailability> displayAccountAvailability;
    std::optional<SoundFact> soundFact;
    /// The default sound display is not the chosen display.
    bool soundPlaysElsewhere = false;
    bool isTurningOnSound = false;
    std::optional<MicrophoneFact> microphoneFact;
    bool usesSound = true;
    bool usesMicrophone = true;
    std::optional<CameraFact> cameraFact;
    std::optional<DisplayCameraAvailability> cameraAvailability;
    bool cameraIsOn = false;
    CameraExtensionState cameraExtension = CameraExtensionState::of(CameraExtensionState::Kind::notInstalled);
    CameraApprovalPlace cameraApprovalPlace = CameraApprovalPlace::loginItemsAndExtensions;
    bool isTurningOnCamera = false;

    /// The initial value, made once.
    static const OnboardingFacts nothingObserved;

    /// The sound or microphone choice differs from what is observed.
    bool hasSoundChoicesToApply() const noexcept;

    friend bool operator==(const OnboardingFacts&, const OnboardingFacts&) = default;
};
inline const OnboardingFacts OnboardingFacts::nothingObserved{};

/// What has been observed only to be shown on the onboarding pages.
struct OnboardingContext {
    std::optional<Role> suggestedRole;
    /// The system's own answer about Local Network access.
    LocalNetworkAccess systemLocalNetwork = LocalNetworkAccess::notRequired;
    /// What the program has seen itself.
    LocalNetworkEvidence localNetworkEvidence;
    OnboardingConnectionProgress connection;
    LinkLocalStatus linkLocal = LinkLocalStatus::initial();
    OnboardingWaitingProgress waiting;
    /// Quality offered on the speed-test page.
    QualityChoice qualityChoice = initialQualityChoice();
    OpenAtLoginState opensAtLogin{OpenAtLoginStatus::unsupported(), std::nullopt};
    /// What opens the programs that start at login here.
    SettingsPaneOpening loginItemsOpening = SettingsPaneOpening::none;
    /// A relaunch is offered to apply the screen-recording permission.
    bool offersRelaunch = false;
    SettingsAppStyle settingsApp = SettingsAppStyle::systemSettings;
    std::optional<AccessibilityStatus> accessibility;
    SoundOverview sound;
    MicrophoneOverview microphone;
    CameraOverview camera{{}, CameraExtensionState::of(CameraExtensionState::Kind::notInstalled),
                          CameraApprovalPlace::loginItemsAndExtensions, false};
    /// Whether desktop control by a computer is permitted.
    AccessibilityPermission desktopControl = AccessibilityPermission::notGranted;
    /// Why nothing can permit it on this desktop; none where something can.
    std::optional<DesktopInputGap> desktopInputGap;
    /// Whether files are shared with computers.
    std::optional<bool> sharesFiles;

    /// The effective Local Network access the pages show: the system's "not required" first, then
    /// the program's own evidence of a denial, then of a computer having come through.
    LocalNetworkAccess localNetwork() const noexcept;

    /// The default of the "connection.quality" setting.
    static QualityChoice initialQualityChoice();

    friend bool operator==(const OnboardingContext&, const OnboardingContext&) = default;
};

} // namespace ov
