/*
 * Models the analytics vocabulary as a tagged union, with the small types some payloads need: a
 * screen, a cable category and two views of a display search. Data goes one way: a static factory
 * stores typed facts in the variant, and packageEvent later turns the active case into a name with
 * parameters. Some detail is cut down before the factory is called, by helpers such as
 * cableStateCategory and displayLaterSearch. A new event needs a payload struct with equality, a
 * place in the variant's list, a factory and a package form. No order of events is enforced.
 */
#pragma once
// Every analytics event the program can send, as one closed type: a value per event with the facts
// it carries, made only through the named constructors below, and turned into its package form
// (a fixed snake_case name and ordered parameters) in one place. The file is long because the event
// list is: each event is a few lines, and the facts they share live in the headers included here.

#include "core/account/DisplayAccountFacts.h"
#include "core/analytics/AccountFilesAnalytics.h"
#include "core/analytics/AnalyticsBuckets.h"
#include "core/analytics/BlockVideoAnalytics.h"
#include "core/analytics/CaptureAnalytics.h"
#include "core/analytics/ComputerSessionAnalytics.h"
#include "core/analytics/DeviceOutcomes.h"
#include "core/analytics/DisplaySessionSummary.h"
#include "core/analytics/QualityAnalytics.h"
#include "core/analytics/RemoteAccessAnalytics.h"
#include "core/analytics/SettingChange.h"
#include "core/analytics/SmoothnessSoundAnalytics.h"
#include "core/analytics/TouchDeviceAnalytics.h"
#include "core/desktop/CanvasSizing.h"
#include "core/input/KeyboardMouseRouter.h"
#include "core/link/LinkChoicePolicy.h"
#include "core/link/LinkKind.h"
#include "core/link/LinkLocalTracker.h"
#include "core/link/SpeedTest.h"
#include "core/peer/Role.h"
#include "core/session/AttentionKind.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "core/session/DisplayStartChoice.h"
#include "core/session/OnboardingStep.h"
#include "core/session/Permissions.h"
#include "core/settings/DisplaySettingValues.h"
#include "core/settings/SettingVocabulary.h"
#include "core/sound/SoundDeviceStatus.h"
#include "core/workspace/SwitcherModifiers.h"
#include "core/workspace/WindowReturnRecords.h"
#include "core/workspace/WindowShortcuts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace ov {

// Declared ahead so that its header is not needed here. The class appears only behind a reference
// in this header, which an incomplete type allows; a file that creates or reads a cable state has
// to include the full definition.
class CableState;
// Used only inside a reference to std::optional, which may be named while the struct is
// incomplete. Code that builds or reads that optional needs the whole definition, since it then
// instantiates the optional.
struct PeerSearchState;
// An enum class declared without a base has int as its underlying type and is complete from here
// on, so DisplaySleepRequested can hold it by value. The definition must not choose another
// underlying type, or the two declarations would conflict.
enum class DisplaySleepCause;

/// The screen a screen view names. Onboarding carries its step and flow, settings its tab, the
/// screenshot tool which of its screens, the transfers window how it was opened.
struct AnalyticsScreen {
    // Five of the twelve kinds have detail in the fields below: onboarding, settings, screenshots,
    // transfers and remote. The other seven are told apart by the kind alone.
    enum class Kind {
        onboarding,
        statusMenu,
        stage,
        settings,
        acknowledgements,
        displayAccountSetup,
        screenshots,
        transfers,
        joinRequest,
        touchFilesSettings,
        displayAppClose,
        remote,
    };
    // Has to stay the first field, because the makers below write AnalyticsScreen{kind} and that
    // fills the struct by position. The default matters as well: a zeroed kind would be
    // onboarding, whereas AnalyticsScreen{} equals AnalyticsScreen::stage().
    Kind kind = Kind::stage;
    // A screen has all the detail fields, whatever its kind, and the makers leave those that do
    // not apply at their zero value. Check kind before reading one: a zero step does not show
    // whether a step was set.
    OnboardingStep step{};            ///< onboarding only
    OnboardingFlow flow{};            ///< onboarding only
    SettingsTab tab{};                ///< settings only
    ScreenshotsScreen screenshots{};  ///< screenshots only
    TransfersWindowTrigger trigger{}; ///< transfers only
    RemoteAnalyticsScreen remoteScreen{}; ///< remote only

    // Makes a screen from its kind alone. It accepts the kinds with detail too and then leaves
    // that detail at zero; the makers that follow are the ones that fill it in.
    static constexpr AnalyticsScreen of(Kind kind) noexcept { return AnalyticsScreen{kind}; }
    static constexpr AnalyticsScreen stage() noexcept { return of(Kind::stage); }
    // Starts from the kind and then sets its fields by name, so the detail fields can change their
    // order without touching this code. The result differs from of(Kind::onboarding) just in step
    // and flow.
    static constexpr AnalyticsScreen onboarding(OnboardingStep step, OnboardingFlow flow) noexcept {
        AnalyticsScreen screen{Kind::onboarding};
        screen.step = step;
        screen.flow = flow;
        return screen;
    }
    static constexpr AnalyticsScreen settings(SettingsTab tab) noexcept {
        AnalyticsScreen screen{Kind::settings};
        screen.tab = tab;
        return screen;
    }
    // Named with a suffix because a class cannot have a data member and a function that share the
    // name screenshots.
    static constexpr AnalyticsScreen screenshotsScreen(ScreenshotsScreen which) noexcept {
        AnalyticsScreen screen{Kind::screenshots};
        screen.screenshots = which;
        return screen;
    }
    // The detail field is called remoteScreen, which leaves the short name free for this function.
    static constexpr AnalyticsScreen remote(RemoteAnalyticsScreen which) noexcept {
        AnalyticsScreen screen{Kind::remote};
        screen.remoteScreen = which;
        return screen;
    }
    static constexpr AnalyticsScreen transfers(TransfersWindowTrigger trigger) noexcept {
        AnalyticsScreen screen{Kind::transfers};
        screen.trigger = trigger;
        return screen;
    }

    // Compares all seven fields, including those the kind does not use. Two settings screens with
    // the same tab are equal because the makers leave the unused fields at their defaults; a stray
    // step set on one of them would make them differ.
    friend constexpr bool operator==(const AnalyticsScreen&, const AnalyticsScreen&) = default;
};

