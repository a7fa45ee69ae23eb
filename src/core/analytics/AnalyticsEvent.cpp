/*
 * Builds the analytics events: a factory wraps its arguments in the payload struct of its case,
 * and the braces in the return turn that struct into the variant an AnalyticsEvent holds. Nothing
 * is named, recorded or sent here and no state is kept between calls, so the factories may be
 * called in any order. The copies, moves, destruction and comparison that the header declares are
 * defined here too. One factory computes something, mobilePictureInPicture, which reduces a count
 * to a bucket; the others store what they are given.
 */
#include "core/analytics/AnalyticsEvent.h"

#include <utility>

namespace ov {

// In the initialiser the outer name is the member and the inner one the parameter, which is moved
// so that the variant is not copied a second time. The constructor is not explicit, and the
// factories depend on that: their return {Payload{...}} form would not compile with an explicit
// one.
AnalyticsEvent::AnalyticsEvent(Value value) : value(std::move(value)) {}
AnalyticsEvent::AnalyticsEvent(const AnalyticsEvent& other) = default;
// Being noexcept lets a container such as std::vector move events when it grows instead of copying
// them. The source keeps its case afterwards with a moved-from payload, so it can be destroyed or
// assigned to, but its facts should no longer be read.
AnalyticsEvent::AnalyticsEvent(AnalyticsEvent&& other) noexcept = default;
// Between events of the same case the payload is assigned. Between different cases the old payload
// is destroyed and the new one takes its place, so an event variable may change its case.
AnalyticsEvent& AnalyticsEvent::operator=(const AnalyticsEvent& other) = default;
// An exception that escaped from a payload's move would end the program through std::terminate
// instead of reaching the caller.
AnalyticsEvent& AnalyticsEvent::operator=(AnalyticsEvent&& other) noexcept = default;
// Destroys the payload of the case that is held. Because the class declares a destructor, it has
// to declare the moves as well; without them the compiler would supply none and moving an event
// would copy it.
AnalyticsEvent::~AnalyticsEvent() = default;

// Equal means the same case and an equal payload. An OnboardingSoundChosen and an
// OnboardingMicrophoneChosen with the same choice therefore differ, though their fields match,
// while two events of a case without fields are equal.
bool operator==(const AnalyticsEvent& a, const AnalyticsEvent& b) {
    return a.value == b.value;
}

// The screen arrives as a const reference, so the event stores its own copy and the caller's
// object stays as it was. The same holds for the other factories that take a summary, a start or
// an outcome by reference.
AnalyticsEvent AnalyticsEvent::screenAppeared(const AnalyticsScreen& screen) {
    return {ScreenAppeared{std::move(screen)}};
}

// The braces fill the payload by position, so the order of the arguments must follow the order of
// the fields in RoleChosen. The other payloads are filled in the same way.
AnalyticsEvent AnalyticsEvent::roleChosen(Role role, bool matchesSuggestion) {
    return {RoleChosen{role, matchesSuggestion}};
}

AnalyticsEvent AnalyticsEvent::onboardingStepCompleted(OnboardingStep step, OnboardingFlow flow, ComputerSetupGoal goal) {
    return {OnboardingStepCompleted{step, flow, goal}};
}

AnalyticsEvent AnalyticsEvent::onboardingFinished(Role role, bool opensAtLogin) {
    return {OnboardingFinished{role, opensAtLogin}};
}

// The empty braces build a payload without fields; the case alone tells this event from the
// others.
AnalyticsEvent AnalyticsEvent::movedToInstalledPlace() {
    return {MovedToInstalledPlace{}};
}

AnalyticsEvent AnalyticsEvent::screenRecordingChanged(ScreenRecordingPermission permission) {
    return {ScreenRecordingChanged{permission}};
}

// Reports a refusal together with the role. A refusal that ends a display search has another form,
// DisplaySearchOutcome::LocalNetworkDenied, which goes through displaySearchFinished and carries
// no role.
AnalyticsEvent AnalyticsEvent::localNetworkDenied(Role role) {
    return {LocalNetworkDenied{role}};
}

AnalyticsEvent AnalyticsEvent::accessibilityChanged(AccessibilityPermission permission) {
    return {AccessibilityChanged{permission}};
}

AnalyticsEvent AnalyticsEvent::linkChosen(ConnectionChoice choice) {
    return {LinkChosen{choice}};
}

// The sound, microphone and camera factories take the same parameter type, so the compiler does
// not notice a call to the wrong one. The payload struct is what keeps the three answers apart.
AnalyticsEvent AnalyticsEvent::onboardingSoundChosen(OnboardingSoundChoice choice) {
    return {OnboardingSoundChosen{choice}};
}

AnalyticsEvent AnalyticsEvent::onboardingMicrophoneChosen(OnboardingSoundChoice choice) {
    return {OnboardingMicrophoneChosen{choice}};
}

AnalyticsEvent AnalyticsEvent::onboardingCameraChosen(OnboardingSoundChoice choice) {
    return {OnboardingCameraChosen{choice}};
}

// The search has to be a DisplayLaterSearch already; displayLaterSearch makes one from an optional
// search state before this call.
AnalyticsEvent AnalyticsEvent::onboardingDisplayLater(OnboardingStep from, DisplayLaterSearch search) {
    return {OnboardingDisplayLater{from, search}};
}

AnalyticsEvent AnalyticsEvent::cableObserved(CableStateCategory category) {
    return {CableObserved{category}};
}

AnalyticsEvent AnalyticsEvent::linkLocalMissing(LinkLocalReason reason) {
    return {LinkLocalMissing{reason}};
}

// Nothing checks that a missing address was reported earlier. The missing, restored and repaired
// events are built independently, and their order is up to the caller.
AnalyticsEvent AnalyticsEvent::linkLocalRestored() {
    return {LinkLocalRestored{}};
}

AnalyticsEvent AnalyticsEvent::linkLocalRepaired(LinkLocalRepairOutcome outcome) {
    return {LinkLocalRepaired{outcome}};
}

AnalyticsEvent AnalyticsEvent::ipv4FallbackUsed(LinkKind link, IPv4FallbackReason reason) {
    return {Ipv4FallbackUsed{link, reason}};
}

AnalyticsEvent AnalyticsEvent::displayNotAnswering(LinkKind link, NeighborReply reply) {
    return {DisplayNotAnswering{link, reply}};
}

AnalyticsEvent AnalyticsEvent::universalControlPaused() {
    return {UniversalControlPaused{}};
}

// The outcome is a variant itself, so the result is nested: DisplaySearchOutcome::found(link,
// after) ends up as DisplaySearchFinished holding Found{link, after}.
AnalyticsEvent AnalyticsEvent::displaySearchFinished(const DisplaySearchOutcome& outcome) {
    return {DisplaySearchFinished{std::move(outcome)}};
}

AnalyticsEvent AnalyticsEvent::displayChoiceShown(OnboardingFlow flow, PeerCountBucket rows) {
    return {DisplayChoiceShown{flow, rows}};
}

AnalyticsEvent AnalyticsEvent::displayChosen(OnboardingFlow flow, LinkKind link, WaitBucket wait) {
    return {DisplayChosen{flow, link, wait}};
}

AnalyticsEvent AnalyticsEvent::displayTurnedOff() {
    return {DisplayTurnedOff{}};
}

AnalyticsEvent AnalyticsEvent::cableOfferAccepted() {
    return {CableOfferAccepted{}};
}

AnalyticsEvent AnalyticsEvent::windowsReturned(const WindowReturnSummary& summary) {
    return {WindowsReturned{std::move(summary)}};
}

AnalyticsEvent AnalyticsEvent::windowMovedByShortcut(MoveDirection direction, WindowShortcutOutcome outcome) {
    return {WindowMovedByShortcut{direction, outcome}};
}

AnalyticsEvent AnalyticsEvent::windowSnapped(SnapPosition position, WindowSnapOutcome outcome) {
    return {WindowSnapped{position, outcome}};
}

AnalyticsEvent AnalyticsEvent::windowSwitcherUsed(WindowSwitcherOutcome outcome) {
    return {WindowSwitcherUsed{outcome}};
}

// The bucket comes first here and second in workspaceOpened, matching the field order of each
// struct.
AnalyticsEvent AnalyticsEvent::workspaceSaved(WindowCountBucket windows, bool replaced) {
    return {WorkspaceSaved{windows, replaced}};
}

AnalyticsEvent AnalyticsEvent::workspaceOpened(WorkspaceOutcome outcome, WindowCountBucket windows) {
    return {WorkspaceOpened{outcome, windows}};
}

AnalyticsEvent AnalyticsEvent::pictureInPictureRequested(bool on) {
    return {PictureInPictureRequested{on}};
}

AnalyticsEvent AnalyticsEvent::desktopControlStarted(DesktopControlStartOutcome outcome) {
    return {DesktopControlStarted{outcome}};
}

AnalyticsEvent AnalyticsEvent::desktopControlEnded(DesktopControlEndReason reason) {
    return {DesktopControlEnded{reason}};
}

AnalyticsEvent AnalyticsEvent::desktopControlGesture(DesktopGestureAction action) {
    return {DesktopControlGesture{action}};
}

AnalyticsEvent AnalyticsEvent::displayAppCloseAnswered(DisplayAppCloseOutcome outcome) {
    return {DisplayAppCloseAnswered{outcome}};
}

AnalyticsEvent AnalyticsEvent::displayKeyboardMouseStarted(DisplayKeyboardMouseOutcome outcome) {
    return {DisplayKeyboardMouseStarted{outcome}};
}

AnalyticsEvent AnalyticsEvent::displayKeyboardMouseSwitched(bool on, KeyboardMouseSwitchSource source) {
    return {DisplayKeyboardMouseSwitched{on, source}};
}

AnalyticsEvent AnalyticsEvent::captureTaken(CaptureKind mode, bool onDisplay) {
    return {CaptureTaken{mode, onDisplay}};
}

// The seconds are stored as given, without a bucket, a range check or rounding, so 0 or a negative
// number passes through unchanged.
AnalyticsEvent AnalyticsEvent::timedCaptureTaken(std::int64_t seconds) {
    return {TimedCaptureTaken{seconds}};
}

AnalyticsEvent AnalyticsEvent::annotationUsed(AnnotationTool tool) {
    return {AnnotationUsed{tool}};
}

AnalyticsEvent AnalyticsEvent::captureActionUsed(CaptureAction action) {
    return {CaptureActionUsed{action}};
}

AnalyticsEvent AnalyticsEvent::textRecognized(TextRecognitionOutcome outcome) {
    return {TextRecognized{outcome}};
}

AnalyticsEvent AnalyticsEvent::recordingFinished(const RecordingFinish& finish) {
    return {RecordingFinished{finish}};
}

AnalyticsEvent AnalyticsEvent::speedTestFinished(const SpeedTestSummary& summary) {
    return {SpeedTestFinished{std::move(summary)}};
}

// A failed test carries just its SpeedTestFailure; the payload has no place for a partial summary.
AnalyticsEvent AnalyticsEvent::speedTestFailed(SpeedTestFailure failure) {
    return {SpeedTestFailed{failure}};
}

AnalyticsEvent AnalyticsEvent::smoothnessCheckStarted(const SmoothnessCheckStart& start) {
    return {SmoothnessCheckStarted{std::move(start)}};
}

AnalyticsEvent AnalyticsEvent::smoothnessCheckFinished(const SmoothnessCheckSummary& summary) {
    return {SmoothnessCheckFinished{std::move(summary)}};
}

AnalyticsEvent AnalyticsEvent::smoothnessCheckStopped(const SmoothnessCheckStop& stop) {
    return {SmoothnessCheckStopped{std::move(stop)}};
}

AnalyticsEvent AnalyticsEvent::smoothnessShareOffered() {
    return {SmoothnessShareOffered{}};
}

AnalyticsEvent AnalyticsEvent::smoothnessShareDeclined() {
    return {SmoothnessShareDeclined{}};
}

AnalyticsEvent AnalyticsEvent::smoothnessShareSent(SmoothnessShareSource source) {
    return {SmoothnessShareSent{source}};
}

AnalyticsEvent AnalyticsEvent::smoothnessShareFailed(SmoothnessShareSource source, SmoothnessShareFailure failure) {
    return {SmoothnessShareFailed{source, failure}};
}

AnalyticsEvent AnalyticsEvent::qualityChanged(const QualityChange& change) {
    return {QualityChanged{std::move(change)}};
}

AnalyticsEvent AnalyticsEvent::scaleOptionChanged(ScaleOption option) {
    return {ScaleOptionChanged{option}};
}

AnalyticsEvent AnalyticsEvent::displayBrightnessAdjusted(BrightnessSource source) {
    return {DisplayBrightnessAdjusted{source}};
}

AnalyticsEvent AnalyticsEvent::displaySleepRequested(DisplaySleepCause cause) {
    return {DisplaySleepRequested{cause}};
}

AnalyticsEvent AnalyticsEvent::displayWakeFinished(DisplayWakeOutcome outcome) {
    return {DisplayWakeFinished{outcome}};
}

AnalyticsEvent AnalyticsEvent::computerWakeFinished(ComputerWakeOutcome outcome) {
    return {ComputerWakeFinished{outcome}};
}

AnalyticsEvent AnalyticsEvent::displayPowerRequestHandled(DisplayPowerRequestOutcome outcome) {
    return {DisplayPowerRequestHandled{outcome}};
}

AnalyticsEvent AnalyticsEvent::soundStarted(const SoundStart& start) {
    return {SoundStarted{std::move(start)}};
}

AnalyticsEvent AnalyticsEvent::soundUnavailable(SoundUnavailableCause cause) {
    return {SoundUnavailable{cause}};
}

AnalyticsEvent AnalyticsEvent::soundDeviceChanged(SoundDeviceChange change, SoundDeviceOutcome outcome) {
    return {SoundDeviceChanged{change, outcome}};
}

AnalyticsEvent AnalyticsEvent::microphoneStarted(LinkKind link) {
    return {MicrophoneStarted{link}};
}

AnalyticsEvent AnalyticsEvent::microphoneUnavailable(MicrophoneUnavailableCause cause) {
    return {MicrophoneUnavailable{cause}};
}

AnalyticsEvent AnalyticsEvent::microphonePermission(MicrophonePermissionOutcome outcome) {
    return {MicrophonePermission{outcome}};
}

AnalyticsEvent AnalyticsEvent::cameraStarted(LinkKind link) {
    return {CameraStarted{link}};
}

AnalyticsEvent AnalyticsEvent::cameraUnavailable(CameraUnavailableCause cause) {
    return {CameraUnavailable{cause}};
}

AnalyticsEvent AnalyticsEvent::cameraExtension(CameraExtensionOutcome outcome) {
    return {CameraExtension{outcome}};
}

AnalyticsEvent AnalyticsEvent::cameraPermission(CameraPermissionOutcome outcome) {
    return {CameraPermission{outcome}};
}

AnalyticsEvent AnalyticsEvent::displaySessionEnded(const DisplaySessionSummary& summary) {
    return {DisplaySessionEnded{std::move(summary)}};
}

AnalyticsEvent AnalyticsEvent::incompatiblePeer(UpdateRequirement requirement) {
    return {IncompatiblePeer{requirement}};
}

AnalyticsEvent AnalyticsEvent::displayRefusedConnection(DisplayRefusalReason reason) {
    return {DisplayRefusedConnection{reason}};
}

AnalyticsEvent AnalyticsEvent::trustReset(TrustResetScope scope) {
    return {TrustReset{scope}};
}

AnalyticsEvent AnalyticsEvent::attentionRaised(AttentionKind attention) {
    return {AttentionRaised{attention}};
}

AnalyticsEvent AnalyticsEvent::reviewLinkOpened() {
    return {ReviewLinkOpened{}};
}

AnalyticsEvent AnalyticsEvent::settingChanged(const SettingChange& change) {
    return {SettingChanged{std::move(change)}};
}

AnalyticsEvent AnalyticsEvent::displayAdded() {
    return {DisplayAdded{}};
}

AnalyticsEvent AnalyticsEvent::displayForgotten() {
    return {DisplayForgotten{}};
}

AnalyticsEvent AnalyticsEvent::diagnosticsExported(Role role) {
    return {DiagnosticsExported{role}};
}

AnalyticsEvent AnalyticsEvent::updateInstallRequested() {
    return {UpdateInstallRequested{}};
}

AnalyticsEvent AnalyticsEvent::updateInstalledUnattended(bool followsComputer) {
    return {UpdateInstalledUnattended{followsComputer}};
}

AnalyticsEvent AnalyticsEvent::displayStartChosen(DisplayStartChoice choice) {
    return {DisplayStartChosen{choice}};
}

AnalyticsEvent AnalyticsEvent::displayAccountSafeStart() {
    return {DisplayAccountSafeStart{}};
}

AnalyticsEvent AnalyticsEvent::displayAccountBlocked(DisplayAccountBlocker blocker) {
    return {DisplayAccountBlocked{blocker}};
}

AnalyticsEvent AnalyticsEvent::displayAccountSetUp(const DisplayAccountSetUpResult& result) {
    return {DisplayAccountSetUp{std::move(result)}};
}

AnalyticsEvent AnalyticsEvent::displayAccountStopped(DisplayAccountStopOutcome outcome) {
    return {DisplayAccountStopped{outcome}};
}

AnalyticsEvent AnalyticsEvent::displayAccountLoggedOut(DisplayAccountLogOutOrigin origin) {
    return {DisplayAccountLoggedOut{origin}};
}

AnalyticsEvent AnalyticsEvent::displayAccountStarted(const DisplayAccountStart& start) {
    return {DisplayAccountStarted{std::move(start)}};
}

AnalyticsEvent AnalyticsEvent::bc7ProbeFinished(const BC7ProbeSummary& summary) {
    return {Bc7ProbeFinished{std::move(summary)}};
}

AnalyticsEvent AnalyticsEvent::bc7GuardTripped(TileWithdrawal withdrawal, TileGuardCause cause) {
    return {Bc7GuardTripped{withdrawal, cause}};
}

AnalyticsEvent AnalyticsEvent::bc7Planned(const BC7PlanSummary& plan) {
    return {Bc7Planned{std::move(plan)}};
}

// Three names differ only in capitals: the factory bc7SessionSummary, the payload struct
// Bc7SessionSummary and the summary type BC7SessionSummary. The inner braces build the struct
// around a copy of the summary.
AnalyticsEvent AnalyticsEvent::bc7SessionSummary(const BC7SessionSummary& summary) {
    return {Bc7SessionSummary{std::move(summary)}};
}

AnalyticsEvent AnalyticsEvent::bc7Failed(BC7FailureCause cause) {
    return {Bc7Failed{cause}};
}

// The payload struct is MobileFirstRunStepTaken, because MobileFirstRunStep is the enum of the
// step it carries. The factories for the touch setting, the input summary and the files transfer
// summary also have a payload whose name differs from their own.
AnalyticsEvent AnalyticsEvent::mobileFirstRunStep(MobileFirstRunStep step, MobileFirstRunAction action) {
    return {MobileFirstRunStepTaken{step, action}};
}

AnalyticsEvent AnalyticsEvent::mobileLocalNetwork(GrantOutcome outcome) {
    return {MobileLocalNetwork{outcome}};
}

AnalyticsEvent AnalyticsEvent::mobileSessionConnected(const MobileSessionStart& start) {
    return {MobileSessionConnected{start}};
}

AnalyticsEvent AnalyticsEvent::mobileSessionEnded(const MobileSessionEnd& end) {
    return {MobileSessionEnded{end}};
}

AnalyticsEvent AnalyticsEvent::mobileFeatureSwitch(ConsentFeature feature, bool isOn) {
    return {MobileFeatureSwitch{feature, isOn}};
}

AnalyticsEvent AnalyticsEvent::mobilePermission(PermissionPrompt feature, GrantOutcome outcome) {
    return {MobilePermission{feature, outcome}};
}

AnalyticsEvent AnalyticsEvent::mobileTouchSetting(const MobileTouchSetting& setting) {
    return {MobileTouchSettingChanged{setting}};
}

AnalyticsEvent AnalyticsEvent::mobileControlsOpened(ControlsOpening via) {
    return {MobileControlsOpened{via}};
}

AnalyticsEvent AnalyticsEvent::mobileQualityRequested(QualityLevel level, bool isRecommended) {
    return {MobileQualityRequested{level, isRecommended}};
}

AnalyticsEvent AnalyticsEvent::mobileInputSummary(const MobileInputSummary& summary) {
    return {MobileInputSummarized{summary}};
}

AnalyticsEvent AnalyticsEvent::mobileReviewRequested() {
    return {MobileReviewRequested{}};
}

AnalyticsEvent AnalyticsEvent::mobileKeyboardSwitched(bool isOn) {
    return {MobileKeyboardSwitched{isOn}};
}

AnalyticsEvent AnalyticsEvent::mobileKeyboardUsed(KeyboardSource source) {
    return {MobileKeyboardUsed{source}};
}

// The count is turned into a PeerCountBucket before it is stored, so the event holds the bucket
// and not the number. How zero, negative or very large counts are treated is decided by
// peerCountBucket, as nothing is checked before the call.
AnalyticsEvent AnalyticsEvent::mobilePictureInPicture(std::int64_t computers) {
    return {MobilePictureInPicture{peerCountBucket(computers)}};
}

// An empty layout is stored as empty and is not replaced by a default, so an answer without a
// layout stays distinct from one with any StageLayout value.
AnalyticsEvent AnalyticsEvent::joinRequestAnswered(std::optional<StageLayout> layout, bool choiceShown) {
    return {JoinRequestAnswered{layout, choiceShown}};
}

AnalyticsEvent AnalyticsEvent::computerTouchDisplayAdded(DeviceKind device, LinkKind link) {
    return {ComputerTouchDisplayAdded{device, link}};
}

AnalyticsEvent AnalyticsEvent::computerTouchPermission(TouchPermissionOutcome outcome) {
    return {ComputerTouchPermission{outcome}};
}

AnalyticsEvent AnalyticsEvent::filesAccessAsked(FilesAskTrigger trigger) {
    return {FilesAccessAsked{trigger}};
}

AnalyticsEvent AnalyticsEvent::filesAccessAnswered(FilesAccessAnswer outcome, bool turnedSharingOn) {
    return {FilesAccessAnswered{outcome, turnedSharingOn}};
}

AnalyticsEvent AnalyticsEvent::mobileFilesFolder(MobileFilesFolderAction action) {
    return {MobileFilesFolder{action}};
}

AnalyticsEvent AnalyticsEvent::filesTransferSummary(const FilesTransferSummary& summary) {
    return {FilesTransferSummarized{summary}};
}

AnalyticsEvent AnalyticsEvent::filesLocationSwitched(bool isOn) {
    return {FilesLocationSwitched{isOn}};
}

AnalyticsEvent AnalyticsEvent::filesTransferCancelled(FileTransferDirection direction, bool isFolder) {
    return {FilesTransferCancelled{direction, isFolder}};
}

// Two bools stand side by side, so swapped arguments would compile. A call with (direction, true,
// false) stores isFolder as true and isOn as false.
AnalyticsEvent AnalyticsEvent::filesTransferPrioritized(FileTransferDirection direction, bool isFolder, bool isOn) {
    return {FilesTransferPrioritized{direction, isFolder, isOn}};
}

AnalyticsEvent AnalyticsEvent::remote(const RemoteEvent& event) {
    return {Remote{event}};
}

AnalyticsEvent AnalyticsEvent::computerSessionStarted(const ComputerSessionStart& start) {
    return {ComputerSessionStarted{start}};
}

AnalyticsEvent AnalyticsEvent::computerSessionActive(const ComputerSessionActivity& activity) {
    return {ComputerSessionActive{activity}};
}

AnalyticsEvent AnalyticsEvent::computerSessionEnded(const ComputerSessionSummary& summary) {
    return {ComputerSessionEnded{summary}};
}

// A session that did not start has its own payload type. No identifier is added to any of the four
// computer-session events here, and nothing checks the order in which they are made.
AnalyticsEvent AnalyticsEvent::computerSessionFailedToStart(const ComputerSessionStartFailure& failure) {
    return {ComputerSessionFailedToStart{failure}};
}

// The optional is passed on as it is, so an empty one reaches the payload as empty and still means
// that there was no permission to ask for.
AnalyticsEvent AnalyticsEvent::onboardingControlAndFilesFinished(std::optional<AccessibilityPermission> accessibility,
                                                                 bool filesOn) {
    return {OnboardingControlAndFilesFinished{accessibility, filesOn}};
}

} // namespace ov
