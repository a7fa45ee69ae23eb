/*
 * Pins the name and parameter list that analytics events are mapped to. A table pairs events with
 * what packageEvent should make of them, and a set of variant indices shows that no kind of event
 * was left out. Helper functions build some larger payloads from raw measurements, so the
 * bucketing on the way is exercised as well. The remaining cases go after what the table does not
 * reach: values at bucket bounds, parameters that come and go with their payload, the naming of
 * screens, and equality of payloads.
 */
#include "core/analytics/AnalyticsEvent.h"
#include "core/link/CableState.h"
#include "core/session/RemoteDeviceSettings.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/ReconnectPolicy.h"
#include "core/settings/SettingsCatalog.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ov::analytics_event_mapping_test {
namespace {

using MappingExpected = std::vector<std::pair<std::string, std::string>>;

// One expected mapping. The parameters are the full list in order, so one too many, one too few or
// two swapped all fail the row.
struct MappingRow {
    AnalyticsEvent event;
    // Names and parameter keys are spelled out as text and not taken from the code being checked,
    // so renaming one there shows up as a failure here.
    std::string name;
    MappingExpected parameters;
};

// Copies the name and value of each parameter into pairs that can be compared with a literal list.
// A vector keeps the order and repeated names, which a map would hide.
MappingExpected mappingPairs(const AnalyticsPackageEvent& event) {
    MappingExpected pairs;
    for (const auto& parameter : event.parameters) {
        pairs.emplace_back(parameter.name, parameter.value);
    }
    return pairs;
}

// A session of three minutes with a frame rate of 0, one connected computer and encryption on.
// From these numbers the table expects oneToFiveMinutes, under20 and one. The optional arguments
// left empty and the fresh sound digest add no parameter to the event, which shows that such parts
// are skipped.
DisplaySessionSummary mappingSessionSummary() {
    return DisplaySessionSummary::make(LinkKind::wifi, std::nullopt, TimeSpan::minutes(3),
                                       DisplaySessionEndCause::linkLost, 0, std::nullopt, 1, SoundSessionDigest{}, true,
                                       std::nullopt);
}

// Starts from a raw result, so the bucketing takes part in the check. Both numbers sit exactly on
// a bound and go to the higher case: 100 megabits per second becomes from100To300Megabits, and a
// median delay of 15 ms becomes from15To30Milliseconds.
SpeedTestSummary mappingSpeedTest() {
    SpeedTestResult result;
    result.measurement.link = LinkKind::ethernet;
    result.measurement.burstRate = BitRate(100'000'000);
    result.measurement.delay.median = TimeSpan::milliseconds(15);
    // The recommendation is reported as set here. The verdict slow and the false for periodic
    // stalls in the expected row are not set in this function; they follow from the measurement
    // and its defaults.
    result.recommendation = QualityLevel::medium;
    return SpeedTestSummary::make(result);
}

// Every event of the catalogue with its package name and parameters, in catalogue order.
std::vector<MappingRow> mappingTable() {
    // Filled in field by field with buckets already chosen, unlike the speed test above, so its
    // row checks the naming and not the bucketing. The field behind measured_on_display keeps its
    // default, which the table expects as false.
    SmoothnessCheckSummary smoothness;
    smoothness.link = LinkKind::thunderbolt;
    smoothness.quality = QualityLevel::high;
    smoothness.codec = CodecKind::hevc;
    smoothness.verdict = SmoothnessVerdict::mostlySmooth;
    smoothness.frameRate = FrameRateBucket::from45To55;
    smoothness.framesDropped = FrameCountBucket::upToTen;

    // Some tokens differ from their enumerator and have to keep their own spelling:
    // diskEncryptionOn maps to fileVaultOn, thisMachine to thisMac, pcm16 to pcm, continueOn to
    // continue and default_ to default. A timed capture carries its seconds as the plain text 10,
    // not as a bucket. A join request without a layout answers notNow. Spans on a bound take the
    // higher case, so 300 seconds is fiveToThirtyMinutes and 7200 seconds twoToEightHours. A kind
    // may have several rows, as onboardingControlAndFilesFinished does with and without its
    // permission.
    return {
        {AnalyticsEvent::screenAppeared(AnalyticsScreen::settings(SettingsTab::advanced)),
         "screen_view",
         {{"screen_name", "settings.advanced"}, {"screen_class", "settings"}}},
        {AnalyticsEvent::roleChosen(Role::display, true),
         "role_chosen",
         {{"role", "display"}, {"matches_suggestion", "true"}}},
        {AnalyticsEvent::onboardingStepCompleted(OnboardingStep::welcome, OnboardingFlow::firstRun,
                                                 ComputerSetupGoal::display),
         "onboarding_step_completed",
         {{"step", "welcome"}, {"flow", "firstRun"}}},
        {AnalyticsEvent::onboardingFinished(Role::computer, false),
         "onboarding_finished",
         {{"role", "computer"}, {"opens_at_login", "false"}}},
        {AnalyticsEvent::movedToInstalledPlace(), "moved_to_applications_folder", {}},
        {AnalyticsEvent::screenRecordingChanged(ScreenRecordingPermission::relaunchRequired),
         "screen_recording_changed",
         {{"permission", "relaunchRequired"}}},
        {AnalyticsEvent::localNetworkDenied(Role::display), "local_network_denied", {{"role", "display"}}},
        {AnalyticsEvent::accessibilityChanged(AccessibilityPermission::notGranted),
         "accessibility_changed",
         {{"permission", "notGranted"}}},
        {AnalyticsEvent::linkChosen(ConnectionChoice::network), "link_chosen", {{"link", "network"}}},
        {AnalyticsEvent::onboardingControlAndFilesFinished(AccessibilityPermission::granted, true),
         "onboarding_control_and_files_finished",
         {{"files_on", "true"}, {"accessibility", "granted"}}},
        {AnalyticsEvent::onboardingControlAndFilesFinished(std::nullopt, false),
         "onboarding_control_and_files_finished",
         {{"files_on", "false"}}},
        {AnalyticsEvent::onboardingSoundChosen(OnboardingSoundChoice::on),
         "onboarding_sound_chosen",
         {{"choice", "on"}}},
        {AnalyticsEvent::onboardingMicrophoneChosen(OnboardingSoundChoice::notNow),
         "onboarding_microphone_chosen",
         {{"choice", "notNow"}}},
        {AnalyticsEvent::onboardingCameraChosen(OnboardingSoundChoice::on),
         "onboarding_camera_chosen",
         {{"choice", "on"}}},
        {AnalyticsEvent::onboardingDisplayLater(OnboardingStep::role, DisplayLaterSearch::notStarted),
         "onboarding_display_later",
         {{"step", "role"}, {"outcome", "notStarted"}}},
        {AnalyticsEvent::cableObserved(CableStateCategory::linkedNotReady),
         "cable_observed",
         {{"cable_state", "linkedNotReady"}}},
        {AnalyticsEvent::linkLocalMissing(LinkLocalReason::ipv6Off), "link_local_missing", {{"reason", "ipv6Off"}}},
        {AnalyticsEvent::linkLocalRestored(), "link_local_restored", {}},
        {AnalyticsEvent::linkLocalRepaired(LinkLocalRepairOutcome::stillMissing),
         "link_local_repaired",
         {{"outcome", "stillMissing"}}},
        {AnalyticsEvent::ipv4FallbackUsed(LinkKind::thunderbolt, IPv4FallbackReason::noLinkLocalAddress),
         "ipv4_fallback_used",
         {{"link", "thunderbolt"}, {"reason", "noLinkLocalAddress"}}},
        {AnalyticsEvent::displayNotAnswering(LinkKind::usbNetwork, NeighborReply::silent),
         "display_not_answering",
         {{"link", "usbNetwork"}, {"reply", "silent"}}},
        {AnalyticsEvent::universalControlPaused(), "universal_control_paused", {}},
        {AnalyticsEvent::displaySearchFinished(
             DisplaySearchOutcome::found(LinkKind::usbNetwork, WaitBucket::underOneSecond)),
         "display_search_finished",
         {{"outcome", "found"}, {"link", "usbNetwork"}, {"wait", "underOneSecond"}}},
        {AnalyticsEvent::displayChoiceShown(OnboardingFlow::addDisplay, PeerCountBucket::two),
         "display_choice_shown",
         {{"flow", "addDisplay"}, {"value", "two"}}},
        {AnalyticsEvent::displayChosen(OnboardingFlow::firstRun, LinkKind::wifi, WaitBucket::fiveToTenSeconds),
         "display_chosen",
         {{"flow", "firstRun"}, {"link", "wifi"}, {"wait", "fiveToTenSeconds"}}},
        {AnalyticsEvent::displayTurnedOff(), "display_turned_off", {}},
        {AnalyticsEvent::cableOfferAccepted(), "cable_offer_accepted", {}},

        {AnalyticsEvent::windowsReturned(WindowReturnSummary{}),
         "windows_returned",
         {{"returned", "none"},
          {"left_alone", "none"},
          {"full_screen_returned", "none"},
          {"full_screen_left_alone", "none"}}},
        {AnalyticsEvent::windowMovedByShortcut(MoveDirection::left, WindowShortcutOutcome::noScreenThatWay),
         "window_shortcut_used",
         {{"direction", "left"}, {"outcome", "noScreenThatWay"}}},
        {AnalyticsEvent::windowSnapped(SnapPosition::topRight, WindowSnapOutcome::noEarlierFrame),
         "window_snapped",
         {{"position", "topRight"}, {"outcome", "noEarlierFrame"}}},
        {AnalyticsEvent::windowSwitcherUsed(WindowSwitcherOutcome::quickSwitched),
         "window_switcher_used",
         {{"outcome", "quickSwitched"}}},
        {AnalyticsEvent::workspaceSaved(WindowCountBucket::upToFive, true),
         "workspace_saved",
         {{"windows", "upToFive"}, {"replaced", "true"}}},
        {AnalyticsEvent::workspaceOpened(WorkspaceOutcome::partial, WindowCountBucket::one),
         "workspace_opened",
         {{"outcome", "partial"}, {"windows", "one"}}},
        {AnalyticsEvent::pictureInPictureRequested(true), "picture_in_picture_requested", {{"on", "true"}}},
        {AnalyticsEvent::desktopControlStarted(DesktopControlStartOutcome::approvalNeeded),
         "desktop_control_started",
         {{"outcome", "approvalNeeded"}}},
        {AnalyticsEvent::desktopControlEnded(DesktopControlEndReason::backToFullScreen),
         "desktop_control_ended",
         {{"reason", "backToFullScreen"}}},
        {AnalyticsEvent::desktopControlGesture(DesktopGestureAction::spaceRight),
         "desktop_control_gesture",
         {{"action", "spaceRight"}}},
        {AnalyticsEvent::displayAppCloseAnswered(DisplayAppCloseOutcome::cancelled),
         "display_app_close_answered",
         {{"outcome", "cancelled"}}},
        {AnalyticsEvent::displayKeyboardMouseStarted(DisplayKeyboardMouseOutcome::needsPermission),
         "display_keyboard_mouse_started",
         {{"outcome", "needsPermission"}}},
        {AnalyticsEvent::displayKeyboardMouseSwitched(false, KeyboardMouseSwitchSource::click),
         "display_keyboard_mouse_switched",
         {{"on", "false"}, {"source", "click"}}},
        {AnalyticsEvent::captureTaken(CaptureKind::repeatArea, true),
         "capture_taken",
         {{"mode", "repeatArea"}, {"on_display", "true"}}},
        {AnalyticsEvent::timedCaptureTaken(10), "timed_capture_taken", {{"seconds", "10"}}},
        {AnalyticsEvent::annotationUsed(AnnotationTool::pixelate), "annotation_used", {{"tool", "pixelate"}}},
        {AnalyticsEvent::captureActionUsed(CaptureAction::saveGif), "capture_action_used", {{"action", "saveGif"}}},
        {AnalyticsEvent::textRecognized(TextRecognitionOutcome::notFound),
         "text_recognized",
         {{"outcome", "notFound"}}},
        {AnalyticsEvent::recordingFinished(RecordingFinish::make(ScreenRecordingFormat::gif, TimeSpan::seconds(300),
                                                                 ScreenRecordingAudio::computerSound,
                                                                 RecordingSource::window, true)),
         "recording_finished",
         {{"format", "gif"},
          {"length", "fiveToThirtyMinutes"},
          {"audio", "computerSound"},
          {"source", "window"},
          {"paused", "true"}}},

        {AnalyticsEvent::speedTestFinished(mappingSpeedTest()),
         "speed_test_finished",
         {{"link", "ethernet"},
          {"verdict", "slow"},
          {"recommendation", "medium"},
          {"burst_rate", "from100To300Megabits"},
          {"median_delay", "from15To30Milliseconds"},
          {"periodic_stalls", "false"}}},
        {AnalyticsEvent::speedTestFailed(SpeedTestFailure::interrupted),
         "speed_test_failed",
         {{"failure", "interrupted"}}},
        {AnalyticsEvent::smoothnessCheckStarted({LinkKind::wifi, QualityLevel::low, CodecKind::h264}),
         "smoothness_check_started",
         {{"link", "wifi"}, {"quality", "low"}, {"codec", "h264"}}},
        {AnalyticsEvent::smoothnessCheckFinished(smoothness),
         "smoothness_check_finished",
         {{"link", "thunderbolt"},
          {"quality", "high"},
          {"codec", "hevc"},
          {"verdict", "mostlySmooth"},
          {"frame_rate", "from45To55"},
          {"frames_dropped", "upToTen"},
          {"measured_on_display", "false"}}},
        {AnalyticsEvent::smoothnessCheckStopped(
             SmoothnessCheckStop::make(SmoothnessStopReason::mirrored, TimeSpan::seconds(30))),
         "smoothness_check_stopped",
         {{"reason", "mirrored"}, {"after", "overThirtySeconds"}}},
        {AnalyticsEvent::smoothnessShareOffered(), "smoothness_share_offered", {}},
        {AnalyticsEvent::smoothnessShareDeclined(), "smoothness_share_declined", {}},
        {AnalyticsEvent::smoothnessShareSent(SmoothnessShareSource::button),
         "smoothness_share_sent",
         {{"source", "button"}}},
        {AnalyticsEvent::smoothnessShareFailed(SmoothnessShareSource::ask, SmoothnessShareFailure::refused),
         "smoothness_share_failed",
         {{"source", "ask"}, {"reason", "refused"}}},
        {AnalyticsEvent::qualityChanged({QualityLevel::highest, QualityLevel::medium, QualityChangeCause::linkLimit}),
         "quality_changed",
         {{"from_level", "highest"}, {"to_level", "medium"}, {"cause", "linkLimit"}}},
        {AnalyticsEvent::scaleOptionChanged(ScaleOption::default_),
         "scale_option_changed",
         {{"scale_option", "default"}}},
        {AnalyticsEvent::displayBrightnessAdjusted(BrightnessSource::keys),
         "display_brightness_adjusted",
         {{"source", "keys"}}},
        {AnalyticsEvent::displaySleepRequested(DisplaySleepCause::computerShutDown),
         "display_sleep_requested",
         {{"cause", "computerShutDown"}}},
        {AnalyticsEvent::displayWakeFinished(DisplayWakeOutcome::reconnected),
         "display_wake_finished",
         {{"outcome", "reconnected"}}},
        {AnalyticsEvent::computerWakeFinished(ComputerWakeOutcome::noAnswer),
         "computer_wake_finished",
         {{"outcome", "noAnswer"}}},
        {AnalyticsEvent::displayPowerRequestHandled(DisplayPowerRequestOutcome::personActive),
         "display_power_request",
         {{"outcome", "personActive"}}},
        {AnalyticsEvent::soundStarted({LinkKind::thunderbolt, SoundOutputClass::headphones, SoundCoding::pcm16}),
         "sound_started",
         {{"link", "thunderbolt"}, {"output", "headphones"}, {"codec", "pcm"}}},
        {AnalyticsEvent::soundUnavailable(SoundUnavailableCause::deviceNeedsUpdate),
         "sound_unavailable",
         {{"reason", "deviceNeedsUpdate"}}},
        {AnalyticsEvent::soundDeviceChanged(SoundDeviceChange::remove, SoundDeviceOutcome::failed),
         "sound_device_removed",
         {{"outcome", "failed"}}},
        {AnalyticsEvent::microphoneStarted(LinkKind::ethernet), "microphone_started", {{"link", "ethernet"}}},
        {AnalyticsEvent::microphoneUnavailable(MicrophoneUnavailableCause::noInput),
         "microphone_unavailable",
         {{"reason", "noInput"}}},
        {AnalyticsEvent::microphonePermission(MicrophonePermissionOutcome::denied),
         "microphone_permission",
         {{"outcome", "denied"}}},
        {AnalyticsEvent::cameraStarted(LinkKind::wifi), "camera_started", {{"link", "wifi"}}},
        {AnalyticsEvent::cameraUnavailable(CameraUnavailableCause::notAllowed),
         "camera_unavailable",
         {{"reason", "notAllowed"}}},
        {AnalyticsEvent::cameraExtension(CameraExtensionOutcome::repairing),
         "camera_extension",
         {{"outcome", "repairing"}}},
        {AnalyticsEvent::cameraPermission(CameraPermissionOutcome::granted),
         "camera_permission",
         {{"outcome", "granted"}}},
        {AnalyticsEvent::displaySessionEnded(mappingSessionSummary()),
         "display_session_ended",
         {{"link", "wifi"},
          {"length", "oneToFiveMinutes"},
          {"end_cause", "linkLost"},
          {"frame_rate", "under20"},
          {"connected_computers", "one"},
          {"encrypted", "true"}}},
        {AnalyticsEvent::incompatiblePeer(UpdateRequirement::thisMachine),
         "incompatible_peer",
         {{"mac_to_update", "thisMac"}}},
        {AnalyticsEvent::displayRefusedConnection(DisplayRefusalReason::plainRefused),
         "display_refused_connection",
         {{"reason", "plainRefused"}}},
        {AnalyticsEvent::trustReset(TrustResetScope::all), "trust_reset", {{"scope", "all"}}},
        {AnalyticsEvent::attentionRaised(AttentionKind::localNetworkDenied),
         "attention_raised",
         {{"attention", "localNetworkDenied"}}},

        {AnalyticsEvent::reviewLinkOpened(), "review_link_opened", {}},
        {AnalyticsEvent::settingChanged(SettingChange::arrangementForgotten()),
         "setting_changed",
         {{"setting", "arrangement"}, {"value", "forgotten"}}},
        {AnalyticsEvent::settingChanged(
             SettingChange::remoteDevice({RemoteSettingChange::DefaultQuality{QualityLevel::highest}})),
         "setting_changed",
         {{"setting", "remote.quality.default"}, {"value", "highest"}}},
        {AnalyticsEvent::settingChanged(
             SettingChange::remoteDevice({RemoteSettingChange::Pinch{PinchTarget::computer}})),
         "setting_changed",
         {{"setting", "remote.pointer.pinchTarget"}, {"value", "computer"}}},
        {AnalyticsEvent::displayAdded(), "display_added", {}},
        {AnalyticsEvent::displayForgotten(), "display_forgotten", {}},
        {AnalyticsEvent::diagnosticsExported(Role::display), "diagnostics_exported", {{"role", "display"}}},
        {AnalyticsEvent::updateInstallRequested(), "update_install_requested", {}},
        {AnalyticsEvent::updateInstalledUnattended(true),
         "update_installed_unattended",
         {{"follows_computer", "true"}}},
        {AnalyticsEvent::displayStartChosen(DisplayStartChoice::atPowerOn),
         "display_start_chosen",
         {{"choice", "atPowerOn"}}},
        {AnalyticsEvent::displayAccountSafeStart(), "display_account_safe_start", {}},
        {AnalyticsEvent::displayAccountBlocked(DisplayAccountBlocker::diskEncryptionOn),
         "display_account_blocked",
         {{"reason", "fileVaultOn"}}},
        {AnalyticsEvent::displayAccountSetUp({DisplayAccountSetUpOutcome::failedUndone, true}),
         "display_account_set_up",
         {{"outcome", "failedUndone"}, {"repair", "true"}}},
        {AnalyticsEvent::displayAccountStopped(DisplayAccountStopOutcome::accountKept),
         "display_account_stopped",
         {{"outcome", "accountKept"}}},
        {AnalyticsEvent::displayAccountLoggedOut(DisplayAccountLogOutOrigin::quitConfirmation),
         "display_account_logged_out",
         {{"origin", "quitConfirmation"}}},
        {AnalyticsEvent::displayAccountStarted({true, ScreenLockState::on}),
         "display_account_started",
         {{"by_agent", "true"}, {"screen_lock", "on"}}},
        {AnalyticsEvent::bc7ProbeFinished(
             {BC7ProbeResult::transient, ProbeDurationBucket::overOneSecond, std::nullopt, std::nullopt}),
         "bc7_probe_finished",
         {{"outcome", "transient"}, {"length", "overOneSecond"}}},
        {AnalyticsEvent::bc7GuardTripped(TileWithdrawal::layerToOne, TileGuardCause::memory),
         "bc7_guard_tripped",
         {{"outcome", "layerToOne"}, {"reason", "memory"}}},
        {AnalyticsEvent::bc7Planned(
             {TileLayerMode::layer, TileLayerReason::adopted, QualityLevel::low, BC7DisplayClass::boxedH264}),
         "bc7_planned",
         {{"outcome", "layer"}, {"reason", "adopted"}, {"quality", "low"}, {"display_class", "boxedH264"}}},
        {AnalyticsEvent::bc7SessionSummary(BC7SessionSummary{}),
         "bc7_session_summary",
         {{"overlay_share", "none"},
          {"settles", "none"},
          {"sustained_rate", "under25Megabits"},
          {"skipped_share", "none"},
          {"failures", "none"}}},
        {AnalyticsEvent::bc7Failed(BC7FailureCause::compose), "bc7_failed", {{"reason", "compose"}}},
        {AnalyticsEvent::mobileFirstRunStep(MobileFirstRunStep::openMac, MobileFirstRunAction::continueOn),
         "mobile_first_run_step",
         {{"step", "openMac"}, {"action", "continue"}}},
        {AnalyticsEvent::mobileLocalNetwork(GrantOutcome::denied), "mobile_local_network", {{"outcome", "denied"}}},
        {AnalyticsEvent::mobileSessionConnected(
             MobileSessionStart::make(LinkKind::wifi, QualityLevel::high, MobileEncoding::bc7Layer, DeviceKind::iPhone, 2)),
         "mobile_session_connected",
         {{"link", "wifi"}, {"level", "high"}, {"encoding", "bc7Layer"}, {"device_kind", "iPhone"},
          {"computers_on_stage", "two"}}},
        {AnalyticsEvent::mobileSessionEnded(
             MobileSessionEnd::make({DisplaySessionEndCause::linkLost}, TimeSpan::seconds(7200))),
         "mobile_session_ended",
         {{"cause", "linkLost"}, {"length", "twoToEightHours"}}},
        {AnalyticsEvent::mobileFeatureSwitch(ConsentFeature::microphone, true),
         "mobile_feature_switch",
         {{"feature", "microphone"}, {"on", "true"}}},
        {AnalyticsEvent::mobilePermission(PermissionPrompt::camera, GrantOutcome::granted),
         "mobile_permission",
         {{"feature", "camera"}, {"outcome", "granted"}}},
        {AnalyticsEvent::mobileTouchSetting({MobileTouchSetting::Kind::squeeze, TouchMode::direct, false, PencilAction::off}),
         "mobile_touch_setting",
         {{"setting", "squeeze"}, {"value", "off"}}},
        {AnalyticsEvent::mobileControlsOpened(ControlsOpening::pencilDoubleTap),
         "mobile_controls_opened",
         {{"via", "pencilDoubleTap"}}},
        {AnalyticsEvent::mobileQualityRequested(QualityLevel::highest, false),
         "mobile_quality_requested",
         {{"level", "highest"}, {"recommended", "false"}}},
        {AnalyticsEvent::mobileInputSummary(MobileInputSummary::make(10, 11, 0, 1000, 1001, -3)),
         "mobile_input_summary",
         {{"taps", "upToTen"}, {"drags", "upToHundred"}, {"scrolls", "none"}, {"pinches", "upToThousand"},
          {"pen_strokes", "overThousand"}, {"plain_pen_strokes", "none"}}},
        {AnalyticsEvent::mobileReviewRequested(), "mobile_review_requested", {}},
        {AnalyticsEvent::mobileKeyboardSwitched(true), "mobile_keyboard_switched", {{"on", "true"}}},
        {AnalyticsEvent::mobileKeyboardUsed(KeyboardSource::keyRow), "mobile_keyboard_used", {{"source", "keyRow"}}},
        {AnalyticsEvent::mobilePictureInPicture(7), "mobile_picture_in_picture", {{"computers_on_stage", "threeOrMore"}}},
        {AnalyticsEvent::joinRequestAnswered(std::nullopt, true),
         "join_request_answered",
         {{"answer", "notNow"}, {"choice_shown", "true"}}},
        {AnalyticsEvent::computerTouchDisplayAdded(DeviceKind::iPad, LinkKind::deviceCable),
         "computer_touch_display_added",
         {{"device_kind", "iPad"}, {"link", "deviceCable"}}},
        {AnalyticsEvent::computerTouchPermission(TouchPermissionOutcome::stillMissing),
         "computer_touch_permission",
         {{"outcome", "stillMissing"}}},
        {AnalyticsEvent::filesAccessAsked(FilesAskTrigger::askAgain), "files_access_asked", {{"trigger", "askAgain"}}},
        {AnalyticsEvent::filesAccessAnswered(FilesAccessAnswer::approved, true),
         "files_access_answered",
         {{"outcome", "approved"}, {"turned_sharing_on", "true"}}},
        {AnalyticsEvent::mobileFilesFolder(MobileFilesFolderAction::removed), "mobile_files_folder", {{"action", "removed"}}},
        {AnalyticsEvent::filesTransferSummary(FilesTransferSummary::of(3, 0, 1, LinkKind::ethernet, 0, 0)),
         "files_transfer_summary",
         {{"downloads", "upToTen"}, {"uploads", "none"}, {"failures", "upToTen"}, {"link", "ethernet"},
          {"yielded_share", "none"}}},
        {AnalyticsEvent::filesLocationSwitched(false), "files_location_switched", {{"on", "false"}}},
        {AnalyticsEvent::filesTransferCancelled(FileTransferDirection::upload, true),
         "files_transfer_cancelled",
         {{"direction", "upload"}, {"is_folder", "true"}}},
        {AnalyticsEvent::filesTransferPrioritized(FileTransferDirection::download, false, true),
         "files_transfer_prioritized",
         {{"direction", "download"}, {"is_folder", "false"}, {"on", "true"}}},
        {AnalyticsEvent::remote({RemoteEvent::AccessChanged{true}}), "remote_access_changed", {{"on", "true"}}},
        {AnalyticsEvent::computerSessionStarted(
             ComputerSessionStart::make(LinkKind::usbNetwork, QualityLevel::low, TimeSpan::seconds(6), 1, false, std::nullopt)),
         "computer_session_started",
         {{"link", "usbNetwork"}, {"quality", "low"}, {"time_to_picture", "fiveToTenSeconds"},
          {"connected_displays", "one"}, {"encrypted", "false"}}},
        {AnalyticsEvent::computerSessionActive(
             ComputerSessionActivity::make(LinkKind::wifi, QualityLevel::high, TimeSpan::seconds(600), true)),
         "computer_session_active",
         {{"link", "wifi"}, {"quality", "high"}, {"length", "fiveToThirtyMinutes"}, {"encrypted", "true"}}},
        {AnalyticsEvent::computerSessionEnded(ComputerSessionSummary::make(
             LinkKind::wifi, QualityLevel::high, TimeSpan::seconds(30), SessionEndCause::disconnectedByUser, 0,
             SoundSessionDigest{}, std::nullopt, false, std::nullopt)),
         "computer_session_ended",
         {{"link", "wifi"}, {"quality", "high"}, {"length", "underOneMinute"}, {"end_cause", "disconnectedByUser"},
          {"frames_replaced", "none"}, {"encrypted", "false"}}},
        {AnalyticsEvent::computerSessionFailedToStart(
             ComputerSessionStartFailure::make(SessionFailure::displayUnreachable, LinkKind::ethernet, std::nullopt)),
         "computer_session_start_failed",
         {{"failure", "displayUnreachable"}, {"link", "ethernet"}}},
    };
}

TEST(AnalyticsEventMappingTest, EveryEventOfTheCatalogueHasItsNameAndParameters) {
    // Collects the variant index of each row's event. Being a set, it counts a kind once however
    // many rows it has, such as the three for settingChanged.
    std::set<std::size_t> covered;
    for (const auto& row : mappingTable()) {
        covered.insert(row.event.value.index());
        const AnalyticsPackageEvent mapped = packageEvent(row.event);
        // EXPECT lets the loop go on after a mismatch, so one run lists each row that is off. The
        // parameter check below adds the row's name to its message, because the pairs alone do not
        // always tell which event failed.
        EXPECT_EQ(mapped.name, row.name);
        EXPECT_EQ(mappingPairs(mapped), row.parameters) << row.name;
    }
    // One row per case: the mapping is total and this table misses none.
    EXPECT_EQ(covered.size(), std::variant_size_v<AnalyticsEvent::Value>);
}

TEST(AnalyticsEventMappingTest, TouchDeviceCountsAndEndsReadAtTheirBoundaries) {
    // Runs a count through the whole mapping and returns the text of the event's one parameter.
    // at(0) throws if the list is empty, and the plain auto return type copies the value out of
    // the event, which is a temporary gone by the end of the statement.
    const auto computersOnStage = [](std::int64_t count) {
        return packageEvent(AnalyticsEvent::mobilePictureInPicture(count)).parameters.at(0).value;
    };
    // A negative count reads as none just like 0, and threeOrMore has no upper end: the table's
    // row with 7 lands there too.
    const std::pair<std::int64_t, const char*> counts[] = {{-1, "none"}, {0, "none"}, {1, "one"}, {2, "two"}, {3, "threeOrMore"}};
    for (const auto& [count, bucket] : counts) {
        EXPECT_EQ(computersOnStage(count), bucket) << count;
    }
    // The bucketing happens in make, so a negative count has already become none when it is stored
    // in the payload.
    EXPECT_EQ(MobileSessionStart::make(LinkKind::wifi, QualityLevel::low, MobileEncoding::raw, DeviceKind::iPad, -1)
                  .computersOnStage,
              PeerCountBucket::none);
    // One second short of two hours: 7199 stays in thirtyMinutesToTwoHours, where the table's row
    // with 7200 has moved on to twoToEightHours.
    EXPECT_EQ(MobileSessionEnd::make({DisplaySessionEndCause::linkLost}, TimeSpan::seconds(7199)).length,
              SessionLengthBucket::thirtyMinutesToTwoHours);
    // The end cause can hold a display session cause, such as linkLost above, or an alternative of
    // its own. The table has a row for the first form, which satisfies its count of event kinds,
    // so these two names are pinned here.
    EXPECT_EQ((MobileSessionEndCause{MobileSessionEndCause::Locked{}}.name()), "locked");
    EXPECT_EQ((MobileSessionEndCause{MobileSessionEndCause::Away{}}.name()), "away");
    const auto answered = packageEvent(AnalyticsEvent::joinRequestAnswered(StageLayout::sideBySide, false));
    // The expected list is in parentheses because the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the commas inside. With a layout chosen
    // the answer is that layout's token, while the table covers the empty choice, which reads
    // notNow.
    EXPECT_EQ(mappingPairs(answered), (MappingExpected{{"answer", "sideBySide"}, {"choice_shown", "false"}}));
    // The setting has room for several values, and its kind decides which one is reported. Here
    // mode picks the second field, trackpad, and the false after it is ignored; the table's
    // squeeze row picks the last field, off, from the same layout.
    const auto mode = parametersOf(MobileTouchSetting{MobileTouchSetting::Kind::mode, TouchMode::trackpad, false, {}});
    // Index 0 holds the setting's name and index 1 its value, the order the table fixes for this
    // event.
    EXPECT_EQ(mode.at(1).value, "trackpad");
    // For hover the flag is the field that counts, so the value is the text true, and the touch
    // mode, left at its default, does not show.
    const auto hover = parametersOf(MobileTouchSetting{MobileTouchSetting::Kind::hover, {}, true, {}});
    EXPECT_EQ(hover.at(0).value, "hover");
    EXPECT_EQ(hover.at(1).value, "true");
}

TEST(AnalyticsEventMappingTest, TheCameraApprovalPlaceFollowsTheComputersSystemVersion) {
    // Each row follows a version through two steps, first to the place where approval is given and
    // then from that place to a settings pane. The last two places share the cameraExtensions
    // pane, so the pane alone would not reveal a mix-up between them.
    const struct {
        int version;
        CameraApprovalPlace place;
        SystemSettingsPane pane;
    } cases[] = {
        {13, CameraApprovalPlace::privacyAndSecurity, SystemSettingsPane::privacyAndSecurity},
        {14, CameraApprovalPlace::privacyAndSecurity, SystemSettingsPane::privacyAndSecurity},
        {15, CameraApprovalPlace::loginItemsAndExtensions, SystemSettingsPane::cameraExtensions},
        {26, CameraApprovalPlace::loginItemsAndExtensions, SystemSettingsPane::cameraExtensions},
        {27, CameraApprovalPlace::extensionsByCategory, SystemSettingsPane::cameraExtensions},
    };
    // The rows sit on both sides of each change: 14 and 15 give different places, and so do 26 and
    // 27, while 15 and 26 agree. Versions between 15 and 26, below 13 or above 27 are not pinned.
    for (const auto& c : cases) {
        EXPECT_EQ(cameraApprovalPlace(c.version), c.place) << c.version;
        // The pane is derived from the computed place and not from the expected one, so a wrong
        // place can fail this line as well as the one above.
        EXPECT_EQ(paneOf(cameraApprovalPlace(c.version)), c.pane) << c.version;
    }
    EXPECT_EQ(toToken(CameraApprovalPlace::loginItemsAndExtensions), "loginItemsAndExtensions");
}

TEST(AnalyticsEventMappingTest, OptionalParametersFollowTheirPayload) {
    // Same step and flow as the table's row, but with the remote goal. The display goal there adds
    // no parameter, so goal is reported for remote and left out for display, and it comes last in
    // the list.
    const auto remote = packageEvent(AnalyticsEvent::onboardingStepCompleted(
        OnboardingStep::welcome, OnboardingFlow::firstRun, ComputerSetupGoal::remote));
    EXPECT_EQ(mappingPairs(remote), (MappingExpected{{"step", "welcome"}, {"flow", "firstRun"}, {"goal", "remote"}}));

    // A search that found a display reports a link and a wait, as in the table. This outcome and
    // the next have neither, and the mapping leaves the keys out; it does not add them with an
    // empty value.
    EXPECT_EQ(mappingPairs(packageEvent(AnalyticsEvent::displaySearchFinished(DisplaySearchOutcome::notFound()))),
              (MappingExpected{{"outcome", "notFound"}}));
    EXPECT_EQ(
        mappingPairs(packageEvent(AnalyticsEvent::displaySearchFinished(DisplaySearchOutcome::localNetworkDenied()))),
        (MappingExpected{{"outcome", "localNetworkDenied"}}));

    // Here the payload picks the event's name and not just a parameter: each change has a name of
    // its own, and the outcome stays in the parameters. The table has a row for remove alone,
    // which is enough for its count of event kinds, so the other two names are pinned here.
    const std::pair<SoundDeviceChange, std::string> names[] = {{SoundDeviceChange::install, "sound_device_installed"},
                                                               {SoundDeviceChange::update, "sound_device_updated"},
                                                               {SoundDeviceChange::remove, "sound_device_removed"}};
    for (const auto& [change, name] : names) {
        EXPECT_EQ(packageEvent(AnalyticsEvent::soundDeviceChanged(change, SoundDeviceOutcome::done)).name, name);
    }
}

TEST(AnalyticsEventMappingTest, ScreenViewsNameTheirScreenAndClass) {
    struct Case {
        AnalyticsScreen screen;
        // Holds the whole list, so a row without flow or trigger also shows that neither is added
        // for that screen.
        MappingExpected parameters;
    };
    using Kind = AnalyticsScreen::Kind;
    // The class is the part of the name in front of the dot, or the full name where there is no
    // dot: settings.about gives settings, and statusMenu gives itself. The name does not always
    // follow the enumerator: touchFilesSettings reads settings.files and so shares its class with
    // the settings tabs, and displayAccountSetup reads displayAccount.setup. Extra parameters come
    // last, flow for onboarding and trigger for transfers.
    const Case cases[] = {
        {AnalyticsScreen::onboarding(OnboardingStep::welcome, OnboardingFlow::firstRun),
         {{"screen_name", "onboarding.welcome"}, {"screen_class", "onboarding"}, {"flow", "firstRun"}}},
        {AnalyticsScreen::of(Kind::statusMenu), {{"screen_name", "statusMenu"}, {"screen_class", "statusMenu"}}},
        {AnalyticsScreen::stage(), {{"screen_name", "stage"}, {"screen_class", "stage"}}},
        {AnalyticsScreen::settings(SettingsTab::about),
         {{"screen_name", "settings.about"}, {"screen_class", "settings"}}},
        {AnalyticsScreen::of(Kind::acknowledgements),
         {{"screen_name", "acknowledgements"}, {"screen_class", "acknowledgements"}}},
        {AnalyticsScreen::of(Kind::displayAccountSetup),
         {{"screen_name", "displayAccount.setup"}, {"screen_class", "displayAccount"}}},
        {AnalyticsScreen::screenshotsScreen(ScreenshotsScreen::recording),
         {{"screen_name", "screenshots.recording"}, {"screen_class", "screenshots"}}},
        {AnalyticsScreen::transfers(TransfersWindowTrigger::automatic),
         {{"screen_name", "transfers"}, {"screen_class", "transfers"}, {"trigger", "automatic"}}},
        {AnalyticsScreen::of(Kind::joinRequest), {{"screen_name", "joinRequest"}, {"screen_class", "joinRequest"}}},
        {AnalyticsScreen::of(Kind::touchFilesSettings),
         {{"screen_name", "settings.files"}, {"screen_class", "settings"}}},
        {AnalyticsScreen::of(Kind::displayAppClose),
         {{"screen_name", "displayAppClose"}, {"screen_class", "displayAppClose"}}},
        {AnalyticsScreen::remote(RemoteAnalyticsScreen::pairingDigits),
         {{"screen_name", "remote.pairingDigits"}, {"screen_class", "remote"}}},
    };
    for (const auto& c : cases) {
        // These screens travel in one kind of event, so the table is complete with a single
        // screen_view row, the one for the advanced settings tab, and says nothing about the names
        // of the others.
        const auto event = packageEvent(AnalyticsEvent::screenAppeared(c.screen));
        // Screens are told apart by their parameters; the event name stays the same in each row.
        EXPECT_EQ(event.name, "screen_view");
        EXPECT_EQ(mappingPairs(event), c.parameters);
    }
}

TEST(AnalyticsEventMappingTest, SmallValuesKeepOnlyTheirCase) {
    // A cable state is reduced to a category before it goes into an event. These three states map
    // to the category of the same name.
    EXPECT_EQ(cableStateCategory(CableState::unknown()), CableStateCategory::unknown);
    EXPECT_EQ(cableStateCategory(CableState::none()), CableStateCategory::none);
    EXPECT_EQ(cableStateCategory(CableState::awaitingAccessoryApproval()),
              CableStateCategory::awaitingAccessoryApproval);
    EXPECT_EQ(fromToken<CableStateCategory>("linkedNotReady"), CableStateCategory::linkedNotReady);
    // Tokens have to match in full and in letter case. Linked is turned away with an empty
    // optional and is not taken as the beginning of linkedNotReady.
    EXPECT_EQ(fromToken<CableStateCategory>("Linked"), std::nullopt);

    // Having no search state means that the search was not started, which is different from one
    // that ended without a result. The found state below is made with a link, but the link does
    // not survive the conversion: onboarding_display_later reports the step and the outcome, with
    // no link.
    EXPECT_EQ(displayLaterSearch(std::nullopt), DisplayLaterSearch::notStarted);
    EXPECT_EQ(displayLaterSearch(PeerSearchState::found(LinkKind::wifi)), DisplayLaterSearch::found);
    EXPECT_EQ(displayLaterSearch(PeerSearchState::localNetworkDenied()), DisplayLaterSearch::localNetworkDenied);

    // The wait is equal on both sides, so the difference has to come from the link: equality
    // covers the payload and not just the outcome.
    EXPECT_NE(DisplaySearchOutcome::found(LinkKind::wifi, WaitBucket::oneToThreeSeconds),
              DisplaySearchOutcome::found(LinkKind::ethernet, WaitBucket::oneToThreeSeconds));
    // Without a payload, two values made the same way are equal, for outcomes as well as for whole
    // events.
    EXPECT_EQ(DisplaySearchOutcome::notFound(), DisplaySearchOutcome::notFound());
    EXPECT_EQ(AnalyticsEvent::displayAdded(), AnalyticsEvent::displayAdded());
    // Both sides are the same kind of event, so this holds only if the comparison reaches into the
    // summary, where the three minute session over wifi differs from one left at its defaults.
    EXPECT_NE(AnalyticsEvent::displaySessionEnded(mappingSessionSummary()),
              AnalyticsEvent::displaySessionEnded(DisplaySessionSummary{}));
}

} // namespace
} // namespace ov::analytics_event_mapping_test