/// The coarse class of a cable state: its case without the detail.
enum class CableStateCategory {
    // The order of these names is repeated in the token table below, so a category that is added,
    // removed or moved here needs the same change there.
    noThunderboltHardware,
    none,
    linked,
    linkedNotReady,
    awaitingAccessoryApproval,
    pluggedNotThunderbolt,
    unknown,
};
// Specialises EnumTokens to give this enum its text names. The table is a compile-time constant
// inside the type, so it needs no object and no work at start-up.
template <> struct EnumTokens<CableStateCategory> {
    // The seven texts follow the seven categories in order: index 0 is noThunderboltHardware,
    // index 3 linkedNotReady and index 6 unknown. Too many texts would not compile, but too few
    // would, leaving empty views at the end of the array, so the size and the list must both be
    // kept in step with the enum.
    static constexpr std::array<std::string_view, 7> tokens{
        "noThunderboltHardware", "none",   "linked", "linkedNotReady", "awaitingAccessoryApproval",
        "pluggedNotThunderbolt", "unknown"};
};
// The category is what cableObserved takes, so this step comes first when a cable state is to be
// reported. An exception thrown inside would end the program instead of reaching the caller,
// because of noexcept.
CableStateCategory cableStateCategory(const CableState& state) noexcept;

/// Where the search for a display stood when the user chose to finish setting up later.
enum class DisplayLaterSearch { notStarted, searching, found, notFound, localNetworkDenied };
// Overlaps with DisplaySearchOutcome below, which also knows found, not found and local network
// denied. That type describes a search that has ended; this enum is a snapshot, so it adds
// notStarted and searching and carries no link or wait.
template <> struct EnumTokens<DisplayLaterSearch> {
    // Five texts in enumerator order, from notStarted at index 0 to localNetworkDenied at index 4.
    static constexpr std::array<std::string_view, 5> tokens{"notStarted", "searching", "found", "notFound",
                                                            "localNetworkDenied"};
};
/// No search yet is `notStarted`; the link of a found display is dropped.
DisplayLaterSearch displayLaterSearch(const std::optional<PeerSearchState>& state) noexcept;

/// How the search for a display ended.
struct DisplaySearchOutcome {
    // The one ending with facts of its own. The field called after goes out as the parameter named
    // wait.
    struct Found {
        LinkKind link = LinkKind::unknown;
        WaitBucket after = WaitBucket::underOneSecond;
        friend bool operator==(const Found&, const Found&) = default;
    };
    // Has no fields but is still a separate type, since the variant tells the endings apart by
    // type. A defaulted comparison of an empty struct is true, so two of these are equal.
    struct NotFound {
        friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    // A different type from AnalyticsEvent::LocalNetworkDenied, which carries a role. Inside each
    // outer struct the short name means the nested one.
    struct LocalNetworkDenied {
        friend bool operator==(const LocalNetworkDenied&, const LocalNetworkDenied&) = default;
    };
    // Found is the first alternative, so a plain default would claim that a display had been
    // found, over an unknown link in under one second. Starting with NotFound avoids that.
    std::variant<Found, NotFound, LocalNetworkDenied> value{NotFound{}};

    // The inner braces build the Found payload and the outer ones the outcome around it, which
    // works because the struct has no constructors of its own. found(link,
    // WaitBucket::underOneSecond) thus holds Found with exactly these two values.
    static DisplaySearchOutcome found(LinkKind link, WaitBucket after) { return {Found{link, after}}; }
    static DisplaySearchOutcome notFound() { return {NotFound{}}; }
    static DisplaySearchOutcome localNetworkDenied() { return {LocalNetworkDenied{}}; }

