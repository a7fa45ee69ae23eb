#include "core/analytics/AnalyticsEvent.h"
#include "core/link/CableState.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/ReconnectPolicy.h"
#include "core/settings/SettingsCatalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ov {
namespace {

using Expected = std::vector<std::pair<std::string, std::string>>;

struct MappingRow {
    AnalyticsEvent event;
    std::string name;
    Expected parameters;
};

Expected mappingPairs(const AnalyticsPackageEvent& event) {
    Expected pairs;
    for (const auto& parameter : event.parameters) {
        pairs.emplace_back(parameter.name, parameter.value);
    }
    return pairs;
}

DisplaySessionSummary mappingSessionSummary() {
    return DisplaySessionSummary::make(LinkKind::wifi, std::nullopt, TimeSpan::minutes(3),
                                       DisplaySessionEndCause::linkLost, 0, std::nullopt, 1, SoundSessionDigest{},
                                       true, std::nullopt);
}

SpeedTestSummary mappingSpeedTest() {
    SpeedTestResult result;
    result.measurement.link = LinkKind::ethernet;
    result.measurement.burstRate = BitRate(100'000'000);
    result.measurement.delay.median = TimeSpan::milliseconds(15);
    result.recommendation = QualityLevel::medium;
    return SpeedTestSummary::make(result);
}

using E = AnalyticsEvent;

// Every event of the catalogue with its package name and parameters, in catalogue order.
std::vector<MappingRow> mappingTable() {
    SmoothnessCheckSummary smoothness;
    smoothness.link = LinkKind::thunderbolt;
    smoothness.quality = QualityLevel::high;
    smoothness.codec = CodecKind::hevc;
    smoothness.verdict = SmoothnessVerdict::mostlySmooth;
    smoothness.frameRate = FrameRateBucket::from45To55;
    smoothness.framesDropped = FrameCountBucket::upToTen;

    return {
        {E::screenAppeared(AnalyticsScreen::settings(SettingsTab::advanced)), "screen_view",
         {{"screen_name", "settings.advanced"}, {"screen_class", "settings"}}},
        {E::roleChosen(Role::display, true), "role_chosen", {{"role", "display"}, {"matches_suggestion", "true"}}},
        {E::onboardingStepCompleted(OnboardingStep::welcome, OnboardingFlow::firstRun, ComputerSetupGoal::display),
         "onboarding_step_completed", {{"step", "welcome"}, {"flow", "firstRun"}}},
        {E::onboardingFinished(Role::computer, false), "onboarding_finished",
         {{"role", "computer"}, {"opens_at_login", "false"}}},
        {E::movedToApplicationsFolder(), "moved_to_applications_folder", {}},
        {E::screenRecordingChanged(ScreenRecordingPermission::relaunchRequired), "screen_recording_changed",
         {{"permission", "relaunchRequired"}}},
        {E::localNetworkDenied(Role::display), "local_network_denied", {{"role", "display"}}},
        {E::accessibilityChanged(AccessibilityPermission::notGranted), "accessibility_changed",
         {{"permission", "notGranted"}}},
        {E::linkChosen(ConnectionChoice::network), "link_chosen", {{"link", "network"}}},
        {E::onboardingSoundChosen(OnboardingSoundChoice::on), "onboarding_sound_chosen", {{"choice", "on"}}},
        {E::onboardingMicrophoneChosen(OnboardingSoundChoice::notNow), "onboarding_microphone_chosen",
         {{"choice", "notNow"}}},
        {E::onboardingCameraChosen(OnboardingSoundChoice::on), "onboarding_camera_chosen", {{"choice", "on"}}},
        {E::onboardingDisplayLater(OnboardingStep::role, DisplayLaterSearch::notStarted), "onboarding_display_later",
         {{"step", "role"}, {"outcome", "notStarted"}}},
        {E::cableObserved(CableStateCategory::linkedNotReady), "cable_observed", {{"cable_state", "linkedNotReady"}}},
        {E::linkLocalMissing(LinkLocalReason::ipv6Off), "link_local_missing", {{"reason", "ipv6Off"}}},
        {E::linkLocalRestored(), "link_local_restored", {}},
        {E::linkLocalRepaired(LinkLocalRepairOutcome::stillMissing), "link_local_repaired",
         {{"outcome", "stillMissing"}}},
        {E::ipv4FallbackUsed(LinkKind::thunderbolt, IPv4FallbackReason::noLinkLocalAddress), "ipv4_fallback_used",
         {{"link", "thunderbolt"}, {"reason", "noLinkLocalAddress"}}},
        {E::displayNotAnswering(LinkKind::usbNetwork, NeighborReply::silent), "display_not_answering",
         {{"link", "usbNetwork"}, {"reply", "silent"}}},
        {E::universalControlPaused(), "universal_control_paused", {}},
        {E::displaySearchFinished(DisplaySearchOutcome::found(LinkKind::usbNetwork, WaitBucket::underOneSecond)),
         "display_search_finished",
         {{"outcome", "found"}, {"link", "usbNetwork"}, {"wait", "underOneSecond"}}},
        {E::displayChoiceShown(OnboardingFlow::addDisplay, PeerCountBucket::two), "display_choice_shown",
         {{"flow", "addDisplay"}, {"value", "two"}}},
        {E::displayChosen(OnboardingFlow::firstRun, LinkKind::wifi, WaitBucket::fiveToTenSeconds), "display_chosen",
         {{"flow", "firstRun"}, {"link", "wifi"}, {"wait", "fiveToTenSeconds"}}},
        {E::displayTurnedOff(), "display_turned_off", {}},
        {E::cableOfferAccepted(), "cable_offer_accepted", {}},

        {E::windowsReturned(WindowReturnSummary{}), "windows_returned",
         {{"returned", "none"}, {"left_alone", "none"}, {"full_screen_returned", "none"},
          {"full_screen_left_alone", "none"}}},
        {E::windowMovedByShortcut(MoveDirection::left, WindowShortcutOutcome::noScreenThatWay), "window_shortcut_used",
         {{"direction", "left"}, {"outcome", "noScreenThatWay"}}},
        {E::windowSnapped(SnapPosition::topRight, WindowSnapOutcome::noEarlierFrame), "window_snapped",
         {{"position", "topRight"}, {"outcome", "noEarlierFrame"}}},
        {E::windowSwitcherUsed(WindowSwitcherOutcome::quickSwitched), "window_switcher_used",
         {{"outcome", "quickSwitched"}}},
        {E::workspaceSaved(WindowCountBucket::upToFive, true), "workspace_saved",
         {{"windows", "upToFive"}, {"replaced", "true"}}},
        {E::workspaceOpened(WorkspaceOutcome::partial, WindowCountBucket::one), "workspace_opened",
         {{"outcome", "partial"}, {"windows", "one"}}},
        {E::pictureInPictureRequested(true), "picture_in_picture_requested", {{"on", "true"}}},
        {E::desktopControlStarted(DesktopControlStartOutcome::approvalNeeded), "desktop_control_started",
         {{"outcome", "approvalNeeded"}}},
        {E::desktopControlEnded(DesktopControlEndReason::backToFullScreen), "desktop_control_ended",
         {{"reason", "backToFullScreen"}}},
        {E::desktopControlGesture(DesktopGestureAction::spaceRight), "desktop_control_gesture",
         {{"action", "spaceRight"}}},
        {E::displayAppCloseAnswered(DisplayAppCloseOutcome::cancelled), "display_app_close_answered",
         {{"outcome", "cancelled"}}},
        {E::displayKeyboardMouseStarted(DisplayKeyboardMouseOutcome::needsPermission), "display_keyboard_mouse_started",
         {{"outcome", "needsPermission"}}},
        {E::displayKeyboardMouseSwitched(false, KeyboardMouseSwitchSource::click), "display_keyboard_mouse_switched",
         {{"on", "false"}, {"source", "click"}}},
        {E::timedCaptureTaken(10), "timed_capture_taken", {{"seconds", "10"}}},
        {E::annotationUsed(AnnotationTool::pixelate), "annotation_used", {{"tool", "pixelate"}}},
        {E::captureActionUsed(CaptureAction::saveGif), "capture_action_used", {{"action", "saveGif"}}},
        {E::textRecognized(TextRecognitionOutcome::notFound), "text_recognized", {{"outcome", "notFound"}}},

        {E::speedTestFinished(mappingSpeedTest()), "speed_test_finished",
         {{"link", "ethernet"}, {"verdict", "slow"}, {"recommendation", "medium"},
          {"burst_rate", "from100To300Megabits"}, {"median_delay", "from15To30Milliseconds"},
          {"periodic_stalls", "false"}}},
        {E::speedTestFailed(SpeedTestFailure::interrupted), "speed_test_failed", {{"failure", "interrupted"}}},
        {E::smoothnessCheckStarted({LinkKind::wifi, QualityLevel::low, CodecKind::h264}), "smoothness_check_started",
         {{"link", "wifi"}, {"quality", "low"}, {"codec", "h264"}}},
        {E::smoothnessCheckFinished(smoothness), "smoothness_check_finished",
         {{"link", "thunderbolt"}, {"quality", "high"}, {"codec", "hevc"}, {"verdict", "mostlySmooth"},
          {"frame_rate", "from45To55"}, {"frames_dropped", "upToTen"}, {"measured_on_display", "false"}}},
        {E::smoothnessCheckStopped(SmoothnessCheckStop::make(SmoothnessStopReason::mirrored, TimeSpan::seconds(30))),
         "smoothness_check_stopped", {{"reason", "mirrored"}, {"after", "overThirtySeconds"}}},
        {E::smoothnessShareOffered(), "smoothness_share_offered", {}},
        {E::smoothnessShareDeclined(), "smoothness_share_declined", {}},
        {E::smoothnessShareSent(SmoothnessShareSource::button), "smoothness_share_sent", {{"source", "button"}}},
        {E::smoothnessShareFailed(SmoothnessShareSource::ask, SmoothnessShareFailure::refused),
         "smoothness_share_failed", {{"source", "ask"}, {"reason", "refused"}}},
        {E::qualityChanged({QualityLevel::highest, QualityLevel::medium, QualityChangeCause::linkLimit}),
         "quality_changed", {{"from_level", "highest"}, {"to_level", "medium"}, {"cause", "linkLimit"}}},
        {E::scaleOptionChanged(ScaleOption::default_), "scale_option_changed", {{"scale_option", "default"}}},
        {E::displayBrightnessAdjusted(BrightnessSource::keys), "display_brightness_adjusted", {{"source", "keys"}}},
        {E::displaySleepRequested(DisplaySleepCause::computerShutDown), "display_sleep_requested",
         {{"cause", "computerShutDown"}}},
        {E::displayWakeFinished(DisplayWakeOutcome::reconnected), "display_wake_finished", {{"outcome", "reconnected"}}},
        {E::computerWakeFinished(ComputerWakeOutcome::noAnswer), "computer_wake_finished", {{"outcome", "noAnswer"}}},
        {E::displayPowerRequestHandled(DisplayPowerRequestOutcome::personActive), "display_power_request",
         {{"outcome", "personActive"}}},
        {E::soundStarted({LinkKind::thunderbolt, SoundOutputClass::headphones, SoundCoding::pcm16}), "sound_started",
         {{"link", "thunderbolt"}, {"output", "headphones"}, {"codec", "pcm"}}},
        {E::soundUnavailable(SoundUnavailableCause::deviceNeedsUpdate), "sound_unavailable",
         {{"reason", "deviceNeedsUpdate"}}},
        {E::soundDeviceChanged(SoundDeviceChange::remove, SoundDeviceOutcome::failed), "sound_device_removed",
         {{"outcome", "failed"}}},
        {E::microphoneStarted(LinkKind::ethernet), "microphone_started", {{"link", "ethernet"}}},
        {E::microphoneUnavailable(MicrophoneUnavailableCause::noInput), "microphone_unavailable",
         {{"reason", "noInput"}}},
        {E::microphonePermission(MicrophonePermissionOutcome::denied), "microphone_permission",
         {{"outcome", "denied"}}},
        {E::cameraStarted(LinkKind::wifi), "camera_started", {{"link", "wifi"}}},
        {E::cameraUnavailable(CameraUnavailableCause::notAllowed), "camera_unavailable", {{"reason", "notAllowed"}}},
        {E::cameraExtension(CameraExtensionOutcome::repairing), "camera_extension", {{"outcome", "repairing"}}},
        {E::cameraPermission(CameraPermissionOutcome::granted), "camera_permission", {{"outcome", "granted"}}},
        {E::displaySessionEnded(mappingSessionSummary()), "display_session_ended",
         {{"link", "wifi"}, {"length", "oneToFiveMinutes"}, {"end_cause", "linkLost"}, {"frame_rate", "under20"},
          {"connected_computers", "one"}, {"encrypted", "true"}}},
        {E::incompatiblePeer(UpdateRequirement::thisMac), "incompatible_peer", {{"mac_to_update", "thisMac"}}},
        {E::displayRefusedConnection(DisplayRefusalReason::plainRefused), "display_refused_connection",
         {{"reason", "plainRefused"}}},
        {E::trustReset(TrustResetScope::all), "trust_reset", {{"scope", "all"}}},
        {E::attentionRaised(AttentionKind::localNetworkDenied), "attention_raised",
         {{"attention", "localNetworkDenied"}}},

        {E::reviewLinkOpened(), "review_link_opened", {}},
        {E::settingChanged(SettingChange::arrangementForgotten()), "setting_changed",
         {{"setting", "arrangement"}, {"value", "forgotten"}}},
        {E::displayAdded(), "display_added", {}},
        {E::displayForgotten(), "display_forgotten", {}},
        {E::diagnosticsExported(Role::display), "diagnostics_exported", {{"role", "display"}}},
        {E::updateInstallRequested(), "update_install_requested", {}},
        {E::updateInstalledUnattended(true), "update_installed_unattended", {{"follows_computer", "true"}}},
        {E::displayStartChosen(DisplayStartChoice::atPowerOn), "display_start_chosen", {{"choice", "atPowerOn"}}},
        {E::displayAccountSafeStart(), "display_account_safe_start", {}},
        {E::displayAccountBlocked(DisplayAccountBlocker::fileVaultOn), "display_account_blocked",
         {{"reason", "fileVaultOn"}}},
        {E::displayAccountSetUp({DisplayAccountSetUpOutcome::failedUndone, true}), "display_account_set_up",
         {{"outcome", "failedUndone"}, {"repair", "true"}}},
        {E::displayAccountStopped(DisplayAccountStopOutcome::accountKept), "display_account_stopped",
         {{"outcome", "accountKept"}}},
        {E::displayAccountLoggedOut(DisplayAccountLogOutOrigin::quitConfirmation), "display_account_logged_out",
         {{"origin", "quitConfirmation"}}},
        {E::displayAccountStarted({true, ScreenLockState::on}), "display_account_started",
         {{"by_agent", "true"}, {"screen_lock", "on"}}},
        {E::bc7ProbeFinished({BC7ProbeResult::transient, ProbeDurationBucket::overOneSecond, std::nullopt,
                              std::nullopt}),
         "bc7_probe_finished", {{"outcome", "transient"}, {"length", "overOneSecond"}}},
        {E::bc7GuardTripped(TileWithdrawal::layerToOne, TileGuardCause::memory), "bc7_guard_tripped",
         {{"outcome", "layerToOne"}, {"reason", "memory"}}},
        {E::bc7Planned({TileLayerMode::layer, TileLayerReason::adopted, QualityLevel::low, BC7DisplayClass::boxedH264}),
         "bc7_planned",
         {{"outcome", "layer"}, {"reason", "adopted"}, {"quality", "low"}, {"display_class", "boxedH264"}}},
        {E::bc7SessionSummary(BC7SessionSummary{}), "bc7_session_summary",
         {{"overlay_share", "none"}, {"settles", "none"}, {"sustained_rate", "under25Megabits"},
          {"skipped_share", "none"}, {"failures", "none"}}},
        {E::bc7Failed(BC7FailureCause::compose), "bc7_failed", {{"reason", "compose"}}},
    };
}

TEST(AnalyticsEventMappingTest, EveryEventOfTheCatalogueHasItsNameAndParameters) {
    std::set<std::size_t> covered;
    for (const auto& row : mappingTable()) {
        covered.insert(row.event.value.index());
        const AnalyticsPackageEvent mapped = packageEvent(row.event);
        EXPECT_EQ(mapped.name, row.name);
        EXPECT_EQ(mappingPairs(mapped), row.parameters) << row.name;
    }
    // One row per case: the mapping is total and this table misses none.
    EXPECT_EQ(covered.size(), std::variant_size_v<AnalyticsEvent::Value>);
}

TEST(AnalyticsEventMappingTest, OptionalParametersFollowTheirPayload) {
    const auto remote = packageEvent(
        E::onboardingStepCompleted(OnboardingStep::welcome, OnboardingFlow::firstRun, ComputerSetupGoal::remote));
    EXPECT_EQ(mappingPairs(remote), (Expected{{"step", "welcome"}, {"flow", "firstRun"}, {"goal", "remote"}}));

    EXPECT_EQ(mappingPairs(packageEvent(E::displaySearchFinished(DisplaySearchOutcome::notFound()))),
              (Expected{{"outcome", "notFound"}}));
    EXPECT_EQ(mappingPairs(packageEvent(E::displaySearchFinished(DisplaySearchOutcome::localNetworkDenied()))),
              (Expected{{"outcome", "localNetworkDenied"}}));

    const std::pair<SoundDeviceChange, std::string> names[] = {{SoundDeviceChange::install, "sound_device_installed"},
                                                               {SoundDeviceChange::update, "sound_device_updated"},
                                                               {SoundDeviceChange::remove, "sound_device_removed"}};
    for (const auto& [change, name] : names) {
        EXPECT_EQ(packageEvent(E::soundDeviceChanged(change, SoundDeviceOutcome::done)).name, name);
    }
}

TEST(AnalyticsEventMappingTest, ScreenViewsNameTheirScreenAndClass) {
    struct Case {
        AnalyticsScreen screen;
        Expected parameters;
    };
    using Kind = AnalyticsScreen::Kind;
    const Case cases[] = {
        {AnalyticsScreen::onboarding(OnboardingStep::welcome, OnboardingFlow::firstRun),
         {{"screen_name", "onboarding.welcome"}, {"screen_class", "onboarding"}, {"flow", "firstRun"}}},
        {AnalyticsScreen::of(Kind::statusMenu), {{"screen_name", "statusMenu"}, {"screen_class", "statusMenu"}}},
        {AnalyticsScreen::stage(), {{"screen_name", "stage"}, {"screen_class", "stage"}}},
        {AnalyticsScreen::settings(SettingsTab::about), {{"screen_name", "settings.about"}, {"screen_class", "settings"}}},
        {AnalyticsScreen::of(Kind::acknowledgements),
         {{"screen_name", "acknowledgements"}, {"screen_class", "acknowledgements"}}},
        {AnalyticsScreen::of(Kind::displayAccountSetup),
         {{"screen_name", "displayAccount.setup"}, {"screen_class", "displayAccount"}}},
        {AnalyticsScreen::screenshotsScreen(ScreenshotsScreen::recording),
         {{"screen_name", "screenshots.recording"}, {"screen_class", "screenshots"}}},
        {AnalyticsScreen::transfers(TransfersWindowTrigger::automatic),
         {{"screen_name", "transfers"}, {"screen_class", "transfers"}, {"trigger", "automatic"}}},
        {AnalyticsScreen::of(Kind::joinRequest), {{"screen_name", "joinRequest"}, {"screen_class", "joinRequest"}}},
        {AnalyticsScreen::of(Kind::touchFilesSettings), {{"screen_name", "settings.files"}, {"screen_class", "settings"}}},
        {AnalyticsScreen::of(Kind::displayAppClose),
         {{"screen_name", "displayAppClose"}, {"screen_class", "displayAppClose"}}},
    };
    for (const auto& c : cases) {
        const auto event = packageEvent(E::screenAppeared(c.screen));
        EXPECT_EQ(event.name, "screen_view");
        EXPECT_EQ(mappingPairs(event), c.parameters);
    }
}

TEST(AnalyticsEventMappingTest, SmallValuesKeepOnlyTheirCase) {
    EXPECT_EQ(cableStateCategory(CableState::unknown()), CableStateCategory::unknown);
    EXPECT_EQ(cableStateCategory(CableState::none()), CableStateCategory::none);
    EXPECT_EQ(cableStateCategory(CableState::awaitingAccessoryApproval()), CableStateCategory::awaitingAccessoryApproval);
    EXPECT_EQ(fromToken<CableStateCategory>("linkedNotReady"), CableStateCategory::linkedNotReady);
    EXPECT_EQ(fromToken<CableStateCategory>("Linked"), std::nullopt);

    EXPECT_EQ(displayLaterSearch(std::nullopt), DisplayLaterSearch::notStarted);
    EXPECT_EQ(displayLaterSearch(PeerSearchState::found(LinkKind::wifi)), DisplayLaterSearch::found);
    EXPECT_EQ(displayLaterSearch(PeerSearchState::localNetworkDenied()), DisplayLaterSearch::localNetworkDenied);

    EXPECT_NE(DisplaySearchOutcome::found(LinkKind::wifi, WaitBucket::oneToThreeSeconds),
              DisplaySearchOutcome::found(LinkKind::ethernet, WaitBucket::oneToThreeSeconds));
    EXPECT_EQ(DisplaySearchOutcome::notFound(), DisplaySearchOutcome::notFound());
    EXPECT_EQ(E::displayAdded(), E::displayAdded());
    EXPECT_NE(E::displaySessionEnded(mappingSessionSummary()), E::displaySessionEnded(DisplaySessionSummary{}));
}

} // namespace
} // namespace ov
