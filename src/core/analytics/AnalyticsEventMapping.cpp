/*
 * Turns the app's own analytics events into the name and parameter list that the analytics package
 * takes. The public packageEvent visits the variant inside an event and lets the payload's type
 * pick one of the mapped overloads, which pairs a fixed event name with values read from the
 * payload. Appeared screens go through screenView, and payloads with a summary of their own get
 * their parameters from a parametersOf overload. Two small functions at the top reduce a cable
 * state and a peer search to plain categories. The functions here keep no state and only read
 * their arguments, so no call depends on an earlier one.
 */
#include "core/analytics/AnalyticsEvent.h"
#include "core/common/StoredForm.h"
#include "core/link/CableState.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/ReconnectPolicy.h"

#include <string>

// The names and parameters below are what the analytics package receives; they are fixed texts and
// must not follow renamed cases.
namespace ov {

// The cast turns the position of the held case straight into an enumerator: a state whose index is
// 2 becomes the category with the value 2. Nothing here checks the match, so a case added or moved
// in one list without the other still compiles and reports the wrong category.
CableStateCategory cableStateCategory(const CableState& state) noexcept {
    // The category lists the cable state's cases in the same order.
    return static_cast<CableStateCategory>(state.value().index());
}

// Folds an optional search state into one flat value, so that a search that never began can be
// told from one that ended without a display.
DisplayLaterSearch displayLaterSearch(const std::optional<PeerSearchState>& state) noexcept {
    // An empty optional means there is no search state at all. It has to be handled before the
    // switch, which reads through the optional.
    if (!state) {
        return DisplayLaterSearch::notStarted;
    }
    // Each kind maps to the value of the same name. The switch has no default, so a compiler that
    // warns about unhandled enumerators can point out a new kind here.
    switch (state->kind) {
    case PeerSearchState::Kind::searching:
        return DisplayLaterSearch::searching;
    case PeerSearchState::Kind::found:
        return DisplayLaterSearch::found;
    case PeerSearchState::Kind::notFound:
        return DisplayLaterSearch::notFound;
    case PeerSearchState::Kind::localNetworkDenied:
        return DisplayLaterSearch::localNetworkDenied;
    }
    // Reached only when the kind is none of the cases above. The function then still returns a
    // defined value, the same one as for an empty state.
    return DisplayLaterSearch::notStarted;
}

// The number of parameters depends on the outcome: a found display gives three, the other outcomes
// give just the outcome text. Code that reads the list can't expect link and wait to be present.
AnalyticsPackageParameters parametersOf(const DisplaySearchOutcome& outcome) {
    // get_if returns null unless this alternative is held, so link and after are read only for a
    // found display. The field after is sent under the key wait.
    if (const auto* found = std::get_if<DisplaySearchOutcome::Found>(&outcome.value)) {
        return {{"outcome", "found"}, {"link", found->link}, {"wait", found->after}};
    }
    if (std::holds_alternative<DisplaySearchOutcome::NotFound>(outcome.value)) {
        return {{"outcome", "notFound"}};
    }
    // This is the remainder after two tests, not a test of its own. A further alternative added to
    // the outcome would be reported as localNetworkDenied until it gets a branch above.
    return {{"outcome", "localNetworkDenied"}};
}

// Builds the screen_view event, whose name is the same for all screens; which screen it was is
// told by the parameters. Only the detail field that belongs to the kind is read, such as step and
// flow for onboarding or tab for settings, so the other fields don't matter for that kind.
AnalyticsPackageEvent screenView(const AnalyticsScreen& screen) {
    using Kind = AnalyticsScreen::Kind;
    // Keeps the two keys and their order in one place. The class groups related screens, while the
    // name can add a detail after a dot, so several names may share one class.
    const auto view = [](std::string_view name, std::string_view screenClass) {
        return AnalyticsPackageEvent{"screen_view", {{"screen_name", name}, {"screen_class", screenClass}}};
    };
    switch (screen.kind) {
    case Kind::onboarding: {
        // The joined text is a temporary that ends with this statement, while the lambda receives
        // only a view of it. The event must therefore hold its own text and not the view. The same
        // holds for the other joined names below.
        auto event = view("onboarding." + std::string(toToken(screen.step)), "onboarding");
        // The flow is appended after the two common parameters, so it is third in the list. It
        // stays out of the screen name, and the same step in two flows therefore keeps one name.
        event.parameters.emplace_back("flow", screen.flow);
        return event;
    }
    case Kind::statusMenu:
        return view("statusMenu", "statusMenu");
    case Kind::stage:
        return view("stage", "stage");
    case Kind::settings:
        // The tab's token follows the dot, so two tabs differ in screen_name but share the class
        // settings. A changed token would change the reported screen name as well.
        return view("settings." + std::string(toToken(screen.tab)), "settings");
    case Kind::acknowledgements:
        return view("acknowledgements", "acknowledgements");
    case Kind::displayAccountSetup:
        return view("displayAccount.setup", "displayAccount");
    case Kind::screenshots:
        return view("screenshots." + std::string(toToken(screen.screenshots)), "screenshots");
    case Kind::transfers: {
        auto event = view("transfers", "transfers");
        // As with the onboarding flow, what led to this screen is an extra third parameter and
        // doesn't alter the name or the class.
        event.parameters.emplace_back("trigger", screen.trigger);
        return event;
    }
    case Kind::joinRequest:
        return view("joinRequest", "joinRequest");
    case Kind::touchFilesSettings:
        // This kind has no tab to read, so its name is written out in full. It uses the prefix and
        // class of the settings tabs and is therefore grouped with them.
        return view("settings.files", "settings");
    case Kind::displayAppClose:
        return view("displayAppClose", "displayAppClose");
    case Kind::remote:
        return view("remote." + std::string(toToken(screen.remoteScreen)), "remote");
    }
    // Fallback for a kind that matches no case. Such a screen is counted as the stage, so a new
    // kind without a case above would raise the stage's numbers instead of failing.
    return view("stage", "stage");
}

namespace {

// Shared builder for the overloads below. It copies the name into a string, so a view is enough
// for the caller, and moves the list in, because the list was passed by value and belongs to this
// call. It takes two arguments, unlike the public function of the same name at the end, which
// takes a whole event.
AnalyticsPackageEvent packageEvent(std::string_view name, AnalyticsPackageParameters parameters) {
    return {std::string(name), std::move(parameters)};
}

// Only a shutdown is tested for; any other cause gives computerAsleep. A cause added later would
// be reported as sleep unless it is handled here.
std::string_view sleepCauseToken(DisplaySleepCause cause) {
    return cause == DisplaySleepCause::computerShutDown ? "computerShutDown" : "computerAsleep";
}

// The kind of change is carried by the event name and not by a parameter, so install, update and
// remove arrive as three separate events. The caller adds only the outcome.
std::string_view soundDeviceEventName(SoundDeviceChange change) {
    switch (change) {
    case SoundDeviceChange::install:
        return "sound_device_installed";
    case SoundDeviceChange::update:
        return "sound_device_updated";
    case SoundDeviceChange::remove:
        return "sound_device_removed";
    }
    // A value outside the three cases is reported as an update, so the event always has a name.
    return "sound_device_updated";
}

// The one overload whose event name is screen_view; it adds nothing to what screenView returns.
AnalyticsPackageEvent mapped(const AnalyticsEvent::ScreenAppeared& e) {
    return screenView(e.screen);
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::RoleChosen& e) {
    return packageEvent("role_chosen", {{"role", e.role}, {"matches_suggestion", e.matchesSuggestion}});
}

// Step and flow are present each time, while goal is a third parameter that may be absent. A
// remote goal gives step, flow, goal; otherwise the list ends after flow.
AnalyticsPackageEvent mapped(const AnalyticsEvent::OnboardingStepCompleted& e) {
    auto event = packageEvent("onboarding_step_completed", {{"step", e.step}, {"flow", e.flow}});
    // Only a remote set-up goal is reported; a display goal gives no parameter.
    if (e.goal == ComputerSetupGoal::remote) {
        event.parameters.emplace_back("goal", e.goal);
    }
    return event;
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::OnboardingFinished& e) {
    return packageEvent("onboarding_finished", {{"role", e.role}, {"opens_at_login", e.opensAtLogin}});
}

// The reported name differs from the type's name. It is the text already fixed for the package, so
// it must not be brought into line with the type.
AnalyticsPackageEvent mapped(const AnalyticsEvent::MovedToInstalledPlace&) {
    return {"moved_to_applications_folder", {}};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::ScreenRecordingChanged& e) {
    return packageEvent("screen_recording_changed", {{"permission", e.permission}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::LocalNetworkDenied& e) {
    return packageEvent("local_network_denied", {{"role", e.role}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::AccessibilityChanged& e) {
    return packageEvent("accessibility_changed", {{"permission", e.permission}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::LinkChosen& e) {
    return packageEvent("link_chosen", {{"link", e.choice}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::OnboardingSoundChosen& e) {
    return packageEvent("onboarding_sound_chosen", {{"choice", e.choice}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::OnboardingMicrophoneChosen& e) {
    return packageEvent("onboarding_microphone_chosen", {{"choice", e.choice}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::OnboardingCameraChosen& e) {
    return packageEvent("onboarding_camera_chosen", {{"choice", e.choice}});
}

// Two fields change their names on the way out: from is sent as step, and search as outcome.
AnalyticsPackageEvent mapped(const AnalyticsEvent::OnboardingDisplayLater& e) {
    return packageEvent("onboarding_display_later", {{"step", e.from}, {"outcome", e.search}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::CableObserved& e) {
    return packageEvent("cable_observed", {{"cable_state", e.category}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::LinkLocalMissing& e) {
    return packageEvent("link_local_missing", {{"reason", e.reason}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::LinkLocalRestored&) {
    return {"link_local_restored", {}};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::LinkLocalRepaired& e) {
    return packageEvent("link_local_repaired", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::Ipv4FallbackUsed& e) {
    return packageEvent("ipv4_fallback_used", {{"link", e.link}, {"reason", e.reason}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayNotAnswering& e) {
    return packageEvent("display_not_answering", {{"link", e.link}, {"reply", e.reply}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::UniversalControlPaused&) {
    return {"universal_control_paused", {}};
}

// The parameters are built by the function near the top, so this event has three of them for a
// found display and one otherwise.
AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplaySearchFinished& e) {
    return {"display_search_finished", parametersOf(e.outcome)};
}

// The field rows is sent under the general key value, unlike the overloads where key and field
// share a name.
AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayChoiceShown& e) {
    return packageEvent("display_choice_shown", {{"flow", e.flow}, {"value", e.rows}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayChosen& e) {
    return packageEvent("display_chosen", {{"flow", e.flow}, {"link", e.link}, {"wait", e.wait}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayTurnedOff&) {
    return {"display_turned_off", {}};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::CableOfferAccepted&) {
    return {"cable_offer_accepted", {}};
}

// The four figures are sent side by side and are not added up here. Full-screen windows have their
// own pair of keys, apart from returned and left_alone.
AnalyticsPackageEvent mapped(const AnalyticsEvent::WindowsReturned& e) {
    return packageEvent("windows_returned", {{"returned", e.summary.returned},
                                             {"left_alone", e.summary.leftAlone},
                                             {"full_screen_returned", e.summary.fullScreenReturned},
                                             {"full_screen_left_alone", e.summary.fullScreenLeftAlone}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::WindowMovedByShortcut& e) {
    return packageEvent("window_shortcut_used", {{"direction", e.direction}, {"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::WindowSnapped& e) {
    return packageEvent("window_snapped", {{"position", e.position}, {"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::WindowSwitcherUsed& e) {
    return packageEvent("window_switcher_used", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::WorkspaceSaved& e) {
    return packageEvent("workspace_saved", {{"windows", e.windows}, {"replaced", e.replaced}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::WorkspaceOpened& e) {
    return packageEvent("workspace_opened", {{"outcome", e.outcome}, {"windows", e.windows}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::PictureInPictureRequested& e) {
    return packageEvent("picture_in_picture_requested", {{"on", e.on}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DesktopControlStarted& e) {
    return packageEvent("desktop_control_started", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DesktopControlEnded& e) {
    return packageEvent("desktop_control_ended", {{"reason", e.reason}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DesktopControlGesture& e) {
    return packageEvent("desktop_control_gesture", {{"action", e.action}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayAppCloseAnswered& e) {
    return packageEvent("display_app_close_answered", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayKeyboardMouseStarted& e) {
    return packageEvent("display_keyboard_mouse_started", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayKeyboardMouseSwitched& e) {
    return packageEvent("display_keyboard_mouse_switched", {{"on", e.on}, {"source", e.source}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::CaptureTaken& e) {
    return packageEvent("capture_taken", {{"mode", e.mode}, {"on_display", e.onDisplay}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::TimedCaptureTaken& e) {
    return packageEvent("timed_capture_taken", {{"seconds", e.seconds}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::AnnotationUsed& e) {
    return packageEvent("annotation_used", {{"tool", e.tool}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::CaptureActionUsed& e) {
    return packageEvent("capture_action_used", {{"action", e.action}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::TextRecognized& e) {
    return packageEvent("text_recognized", {{"outcome", e.outcome}});
}

// The reference f only shortens the lines below. It points into the payload and copies nothing,
// and it isn't needed after the list is built.
AnalyticsPackageEvent mapped(const AnalyticsEvent::RecordingFinished& e) {
    const RecordingFinish& f = e.finish;
    return packageEvent("recording_finished", {{"format", f.format},
                                               {"length", f.length},
                                               {"audio", f.audio},
                                               {"source", f.source},
                                               {"paused", f.paused}});
}

// The braces build the event directly, because parametersOf already returns a finished list. The
// type of the argument chooses the overload, so the summary's type decides which parameters are
// sent.
AnalyticsPackageEvent mapped(const AnalyticsEvent::SpeedTestFinished& e) {
    return {"speed_test_finished", parametersOf(e.summary)};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::SpeedTestFailed& e) {
    return packageEvent("speed_test_failed", {{"failure", e.failure}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::SmoothnessCheckStarted& e) {
    return packageEvent("smoothness_check_started",
                        {{"link", e.start.link}, {"quality", e.start.quality}, {"codec", e.start.codec}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::SmoothnessCheckFinished& e) {
    return {"smoothness_check_finished", parametersOf(e.summary)};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::SmoothnessCheckStopped& e) {
    return packageEvent("smoothness_check_stopped", {{"reason", e.stop.reason}, {"after", e.stop.after}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::SmoothnessShareOffered&) {
    return {"smoothness_share_offered", {}};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::SmoothnessShareDeclined&) {
    return {"smoothness_share_declined", {}};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::SmoothnessShareSent& e) {
    return packageEvent("smoothness_share_sent", {{"source", e.source}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::SmoothnessShareFailed& e) {
    return packageEvent("smoothness_share_failed", {{"source", e.source}, {"reason", e.failure}});
}

// The keys from_level and to_level keep the old and new level apart, so the direction of a change
// can be read from a single event. Swapping the two fields would still compile if they have the
// same type, but would reverse it.
AnalyticsPackageEvent mapped(const AnalyticsEvent::QualityChanged& e) {
    return packageEvent("quality_changed",
                        {{"from_level", e.change.from}, {"to_level", e.change.to}, {"cause", e.change.cause}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::ScaleOptionChanged& e) {
    return packageEvent("scale_option_changed", {{"scale_option", e.option}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayBrightnessAdjusted& e) {
    return packageEvent("display_brightness_adjusted", {{"source", e.source}});
}

// The cause goes through sleepCauseToken and not straight into the list, so the text sent is one
// of the two written there.
AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplaySleepRequested& e) {
    return packageEvent("display_sleep_requested", {{"cause", sleepCauseToken(e.cause)}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayWakeFinished& e) {
    return packageEvent("display_wake_finished", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::ComputerWakeFinished& e) {
    return packageEvent("computer_wake_finished", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayPowerRequestHandled& e) {
    return packageEvent("display_power_request", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::SoundStarted& e) {
    // The coding's token is already "pcm" for 16-bit samples.
    return packageEvent("sound_started",
                        {{"link", e.start.link}, {"output", e.start.output}, {"codec", e.start.coding}});
}

// The payload's cause is sent as reason, as it also is for the microphone and the camera. The
// quality and sleep events above use the key cause instead, so the key can't be guessed from the
// field.
AnalyticsPackageEvent mapped(const AnalyticsEvent::SoundUnavailable& e) {
    return packageEvent("sound_unavailable", {{"reason", e.cause}});
}

// The only overload here whose name is picked at run time: an install gives
// sound_device_installed, a removal sound_device_removed, each with the outcome as its single
// parameter.
AnalyticsPackageEvent mapped(const AnalyticsEvent::SoundDeviceChanged& e) {
    return packageEvent(soundDeviceEventName(e.change), {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MicrophoneStarted& e) {
    return packageEvent("microphone_started", {{"link", e.link}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MicrophoneUnavailable& e) {
    return packageEvent("microphone_unavailable", {{"reason", e.cause}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MicrophonePermission& e) {
    return packageEvent("microphone_permission", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::CameraStarted& e) {
    return packageEvent("camera_started", {{"link", e.link}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::CameraUnavailable& e) {
    return packageEvent("camera_unavailable", {{"reason", e.cause}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::CameraExtension& e) {
    return packageEvent("camera_extension", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::CameraPermission& e) {
    return packageEvent("camera_permission", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplaySessionEnded& e) {
    return {"display_session_ended", parametersOf(e.summary)};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::IncompatiblePeer& e) {
    return packageEvent("incompatible_peer", {{"mac_to_update", e.requirement}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayRefusedConnection& e) {
    return packageEvent("display_refused_connection", {{"reason", e.reason}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::TrustReset& e) {
    return packageEvent("trust_reset", {{"scope", e.scope}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::AttentionRaised& e) {
    return packageEvent("attention_raised", {{"attention", e.attention}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::ReviewLinkOpened&) {
    return {"review_link_opened", {}};
}

// The event name is the same whichever setting changed; parametersOf must therefore say in its
// list which one it was.
AnalyticsPackageEvent mapped(const AnalyticsEvent::SettingChanged& e) {
    return {"setting_changed", parametersOf(e.change)};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayAdded&) {
    return {"display_added", {}};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayForgotten&) {
    return {"display_forgotten", {}};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DiagnosticsExported& e) {
    return packageEvent("diagnostics_exported", {{"role", e.role}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::UpdateInstallRequested&) {
    return {"update_install_requested", {}};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::UpdateInstalledUnattended& e) {
    return packageEvent("update_installed_unattended", {{"follows_computer", e.followsComputer}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayStartChosen& e) {
    return packageEvent("display_start_chosen", {{"choice", e.choice}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayAccountSafeStart&) {
    return {"display_account_safe_start", {}};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayAccountBlocked& e) {
    return packageEvent("display_account_blocked", {{"reason", e.blocker}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayAccountSetUp& e) {
    return packageEvent("display_account_set_up", {{"outcome", e.result.outcome}, {"repair", e.result.repair}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayAccountStopped& e) {
    return packageEvent("display_account_stopped", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayAccountLoggedOut& e) {
    return packageEvent("display_account_logged_out", {{"origin", e.origin}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::DisplayAccountStarted& e) {
    return packageEvent("display_account_started",
                        {{"by_agent", e.start.byAgent}, {"screen_lock", e.start.screenLock}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::Bc7ProbeFinished& e) {
    return {"bc7_probe_finished", parametersOf(e.summary)};
}

// The field withdrawal is sent as outcome and cause as reason, the same two keys that the planned
// event below uses for its mode and reason.
AnalyticsPackageEvent mapped(const AnalyticsEvent::Bc7GuardTripped& e) {
    return packageEvent("bc7_guard_tripped", {{"outcome", e.withdrawal}, {"reason", e.cause}});
}

// Mode is sent as outcome and level as quality, so the keys here don't follow the plan's field
// names.
AnalyticsPackageEvent mapped(const AnalyticsEvent::Bc7Planned& e) {
    return packageEvent("bc7_planned", {{"outcome", e.plan.mode},
                                        {"reason", e.plan.reason},
                                        {"quality", e.plan.level},
                                        {"display_class", e.plan.displayClass}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::Bc7SessionSummary& e) {
    return {"bc7_session_summary", parametersOf(e.summary)};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::Bc7Failed& e) {
    return packageEvent("bc7_failed", {{"reason", e.cause}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileFirstRunStepTaken& e) {
    return packageEvent("mobile_first_run_step", {{"step", e.step}, {"action", e.action}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileLocalNetwork& e) {
    return packageEvent("mobile_local_network", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileSessionConnected& e) {
    return packageEvent("mobile_session_connected", {{"link", e.start.link}, {"level", e.start.level}, {"encoding", e.start.encoding}, {"device_kind", e.start.device}, {"computers_on_stage", e.start.computersOnStage}});
}

// The cause is sent as the text that its name function returns, not as the cause object itself.
AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileSessionEnded& e) {
    return packageEvent("mobile_session_ended", {{"cause", e.end.cause.name()}, {"length", e.end.length}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileFeatureSwitch& e) {
    return packageEvent("mobile_feature_switch", {{"feature", e.feature}, {"on", e.isOn}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobilePermission& e) {
    return packageEvent("mobile_permission", {{"feature", e.feature}, {"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileTouchSettingChanged& e) {
    return {"mobile_touch_setting", parametersOf(e.setting)};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileControlsOpened& e) {
    return packageEvent("mobile_controls_opened", {{"via", e.via}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileQualityRequested& e) {
    return packageEvent("mobile_quality_requested", {{"level", e.level}, {"recommended", e.isRecommended}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileInputSummarized& e) {
    return packageEvent("mobile_input_summary", {{"taps", e.summary.taps}, {"drags", e.summary.drags}, {"scrolls", e.summary.scrolls}, {"pinches", e.summary.pinches}, {"pen_strokes", e.summary.penStrokes}, {"plain_pen_strokes", e.summary.plainPenStrokes}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileReviewRequested&) {
    return {"mobile_review_requested", {}};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileKeyboardSwitched& e) {
    return packageEvent("mobile_keyboard_switched", {{"on", e.isOn}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileKeyboardUsed& e) {
    return packageEvent("mobile_keyboard_used", {{"source", e.source}});
}

// Uses the key computers_on_stage, as the event for a connected session does, although the field
// here is called computers. Both events can thus be compared by the same key.
AnalyticsPackageEvent mapped(const AnalyticsEvent::MobilePictureInPicture& e) {
    return packageEvent("mobile_picture_in_picture", {{"computers_on_stage", e.computers}});
}

// The answer key is present either way: a layout gives its token, an empty layout gives notNow.
// The optional is read only after it has been tested.
AnalyticsPackageEvent mapped(const AnalyticsEvent::JoinRequestAnswered& e) {
    // Without a layout the computer was not shown.
    const std::string_view answer = e.layout ? toToken(*e.layout) : std::string_view("notNow");
    return packageEvent("join_request_answered", {{"answer", answer}, {"choice_shown", e.choiceShown}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::ComputerTouchDisplayAdded& e) {
    return packageEvent("computer_touch_display_added", {{"device_kind", e.device}, {"link", e.link}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::ComputerTouchPermission& e) {
    return packageEvent("computer_touch_permission", {{"outcome", e.outcome}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::FilesAccessAsked& e) {
    return packageEvent("files_access_asked", {{"trigger", e.trigger}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::FilesAccessAnswered& e) {
    return packageEvent("files_access_answered", {{"outcome", e.outcome}, {"turned_sharing_on", e.turnedSharingOn}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::MobileFilesFolder& e) {
    return packageEvent("mobile_files_folder", {{"action", e.action}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::FilesTransferSummarized& e) {
    return packageEvent("files_transfer_summary", {{"downloads", e.summary.downloads}, {"uploads", e.summary.uploads}, {"failures", e.summary.failures}, {"link", e.summary.link}, {"yielded_share", e.summary.yieldedShare}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::FilesLocationSwitched& e) {
    return packageEvent("files_location_switched", {{"on", e.isOn}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::FilesTransferCancelled& e) {
    return packageEvent("files_transfer_cancelled", {{"direction", e.direction}, {"is_folder", e.isFolder}});
}

// Hands the inner event on whole. Both the name and the parameters come from packageEventOf, so a
// change to a remote event's texts doesn't belong here.
AnalyticsPackageEvent mapped(const AnalyticsEvent::Remote& e) {
    return packageEventOf(e.event);
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::ComputerSessionStarted& e) {
    return {"computer_session_started", parametersOf(e.start)};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::ComputerSessionActive& e) {
    return packageEvent("computer_session_active", {{"link", e.activity.link},
                                                    {"quality", e.activity.quality},
                                                    {"length", e.activity.length},
                                                    {"encrypted", e.activity.encrypted}});
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::ComputerSessionEnded& e) {
    return {"computer_session_ended", parametersOf(e.summary)};
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::ComputerSessionFailedToStart& e) {
    return {"computer_session_start_failed", parametersOf(e.failure)};
}

// The accessibility parameter is appended only when there is a value, so its absence differs from
// a reported refusal. With no value the list holds files_on alone; otherwise accessibility comes
// second.
AnalyticsPackageEvent mapped(const AnalyticsEvent::OnboardingControlAndFilesFinished& e) {
    auto event = packageEvent("onboarding_control_and_files_finished", {{"files_on", e.filesOn}});
    // Without desktop control on this machine there is no permission to report.
    if (e.accessibility) {
        event.parameters.emplace_back("accessibility", *e.accessibility);
    }
    return event;
}

AnalyticsPackageEvent mapped(const AnalyticsEvent::FilesTransferPrioritized& e) {
    return packageEvent("files_transfer_prioritized", {{"direction", e.direction}, {"is_folder", e.isFolder}, {"on", e.isOn}});
}

} // namespace

// Entry point of the mapping. The generic lambda is compiled for each alternative of the variant,
// so an alternative that no mapped overload accepts stops the build. The overloads must stay above
// this function: they live in an unnamed namespace, which isn't searched through the payload's
// type, so the lambda finds only those declared before it. If the variant were left without a
// value by an exception, visit would throw.
AnalyticsPackageEvent packageEvent(const AnalyticsEvent& event) {
    return std::visit([](const auto& payload) { return mapped(payload); }, event.value);
}

OV_DEFINE_STORED_ENUM(CableStateCategory)
OV_DEFINE_STORED_ENUM(DisplayLaterSearch)

} // namespace ov