    // Compares the kind of ending first and then its fields, so two found outcomes differ when
    // either the link or the wait bucket differs.
    friend bool operator==(const DisplaySearchOutcome&, const DisplaySearchOutcome&) = default;
};
/// "outcome", then "link" and "wait" for a found display.
AnalyticsPackageParameters parametersOf(const DisplaySearchOutcome& outcome);

/// One thing the application reports to product analytics: a closed set of cases, each with the
/// payload its service fills in. Events live only between the reporting service and the recorder;
/// they are neither stored nor sent as they are (the recorder maps them to package events).
struct AnalyticsEvent {
    // Wraps the screen as a whole, so a new kind of screen changes AnalyticsScreen and leaves the
    // list of event cases alone.
    struct ScreenAppeared {
        AnalyticsScreen screen;
        // Comparing two variants needs an equality for every alternative, which is why each
        // payload struct has such a friend. Defaulted, it goes member by member, so the types of
        // the fields need an equality too. A struct without it would stop the operator== of
        // AnalyticsEvent from compiling.
        friend bool operator==(const ScreenAppeared&, const ScreenAppeared&) = default;
    };
    struct RoleChosen {
        // Empty braces give a field its zero value, so a payload built without arguments has no
        // indeterminate enum in it. The factories overwrite these defaults with their arguments.
        Role role{};
        bool matchesSuggestion = false;
        friend bool operator==(const RoleChosen&, const RoleChosen&) = default;
    };
    // Step and flow have the types that AnalyticsScreen uses for onboarding, so a completed step
    // can be matched with the view of that step.
    struct OnboardingStepCompleted {
        OnboardingStep step{};
        OnboardingFlow flow{};
        ComputerSetupGoal goal{};
        friend bool operator==(const OnboardingStepCompleted&, const OnboardingStepCompleted&) = default;
    };
    struct OnboardingFinished {
        Role role{};
        bool opensAtLogin = false;
        friend bool operator==(const OnboardingFinished&, const OnboardingFinished&) = default;
    };
    // An event without facts: its presence is the whole message, and two of them compare equal.
    struct MovedToInstalledPlace {
        friend bool operator==(const MovedToInstalledPlace&, const MovedToInstalledPlace&) = default;
    };
    // Holds one permission value and no before-and-after pair, so a reader of the event learns a
    // state and not which change led to it.
    struct ScreenRecordingChanged {
        ScreenRecordingPermission permission{};
        friend bool operator==(const ScreenRecordingChanged&, const ScreenRecordingChanged&) = default;
    };
    struct LocalNetworkDenied {
        Role role{};
        friend bool operator==(const LocalNetworkDenied&, const LocalNetworkDenied&) = default;
    };
    // Has the shape of ScreenRecordingChanged with a permission type of its own.
    // AccessibilityPermission returns in OnboardingControlAndFilesFinished as an optional that can
    // be empty; here a value is required.
    struct AccessibilityChanged {
        AccessibilityPermission permission{};
        friend bool operator==(const AccessibilityChanged&, const AccessibilityChanged&) = default;
    };
    struct LinkChosen {
        ConnectionChoice choice{};
        friend bool operator==(const LinkChosen&, const LinkChosen&) = default;
    };
    // This case and the next two have the same single field of the same type. They remain three
    // events because the variant goes by the struct and not by its contents; merging them would
    // lose whether sound, microphone or camera was meant.
    struct OnboardingSoundChosen {
        OnboardingSoundChoice choice{};
        friend bool operator==(const OnboardingSoundChosen&, const OnboardingSoundChosen&) = default;
    };
    struct OnboardingMicrophoneChosen {
        OnboardingSoundChoice choice{};
        friend bool operator==(const OnboardingMicrophoneChosen&, const OnboardingMicrophoneChosen&) = default;
    };
    struct OnboardingCameraChosen {
        OnboardingSoundChoice choice{};
        friend bool operator==(const OnboardingCameraChosen&, const OnboardingCameraChosen&) = default;
    };
    // Combines the step with the state of the search at that moment, so leaving before a search
    // began (notStarted) differs from leaving after one that ended without a display (notFound).
    struct OnboardingDisplayLater {
        OnboardingStep from{};
        DisplayLaterSearch search{};
        friend bool operator==(const OnboardingDisplayLater&, const OnboardingDisplayLater&) = default;
    };
    struct CableObserved {
        CableStateCategory category{};
        friend bool operator==(const CableObserved&, const CableObserved&) = default;
    };
    // Missing, restored and repaired are three separate cases, and no field ties one to another.
    // Matching a repair with the gap before it would have to rely on the order of the events.
    struct LinkLocalMissing {
        LinkLocalReason reason{};
        friend bool operator==(const LinkLocalMissing&, const LinkLocalMissing&) = default;
    };
    struct LinkLocalRestored {
        friend bool operator==(const LinkLocalRestored&, const LinkLocalRestored&) = default;
    };
    struct LinkLocalRepaired {
        LinkLocalRepairOutcome outcome{};
        friend bool operator==(const LinkLocalRepaired&, const LinkLocalRepaired&) = default;
    };
    struct Ipv4FallbackUsed {
        LinkKind link{};
        IPv4FallbackReason reason{};
        friend bool operator==(const Ipv4FallbackUsed&, const Ipv4FallbackUsed&) = default;
    };
    struct DisplayNotAnswering {
        LinkKind link{};
        NeighborReply reply{};
        friend bool operator==(const DisplayNotAnswering&, const DisplayNotAnswering&) = default;
    };
    struct UniversalControlPaused {
        friend bool operator==(const UniversalControlPaused&, const UniversalControlPaused&) = default;
    };
    // A variant inside a variant: the event has one case for a finished search, and the outcome
    // says which ending it was.
    struct DisplaySearchFinished {
        DisplaySearchOutcome outcome;
        friend bool operator==(const DisplaySearchFinished&, const DisplaySearchFinished&) = default;
    };
    // The number of rows is held as a bucket, so the count has to be put in its bucket before the
    // event is made.
    struct DisplayChoiceShown {
        OnboardingFlow flow{};
        PeerCountBucket rows{};
        friend bool operator==(const DisplayChoiceShown&, const DisplayChoiceShown&) = default;
    };
    // The wait has the same type as the one in DisplaySearchOutcome::Found, so the two can be
    // compared bucket by bucket.
    struct DisplayChosen {
        OnboardingFlow flow{};
        LinkKind link{};
        WaitBucket wait{};
        friend bool operator==(const DisplayChosen&, const DisplayChosen&) = default;
    };
    struct DisplayTurnedOff {
        friend bool operator==(const DisplayTurnedOff&, const DisplayTurnedOff&) = default;
    };
    struct CableOfferAccepted {
        friend bool operator==(const CableOfferAccepted&, const CableOfferAccepted&) = default;
    };
    struct WindowsReturned {
        // Declared without braces, unlike the enum fields, so WindowReturnSummary itself decides
        // what a default summary contains.
        WindowReturnSummary summary;
        friend bool operator==(const WindowsReturned&, const WindowsReturned&) = default;
    };
    struct WindowMovedByShortcut {
        MoveDirection direction{};
        WindowShortcutOutcome outcome{};
        friend bool operator==(const WindowMovedByShortcut&, const WindowMovedByShortcut&) = default;
    };
    struct WindowSnapped {
        SnapPosition position{};
        WindowSnapOutcome outcome{};
        friend bool operator==(const WindowSnapped&, const WindowSnapped&) = default;
    };
    struct WindowSwitcherUsed {
        WindowSwitcherOutcome outcome{};
        friend bool operator==(const WindowSwitcherUsed&, const WindowSwitcherUsed&) = default;
    };
    // Uses the same window bucket type as WorkspaceOpened, so sizes at saving and at opening can
    // be compared.
    struct WorkspaceSaved {
        WindowCountBucket windows{};
        bool replaced = false;
        friend bool operator==(const WorkspaceSaved&, const WorkspaceSaved&) = default;
    };
    struct WorkspaceOpened {
        WorkspaceOutcome outcome{};
        WindowCountBucket windows{};
        friend bool operator==(const WorkspaceOpened&, const WorkspaceOpened&) = default;
    };
    // One case serves requests for on and for off, so counting these events without reading the
    // flag does not tell how often it was turned on.
    struct PictureInPictureRequested {
        bool on = false;
        friend bool operator==(const PictureInPictureRequested&, const PictureInPictureRequested&) = default;
    };
    struct DesktopControlStarted {
        DesktopControlStartOutcome outcome{};
        friend bool operator==(const DesktopControlStarted&, const DesktopControlStarted&) = default;
    };
    // Start and end are separate cases with separate enums: a start has an outcome, an end a
    // reason. Nothing here ensures that an end follows a start.
    struct DesktopControlEnded {
        DesktopControlEndReason reason{};
        friend bool operator==(const DesktopControlEnded&, const DesktopControlEnded&) = default;
    };
    struct DesktopControlGesture {
        DesktopGestureAction action{};
        friend bool operator==(const DesktopControlGesture&, const DesktopControlGesture&) = default;
    };
    struct DisplayAppCloseAnswered {
        DisplayAppCloseOutcome outcome{};
        friend bool operator==(const DisplayAppCloseAnswered&, const DisplayAppCloseAnswered&) = default;
    };
    struct DisplayKeyboardMouseStarted {
        DisplayKeyboardMouseOutcome outcome{};
        friend bool operator==(const DisplayKeyboardMouseStarted&, const DisplayKeyboardMouseStarted&) = default;
    };
    struct DisplayKeyboardMouseSwitched {
        bool on = false;
        KeyboardMouseSwitchSource source{};
        friend bool operator==(const DisplayKeyboardMouseSwitched&, const DisplayKeyboardMouseSwitched&) = default;
    };
    struct CaptureTaken {
        CaptureKind mode{};
        bool onDisplay = false;
        friend bool operator==(const CaptureTaken&, const CaptureTaken&) = default;
    };
    // Keeps the number of seconds itself, whereas other cases hold a WaitBucket or a count bucket.
    // No range is enforced, and since the type is signed the struct would also accept 0 or less.
    struct TimedCaptureTaken {
        std::int64_t seconds = 0;
        friend bool operator==(const TimedCaptureTaken&, const TimedCaptureTaken&) = default;
    };
    struct AnnotationUsed {
        AnnotationTool tool{};
        friend bool operator==(const AnnotationUsed&, const AnnotationUsed&) = default;
    };
    struct CaptureActionUsed {
        CaptureAction action{};
        friend bool operator==(const CaptureActionUsed&, const CaptureActionUsed&) = default;
    };
    struct TextRecognized {
        TextRecognitionOutcome outcome{};
        friend bool operator==(const TextRecognized&, const TextRecognized&) = default;
    };
    struct RecordingFinished {
        RecordingFinish finish;
        friend bool operator==(const RecordingFinished&, const RecordingFinished&) = default;
    };
    struct SpeedTestFinished {
        SpeedTestSummary summary;
        friend bool operator==(const SpeedTestFinished&, const SpeedTestFinished&) = default;
    };
    // Success and failure are two cases, so a failure has no summary field that would have to be
    // left empty or filled with placeholder figures.
    struct SpeedTestFailed {
        SpeedTestFailure failure{};
        friend bool operator==(const SpeedTestFailed&, const SpeedTestFailed&) = default;
    };
    // Started, finished and stopped are three cases with three payload types, so facts known only
    // at the end need no placeholder at the start.
    struct SmoothnessCheckStarted {
        SmoothnessCheckStart start;
        friend bool operator==(const SmoothnessCheckStarted&, const SmoothnessCheckStarted&) = default;
    };
    struct SmoothnessCheckFinished {
        SmoothnessCheckSummary summary;
        friend bool operator==(const SmoothnessCheckFinished&, const SmoothnessCheckFinished&) = default;
    };
    struct SmoothnessCheckStopped {
        SmoothnessCheckStop stop;
        friend bool operator==(const SmoothnessCheckStopped&, const SmoothnessCheckStopped&) = default;
    };
    // Sharing has four cases: offered, declined, sent and failed. The first two have no facts; the
    // last two name the source with the same type, so successes and failures can be counted per
    // source.
    struct SmoothnessShareOffered {
        friend bool operator==(const SmoothnessShareOffered&, const SmoothnessShareOffered&) = default;
    };
    struct SmoothnessShareDeclined {
        friend bool operator==(const SmoothnessShareDeclined&, const SmoothnessShareDeclined&) = default;
    };
    struct SmoothnessShareSent {
        SmoothnessShareSource source{};
        friend bool operator==(const SmoothnessShareSent&, const SmoothnessShareSent&) = default;
    };
    struct SmoothnessShareFailed {
        SmoothnessShareSource source{};
        SmoothnessShareFailure failure{};
        friend bool operator==(const SmoothnessShareFailed&, const SmoothnessShareFailed&) = default;
    };
    struct QualityChanged {
        QualityChange change;
        friend bool operator==(const QualityChanged&, const QualityChanged&) = default;
    };
    struct ScaleOptionChanged {
        ScaleOption option{};
        friend bool operator==(const ScaleOptionChanged&, const ScaleOptionChanged&) = default;
    };
    struct DisplayBrightnessAdjusted {
        BrightnessSource source{};
        friend bool operator==(const DisplayBrightnessAdjusted&, const DisplayBrightnessAdjusted&) = default;
    };
    struct DisplaySleepRequested {
        // Works with just the forward declaration above, because zeroing, copying and comparing an
        // enum do not need the names of its values.
        DisplaySleepCause cause{};
        friend bool operator==(const DisplaySleepRequested&, const DisplaySleepRequested&) = default;
    };
    struct DisplayWakeFinished {
        DisplayWakeOutcome outcome{};
        friend bool operator==(const DisplayWakeFinished&, const DisplayWakeFinished&) = default;
    };
    // Wakes of the display and of the computer are separate cases with an outcome type each, so
    // the two sets of outcomes can change independently.
    struct ComputerWakeFinished {
        ComputerWakeOutcome outcome{};
        friend bool operator==(const ComputerWakeFinished&, const ComputerWakeFinished&) = default;
    };
    struct DisplayPowerRequestHandled {
        DisplayPowerRequestOutcome outcome{};
        friend bool operator==(const DisplayPowerRequestHandled&, const DisplayPowerRequestHandled&) = default;
    };
    struct SoundStarted {
        SoundStart start;
        friend bool operator==(const SoundStarted&, const SoundStarted&) = default;
    };
    struct SoundUnavailable {
        SoundUnavailableCause cause{};
        friend bool operator==(const SoundUnavailable&, const SoundUnavailable&) = default;
    };
    struct SoundDeviceChanged {
        SoundDeviceChange change{};
        SoundDeviceOutcome outcome{};
        friend bool operator==(const SoundDeviceChanged&, const SoundDeviceChanged&) = default;
    };
    // Carries just the link, as CameraStarted does, while SoundStarted has a struct of its own for
    // its facts.
    struct MicrophoneStarted {
        LinkKind link{};
        friend bool operator==(const MicrophoneStarted&, const MicrophoneStarted&) = default;
    };
    struct MicrophoneUnavailable {
        MicrophoneUnavailableCause cause{};
        friend bool operator==(const MicrophoneUnavailable&, const MicrophoneUnavailable&) = default;
    };
    // The case and its enum differ by the ending Outcome. Inside AnalyticsEvent the short name
    // means this struct; the camera's extension and permission cases follow the same pattern.
    struct MicrophonePermission {
        MicrophonePermissionOutcome outcome{};
        friend bool operator==(const MicrophonePermission&, const MicrophonePermission&) = default;
    };
    struct CameraStarted {
        LinkKind link{};
        friend bool operator==(const CameraStarted&, const CameraStarted&) = default;
    };
    struct CameraUnavailable {
        CameraUnavailableCause cause{};
        friend bool operator==(const CameraUnavailable&, const CameraUnavailable&) = default;
    };
    struct CameraExtension {
        CameraExtensionOutcome outcome{};
        friend bool operator==(const CameraExtension&, const CameraExtension&) = default;
    };
    struct CameraPermission {
        CameraPermissionOutcome outcome{};
        friend bool operator==(const CameraPermission&, const CameraPermission&) = default;
    };
    // The factory copies the summary into the event, so changes made to the caller's object
    // afterwards do not show up here.
    struct DisplaySessionEnded {
        DisplaySessionSummary summary;
        friend bool operator==(const DisplaySessionEnded&, const DisplaySessionEnded&) = default;
    };
    struct IncompatiblePeer {
        UpdateRequirement requirement{};
        friend bool operator==(const IncompatiblePeer&, const IncompatiblePeer&) = default;
    };
    struct DisplayRefusedConnection {
        DisplayRefusalReason reason{};
        friend bool operator==(const DisplayRefusedConnection&, const DisplayRefusedConnection&) = default;
    };
    struct TrustReset {
        TrustResetScope scope{};
        friend bool operator==(const TrustReset&, const TrustReset&) = default;
    };
    struct AttentionRaised {
        AttentionKind attention{};
        friend bool operator==(const AttentionRaised&, const AttentionRaised&) = default;
    };
    struct ReviewLinkOpened {
        friend bool operator==(const ReviewLinkOpened&, const ReviewLinkOpened&) = default;
    };
    struct SettingChanged {
        SettingChange change;
        friend bool operator==(const SettingChanged&, const SettingChanged&) = default;
    };
    struct DisplayAdded {
        friend bool operator==(const DisplayAdded&, const DisplayAdded&) = default;
    };
    struct DisplayForgotten {
        friend bool operator==(const DisplayForgotten&, const DisplayForgotten&) = default;
    };
    struct DiagnosticsExported {
        Role role{};
        friend bool operator==(const DiagnosticsExported&, const DiagnosticsExported&) = default;
    };
    struct UpdateInstallRequested {
        friend bool operator==(const UpdateInstallRequested&, const UpdateInstallRequested&) = default;
    };
    struct UpdateInstalledUnattended {
        bool followsComputer = false;
        friend bool operator==(const UpdateInstalledUnattended&, const UpdateInstalledUnattended&) = default;
    };
    struct DisplayStartChosen {
        DisplayStartChoice choice{};
        friend bool operator==(const DisplayStartChosen&, const DisplayStartChosen&) = default;
    };
    struct DisplayAccountSafeStart {
        friend bool operator==(const DisplayAccountSafeStart&, const DisplayAccountSafeStart&) = default;
    };
    struct DisplayAccountBlocked {
        DisplayAccountBlocker blocker{};
        friend bool operator==(const DisplayAccountBlocked&, const DisplayAccountBlocked&) = default;
    };
    struct DisplayAccountSetUp {
        DisplayAccountSetUpResult result;
        friend bool operator==(const DisplayAccountSetUp&, const DisplayAccountSetUp&) = default;
    };
    struct DisplayAccountStopped {
        DisplayAccountStopOutcome outcome{};
        friend bool operator==(const DisplayAccountStopped&, const DisplayAccountStopped&) = default;
    };
    struct DisplayAccountLoggedOut {
        DisplayAccountLogOutOrigin origin{};
        friend bool operator==(const DisplayAccountLoggedOut&, const DisplayAccountLoggedOut&) = default;
    };
    struct DisplayAccountStarted {
        DisplayAccountStart start;
        friend bool operator==(const DisplayAccountStarted&, const DisplayAccountStarted&) = default;
    };
    struct Bc7ProbeFinished {
        BC7ProbeSummary summary;
        friend bool operator==(const Bc7ProbeFinished&, const Bc7ProbeFinished&) = default;
    };
    struct Bc7GuardTripped {
        TileWithdrawal withdrawal{};
        TileGuardCause cause{};
        friend bool operator==(const Bc7GuardTripped&, const Bc7GuardTripped&) = default;
    };
    struct Bc7Planned {
        BC7PlanSummary plan;
        friend bool operator==(const Bc7Planned&, const Bc7Planned&) = default;
    };
    // Bc7SessionSummary is the event case, and BC7SessionSummary, with capitals, is the type of
    // its field. If both were spelled alike, the field would name the struct being defined, which
    // is still incomplete at that point.
    struct Bc7SessionSummary {
        BC7SessionSummary summary;
        friend bool operator==(const Bc7SessionSummary&, const Bc7SessionSummary&) = default;
    };
    struct Bc7Failed {
        BC7FailureCause cause{};
        friend bool operator==(const Bc7Failed&, const Bc7Failed&) = default;
    };
    // The ending Taken keeps this struct apart from the enum MobileFirstRunStep, the type of its
    // first field. With the plain name the struct would hide the enum inside AnalyticsEvent.
    struct MobileFirstRunStepTaken {
        MobileFirstRunStep step{};
        MobileFirstRunAction action{};
        friend bool operator==(const MobileFirstRunStepTaken&, const MobileFirstRunStepTaken&) = default;
    };
    // Uses the same GrantOutcome as MobilePermission but needs no field for which permission it
    // was: the case itself says that.
    struct MobileLocalNetwork {
        GrantOutcome outcome{};
        friend bool operator==(const MobileLocalNetwork&, const MobileLocalNetwork&) = default;
    };
    struct MobileSessionConnected {
        MobileSessionStart start;
        friend bool operator==(const MobileSessionConnected&, const MobileSessionConnected&) = default;
    };
    struct MobileSessionEnded {
        MobileSessionEnd end;
        friend bool operator==(const MobileSessionEnded&, const MobileSessionEnded&) = default;
    };
    struct MobileFeatureSwitch {
        // A ConsentFeature here, while MobilePermission has a field of the same name with the type
        // PermissionPrompt. The two are different types.
        ConsentFeature feature{};
        bool isOn = false;
        friend bool operator==(const MobileFeatureSwitch&, const MobileFeatureSwitch&) = default;
    };
    struct MobilePermission {
        PermissionPrompt feature{};
        GrantOutcome outcome{};
        friend bool operator==(const MobilePermission&, const MobilePermission&) = default;
    };
    struct MobileTouchSettingChanged {
        MobileTouchSetting setting;
        friend bool operator==(const MobileTouchSettingChanged&, const MobileTouchSettingChanged&) = default;
    };
    struct MobileControlsOpened {
        ControlsOpening via{};
        friend bool operator==(const MobileControlsOpened&, const MobileControlsOpened&) = default;
    };
    struct MobileQualityRequested {
        QualityLevel level{};
        // Stored as the caller passes it; nothing here works out whether the level is the
        // recommended one, so the flag has to fit the level at the call.
        bool isRecommended = false;
        friend bool operator==(const MobileQualityRequested&, const MobileQualityRequested&) = default;
    };
    struct MobileInputSummarized {
        MobileInputSummary summary;
        friend bool operator==(const MobileInputSummarized&, const MobileInputSummarized&) = default;
    };
    struct MobileReviewRequested {
        friend bool operator==(const MobileReviewRequested&, const MobileReviewRequested&) = default;
    };
    struct MobileKeyboardSwitched {
        bool isOn = false;
        friend bool operator==(const MobileKeyboardSwitched&, const MobileKeyboardSwitched&) = default;
    };
    struct MobileKeyboardUsed {
        KeyboardSource source{};
        friend bool operator==(const MobileKeyboardUsed&, const MobileKeyboardUsed&) = default;
    };
    struct MobilePictureInPicture {
        // The factory takes a plain count and this field holds its bucket, so a reader of the
        // event sees a coarse size.
        PeerCountBucket computers{};
        friend bool operator==(const MobilePictureInPicture&, const MobilePictureInPicture&) = default;
    };
    struct JoinRequestAnswered {
        // An empty optional equals only another empty one. Two answers without a layout can
        // therefore be equal, but neither equals an answer that has one.
        std::optional<StageLayout> layout;
        bool choiceShown = false;
        friend bool operator==(const JoinRequestAnswered&, const JoinRequestAnswered&) = default;
    };
    struct ComputerTouchDisplayAdded {
        DeviceKind device{};
        LinkKind link{};
        friend bool operator==(const ComputerTouchDisplayAdded&, const ComputerTouchDisplayAdded&) = default;
    };
    struct ComputerTouchPermission {
        TouchPermissionOutcome outcome{};
        friend bool operator==(const ComputerTouchPermission&, const ComputerTouchPermission&) = default;
    };
    struct FilesAccessAsked {
        FilesAskTrigger trigger{};
        friend bool operator==(const FilesAccessAsked&, const FilesAccessAsked&) = default;
    };
    // The question is a case of its own, FilesAccessAsked, and no field ties an answer to it. The
    // flag is independent of the answer, so the struct accepts either value of it with any
    // outcome.
    struct FilesAccessAnswered {
        FilesAccessAnswer outcome{};
        bool turnedSharingOn = false;
        friend bool operator==(const FilesAccessAnswered&, const FilesAccessAnswered&) = default;
    };
    struct MobileFilesFolder {
        MobileFilesFolderAction action{};
        friend bool operator==(const MobileFilesFolder&, const MobileFilesFolder&) = default;
    };
    struct FilesTransferSummarized {
        FilesTransferSummary summary;
        friend bool operator==(const FilesTransferSummarized&, const FilesTransferSummarized&) = default;
    };
    struct FilesLocationSwitched {
        bool isOn = false;
        friend bool operator==(const FilesLocationSwitched&, const FilesLocationSwitched&) = default;
    };
    // Describes the transfer by direction and by whether it is a folder, as
    // FilesTransferPrioritized does. Neither case has a field for the name or path of the item.
    struct FilesTransferCancelled {
        FileTransferDirection direction{};
        bool isFolder = false;
        friend bool operator==(const FilesTransferCancelled&, const FilesTransferCancelled&) = default;
    };
    struct FilesTransferPrioritized {
        FileTransferDirection direction{};
        // Stands directly before another bool, and the factory fills both by position. Keep
        // isFolder ahead of isOn here and there, since a swap in one place would compile and
        // exchange their meanings.
        bool isFolder = false;
        bool isOn = false;
        friend bool operator==(const FilesTransferPrioritized&, const FilesTransferPrioritized&) = default;
    };
    // The facts sit in RemoteEvent, so a change to that type needs no new alternative in the
    // variant. Equality is passed on to it as well.
    struct Remote {
        RemoteEvent event;
        friend bool operator==(const Remote&, const Remote&) = default;
    };
    struct ComputerSessionStarted {
        ComputerSessionStart start;
        friend bool operator==(const ComputerSessionStarted&, const ComputerSessionStarted&) = default;
    };
    struct ComputerSessionActive {
        ComputerSessionActivity activity;
        friend bool operator==(const ComputerSessionActive&, const ComputerSessionActive&) = default;
    };
    struct ComputerSessionEnded {
        ComputerSessionSummary summary;
        friend bool operator==(const ComputerSessionEnded&, const ComputerSessionEnded&) = default;
    };
    // A failed start has a case of its own, so it need not be shown as a started session that
    // ended at once.
    struct ComputerSessionFailedToStart {
        ComputerSessionStartFailure failure;
        friend bool operator==(const ComputerSessionFailedToStart&, const ComputerSessionFailedToStart&) = default;
    };
    /// The onboarding's desktop-control and file-sharing step was left forwards; the permission is
    /// absent when this machine has no desktop control to ask for.
    struct OnboardingControlAndFilesFinished {
        // An empty optional differs from every AccessibilityPermission value, so a machine with
        // nothing to ask for is not mistaken for one that has an answer.
        std::optional<AccessibilityPermission> accessibility;
        bool filesOn = false;
        friend bool operator==(const OnboardingControlAndFilesFinished&,
                               const OnboardingControlAndFilesFinished&) = default;
    };

    using Value = std::variant<
        ScreenAppeared, RoleChosen, OnboardingStepCompleted, OnboardingFinished, MovedToInstalledPlace,
        ScreenRecordingChanged, LocalNetworkDenied, AccessibilityChanged, LinkChosen, OnboardingSoundChosen,
        OnboardingMicrophoneChosen, OnboardingCameraChosen, OnboardingDisplayLater, CableObserved, LinkLocalMissing,
        LinkLocalRestored, LinkLocalRepaired, Ipv4FallbackUsed, DisplayNotAnswering, UniversalControlPaused,
        DisplaySearchFinished, DisplayChoiceShown, DisplayChosen, DisplayTurnedOff, CableOfferAccepted, WindowsReturned,
        WindowMovedByShortcut, WindowSnapped, WindowSwitcherUsed, WorkspaceSaved, WorkspaceOpened,
        PictureInPictureRequested, DesktopControlStarted, DesktopControlEnded, DesktopControlGesture,
        DisplayAppCloseAnswered, DisplayKeyboardMouseStarted, DisplayKeyboardMouseSwitched, CaptureTaken,
        TimedCaptureTaken, AnnotationUsed, CaptureActionUsed, TextRecognized, RecordingFinished, SpeedTestFinished, SpeedTestFailed, SmoothnessCheckStarted,
        SmoothnessCheckFinished, SmoothnessCheckStopped, SmoothnessShareOffered, SmoothnessShareDeclined,
        SmoothnessShareSent, SmoothnessShareFailed, QualityChanged, ScaleOptionChanged, DisplayBrightnessAdjusted,
        DisplaySleepRequested, DisplayWakeFinished, ComputerWakeFinished, DisplayPowerRequestHandled, SoundStarted,
        SoundUnavailable, SoundDeviceChanged, MicrophoneStarted, MicrophoneUnavailable, MicrophonePermission,
        CameraStarted, CameraUnavailable, CameraExtension, CameraPermission, DisplaySessionEnded, IncompatiblePeer,
        DisplayRefusedConnection, TrustReset, AttentionRaised, ReviewLinkOpened, SettingChanged, DisplayAdded,
        DisplayForgotten, DiagnosticsExported, UpdateInstallRequested, UpdateInstalledUnattended, DisplayStartChosen,
        DisplayAccountSafeStart, DisplayAccountBlocked, DisplayAccountSetUp, DisplayAccountStopped,
        DisplayAccountLoggedOut, DisplayAccountStarted, Bc7ProbeFinished, Bc7GuardTripped, Bc7Planned,
        Bc7SessionSummary, Bc7Failed, MobileFirstRunStepTaken, MobileLocalNetwork, MobileSessionConnected,
        MobileSessionEnded, MobileFeatureSwitch, MobilePermission, MobileTouchSettingChanged, MobileControlsOpened,
        MobileQualityRequested, MobileInputSummarized, MobileReviewRequested, MobileKeyboardSwitched,
        MobileKeyboardUsed, MobilePictureInPicture, JoinRequestAnswered, ComputerTouchDisplayAdded,
        ComputerTouchPermission, FilesAccessAsked, FilesAccessAnswered, MobileFilesFolder, FilesTransferSummarized,
        FilesLocationSwitched, FilesTransferCancelled, FilesTransferPrioritized, Remote,
        ComputerSessionStarted, ComputerSessionActive, ComputerSessionEnded, ComputerSessionFailedToStart,
        OnboardingControlAndFilesFinished>;
    // Holds one case at a time. The alternatives are chosen by type, so a struct may be listed
    // once in Value: if it stood there twice, the variant could no longer be built directly from
    // it. Payloads with the same fields are no problem, as long as their structs are different
    // types.
    Value value;

    // Not explicit, so the factories can return a payload in braces and have it converted. As this
    // is a declared constructor, the class has no default one, and an event cannot be created
    // without choosing a case.
    AnalyticsEvent(Value value);
    // Copying, moving, comparing and destroying visit every case; they are compiled once, in
    // AnalyticsEvent.cpp, rather than in every file that records or keeps an event.
    AnalyticsEvent(const AnalyticsEvent& other);
    // The noexcept is a promise to containers and holds whatever the payload types do. A payload
    // added to the variant should therefore have a move that does not throw, since a throw would
    // end the program.
    AnalyticsEvent(AnalyticsEvent&& other) noexcept;
    AnalyticsEvent& operator=(const AnalyticsEvent& other);
    AnalyticsEvent& operator=(AnalyticsEvent&& other) noexcept;
    // Declaring the destructor stops the compiler from supplying the moves, so the copy and move
    // operations above have to be declared with it.
    ~AnalyticsEvent();

    // The factories are static and record nothing; making an event has no effect until it is
    // passed on. They return by value, so the result belongs to the caller.
    static AnalyticsEvent screenAppeared(const AnalyticsScreen& screen);
    static AnalyticsEvent roleChosen(Role role, bool matchesSuggestion);
    static AnalyticsEvent onboardingStepCompleted(OnboardingStep step, OnboardingFlow flow, ComputerSetupGoal goal);
    static AnalyticsEvent onboardingFinished(Role role, bool opensAtLogin);
    static AnalyticsEvent movedToInstalledPlace();
    static AnalyticsEvent screenRecordingChanged(ScreenRecordingPermission permission);
    static AnalyticsEvent localNetworkDenied(Role role);
    static AnalyticsEvent accessibilityChanged(AccessibilityPermission permission);
    static AnalyticsEvent linkChosen(ConnectionChoice choice);
    static AnalyticsEvent onboardingSoundChosen(OnboardingSoundChoice choice);
    static AnalyticsEvent onboardingMicrophoneChosen(OnboardingSoundChoice choice);
    static AnalyticsEvent onboardingCameraChosen(OnboardingSoundChoice choice);
    // For an optional search state, pass the result of displayLaterSearch, which covers the empty
    // optional too.
    static AnalyticsEvent onboardingDisplayLater(OnboardingStep from, DisplayLaterSearch search);
    static AnalyticsEvent cableObserved(CableStateCategory category);
    static AnalyticsEvent linkLocalMissing(LinkLocalReason reason);
    static AnalyticsEvent linkLocalRestored();
    static AnalyticsEvent linkLocalRepaired(LinkLocalRepairOutcome outcome);
    static AnalyticsEvent ipv4FallbackUsed(LinkKind link, IPv4FallbackReason reason);
    static AnalyticsEvent displayNotAnswering(LinkKind link, NeighborReply reply);
    static AnalyticsEvent universalControlPaused();
    // DisplaySearchOutcome::found, notFound and localNetworkDenied build the argument with the
    // matching alternative.
    static AnalyticsEvent displaySearchFinished(const DisplaySearchOutcome& outcome);
    static AnalyticsEvent displayChoiceShown(OnboardingFlow flow, PeerCountBucket rows);
    static AnalyticsEvent displayChosen(OnboardingFlow flow, LinkKind link, WaitBucket wait);
    static AnalyticsEvent displayTurnedOff();
    static AnalyticsEvent cableOfferAccepted();
    static AnalyticsEvent windowsReturned(const WindowReturnSummary& summary);
    static AnalyticsEvent windowMovedByShortcut(MoveDirection direction, WindowShortcutOutcome outcome);
    static AnalyticsEvent windowSnapped(SnapPosition position, WindowSnapOutcome outcome);
    static AnalyticsEvent windowSwitcherUsed(WindowSwitcherOutcome outcome);
    static AnalyticsEvent workspaceSaved(WindowCountBucket windows, bool replaced);
    static AnalyticsEvent workspaceOpened(WorkspaceOutcome outcome, WindowCountBucket windows);
    static AnalyticsEvent pictureInPictureRequested(bool on);
    static AnalyticsEvent desktopControlStarted(DesktopControlStartOutcome outcome);
    static AnalyticsEvent desktopControlEnded(DesktopControlEndReason reason);
    static AnalyticsEvent desktopControlGesture(DesktopGestureAction action);
    static AnalyticsEvent displayAppCloseAnswered(DisplayAppCloseOutcome outcome);
    static AnalyticsEvent displayKeyboardMouseStarted(DisplayKeyboardMouseOutcome outcome);
    static AnalyticsEvent displayKeyboardMouseSwitched(bool on, KeyboardMouseSwitchSource source);
    static AnalyticsEvent captureTaken(CaptureKind mode, bool onDisplay);
    static AnalyticsEvent timedCaptureTaken(std::int64_t seconds);
    static AnalyticsEvent annotationUsed(AnnotationTool tool);
    static AnalyticsEvent captureActionUsed(CaptureAction action);
    static AnalyticsEvent textRecognized(TextRecognitionOutcome outcome);
    static AnalyticsEvent recordingFinished(const RecordingFinish& finish);
    static AnalyticsEvent speedTestFinished(const SpeedTestSummary& summary);
    static AnalyticsEvent speedTestFailed(SpeedTestFailure failure);
    static AnalyticsEvent smoothnessCheckStarted(const SmoothnessCheckStart& start);
    static AnalyticsEvent smoothnessCheckFinished(const SmoothnessCheckSummary& summary);
    static AnalyticsEvent smoothnessCheckStopped(const SmoothnessCheckStop& stop);
    static AnalyticsEvent smoothnessShareOffered();
    static AnalyticsEvent smoothnessShareDeclined();
    static AnalyticsEvent smoothnessShareSent(SmoothnessShareSource source);
    static AnalyticsEvent smoothnessShareFailed(SmoothnessShareSource source, SmoothnessShareFailure failure);
    static AnalyticsEvent qualityChanged(const QualityChange& change);
    static AnalyticsEvent scaleOptionChanged(ScaleOption option);
    static AnalyticsEvent displayBrightnessAdjusted(BrightnessSource source);
    static AnalyticsEvent displaySleepRequested(DisplaySleepCause cause);
    static AnalyticsEvent displayWakeFinished(DisplayWakeOutcome outcome);
    static AnalyticsEvent computerWakeFinished(ComputerWakeOutcome outcome);
    static AnalyticsEvent displayPowerRequestHandled(DisplayPowerRequestOutcome outcome);
    static AnalyticsEvent soundStarted(const SoundStart& start);
    static AnalyticsEvent soundUnavailable(SoundUnavailableCause cause);
    static AnalyticsEvent soundDeviceChanged(SoundDeviceChange change, SoundDeviceOutcome outcome);
    static AnalyticsEvent microphoneStarted(LinkKind link);
    static AnalyticsEvent microphoneUnavailable(MicrophoneUnavailableCause cause);
    static AnalyticsEvent microphonePermission(MicrophonePermissionOutcome outcome);
    static AnalyticsEvent cameraStarted(LinkKind link);
    static AnalyticsEvent cameraUnavailable(CameraUnavailableCause cause);
    static AnalyticsEvent cameraExtension(CameraExtensionOutcome outcome);
    static AnalyticsEvent cameraPermission(CameraPermissionOutcome outcome);
    static AnalyticsEvent displaySessionEnded(const DisplaySessionSummary& summary);
    static AnalyticsEvent incompatiblePeer(UpdateRequirement requirement);
    static AnalyticsEvent displayRefusedConnection(DisplayRefusalReason reason);
    static AnalyticsEvent trustReset(TrustResetScope scope);
    static AnalyticsEvent attentionRaised(AttentionKind attention);
    static AnalyticsEvent reviewLinkOpened();
    static AnalyticsEvent settingChanged(const SettingChange& change);
    static AnalyticsEvent displayAdded();
    static AnalyticsEvent displayForgotten();
    static AnalyticsEvent diagnosticsExported(Role role);
    static AnalyticsEvent updateInstallRequested();
    static AnalyticsEvent updateInstalledUnattended(bool followsComputer);
    static AnalyticsEvent displayStartChosen(DisplayStartChoice choice);
    static AnalyticsEvent displayAccountSafeStart();
    static AnalyticsEvent displayAccountBlocked(DisplayAccountBlocker blocker);
    static AnalyticsEvent displayAccountSetUp(const DisplayAccountSetUpResult& result);
    static AnalyticsEvent displayAccountStopped(DisplayAccountStopOutcome outcome);
    static AnalyticsEvent displayAccountLoggedOut(DisplayAccountLogOutOrigin origin);
    static AnalyticsEvent displayAccountStarted(const DisplayAccountStart& start);
    static AnalyticsEvent bc7ProbeFinished(const BC7ProbeSummary& summary);
    static AnalyticsEvent bc7GuardTripped(TileWithdrawal withdrawal, TileGuardCause cause);
    static AnalyticsEvent bc7Planned(const BC7PlanSummary& plan);
    static AnalyticsEvent bc7SessionSummary(const BC7SessionSummary& summary);
    static AnalyticsEvent bc7Failed(BC7FailureCause cause);
    static AnalyticsEvent mobileFirstRunStep(MobileFirstRunStep step, MobileFirstRunAction action);
    static AnalyticsEvent mobileLocalNetwork(GrantOutcome outcome);
    static AnalyticsEvent mobileSessionConnected(const MobileSessionStart& start);
    static AnalyticsEvent mobileSessionEnded(const MobileSessionEnd& end);
    static AnalyticsEvent mobileFeatureSwitch(ConsentFeature feature, bool isOn);
    static AnalyticsEvent mobilePermission(PermissionPrompt feature, GrantOutcome outcome);
    static AnalyticsEvent mobileTouchSetting(const MobileTouchSetting& setting);
    static AnalyticsEvent mobileControlsOpened(ControlsOpening via);
    static AnalyticsEvent mobileQualityRequested(QualityLevel level, bool isRecommended);
    static AnalyticsEvent mobileInputSummary(const MobileInputSummary& summary);
    static AnalyticsEvent mobileReviewRequested();
    static AnalyticsEvent mobileKeyboardSwitched(bool isOn);
    static AnalyticsEvent mobileKeyboardUsed(KeyboardSource source);
    // Takes the plain number of computers and does the bucketing itself. Other factories with a
    // bucket, such as displayChoiceShown and workspaceSaved, expect it to be done already.
    static AnalyticsEvent mobilePictureInPicture(std::int64_t computers);
    static AnalyticsEvent joinRequestAnswered(std::optional<StageLayout> layout, bool choiceShown);
    static AnalyticsEvent computerTouchDisplayAdded(DeviceKind device, LinkKind link);
    static AnalyticsEvent computerTouchPermission(TouchPermissionOutcome outcome);
    static AnalyticsEvent filesAccessAsked(FilesAskTrigger trigger);
    static AnalyticsEvent filesAccessAnswered(FilesAccessAnswer outcome, bool turnedSharingOn);
    static AnalyticsEvent mobileFilesFolder(MobileFilesFolderAction action);
    static AnalyticsEvent filesTransferSummary(const FilesTransferSummary& summary);
    static AnalyticsEvent filesLocationSwitched(bool isOn);
    static AnalyticsEvent filesTransferCancelled(FileTransferDirection direction, bool isFolder);
    static AnalyticsEvent remote(const RemoteEvent& event);
    static AnalyticsEvent computerSessionStarted(const ComputerSessionStart& start);
    static AnalyticsEvent computerSessionActive(const ComputerSessionActivity& activity);
    static AnalyticsEvent computerSessionEnded(const ComputerSessionSummary& summary);
    static AnalyticsEvent computerSessionFailedToStart(const ComputerSessionStartFailure& failure);
    static AnalyticsEvent onboardingControlAndFilesFinished(std::optional<AccessibilityPermission> accessibility,
                                                            bool filesOn);
    static AnalyticsEvent filesTransferPrioritized(FileTransferDirection direction, bool isFolder, bool isOn);

    // Compares the variants of the two events. The defaulted comparisons in this header already
    // need C++20, where a != b is derived from this operator, so no separate one is declared.
    friend bool operator==(const AnalyticsEvent& a, const AnalyticsEvent& b);
};

/// The package form of an event: its fixed snake_case name and its parameters in order. Total:
/// every event gives exactly one package event with a name.
AnalyticsPackageEvent packageEvent(const AnalyticsEvent& event);
/// The "screen_view" event of a screen: "screen_name", "screen_class" and, for onboarding and the
/// transfers window, one more parameter.
AnalyticsPackageEvent screenView(const AnalyticsScreen& screen);

// Both enums named here have their EnumTokens table above. An explicit specialisation has to be
// declared before any use that would instantiate the general template, so these lines stay after
// the tables.
OV_DECLARE_STORED_ENUM(CableStateCategory);
OV_DECLARE_STORED_ENUM(DisplayLaterSearch);

} // namespace ov
