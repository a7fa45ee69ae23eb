#pragma once

#include "app/ApplicationStateController.h"
#include "application/devices/AccessibilityTrust.h"
#include "application/onboarding/OnboardingDrivers.h"
#include "application/onboarding/OnboardingSnapshot.h"
#include "application/services/ProductAnalytics.h"
#include "application/services/StateBroadcast.h"
#include "application/settings/PermissionsSettingsSnapshot.h"
#include "application/settings/SettingsController.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogOnChangeFilter.h"
#include "core/logging/LogSink.h"
#include "ports/link/LinkPorts.h"
#include "ports/system/Diagnostics.h"
#include "ports/system/PermissionPorts.h"
#include "ports/system/SystemPorts.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov::app {

/// The desktop-control and file-sharing step's parts.
struct OnboardingControlAndFilesParts {
    /// Reads and asks for the permission desktop control needs; none: the step shows no request.
    std::shared_ptr<AccessibilityTrust> desktopControl;
    /// The display shares files with computers.
    bool offersFileSharing = false;
    /// Why this desktop cannot take a computer's input at all; none where it can.
    std::optional<DesktopInputGap> desktopInputGap;
};

/// Drives the onboarding wizard: owns the step machine, the facts and the context, opens the first
/// run at start unless the stored role finished it, applies every move, persists where a first
/// run resumes, allows advertising once the first run reaches its cable step (and again on the
/// waiting step), and publishes one snapshot after every change together with the flow that is
/// open (`dueFlow`) and a counter of requests to bring the window forward (`raiseRequests`).
///
/// While a flow is open it follows four fact feeds: the Local Network evidence, the screen-recording
/// permission, the link facts and the display's waiting progress; the waiting step ends by itself
/// when a computer's picture is on the screen, which finishes the first run, and a picture that
/// comes while the cable step waits for a cable that is not linked leads on as the network would.
///
/// Changes to the stored application state are queued and reach the controller one at a time in
/// the order they were made; a queued change is never cancelled.
///
/// The computer role's connection, sound, microphone and camera drivers are optional parts: with
/// each present its feed runs while a flow is open and the steps that need it act through it. This
/// program's display role gives none of them. The computer role's accessibility and
/// screen-recording controls and the link-local broadcast are not part of this program.
///
/// Threads: every member is called on `executor` (a strand, the onboarding's main actor); made with
/// `make`. Its watches and feeds hold it weakly and end with it. Log lines: category onboarding.
class OnboardingCoordinator final : public std::enable_shared_from_this<OnboardingCoordinator> {
public:
    struct Parts {
        std::shared_ptr<ApplicationStateController> applicationState;
        SettingsController& settings;
        /// None: advertising is nobody's to allow and the waiting step learns nothing.
        std::shared_ptr<OnboardingWaitingDriver> waiting;
        std::shared_ptr<PermissionService> permissions;
        std::shared_ptr<LinkInspector> linkInspector;
        /// None (`NoCablePortPolling`): the cable ports are never polled more often.
        std::shared_ptr<CablePortPolling> cablePorts;
        std::shared_ptr<SystemEventSource> systemEvents;
        std::shared_ptr<SystemInformationProvider> systemInformation;
        SystemSettingsOpener& systemSettings;
        std::shared_ptr<ClockService> clock;
        ProductAnalytics& analytics;
        bool hasVirtualDisplayInterface = false;
        std::function<asio::awaitable<void>()> relaunchApplication;
        std::shared_ptr<LogSink> log;
        /// A new stream of Local Network evidence each time it is called.
        std::function<AsyncQueue<LocalNetworkEvidence>()> localNetworkEvidence;
        /// None: no Display account can be set up.
        std::shared_ptr<OnboardingDisplayAccountDriver> displayAccount;
        OnboardingEnvironment environment = OnboardingEnvironment::ordinary;
        OnboardingControlAndFilesParts controlAndFilesParts;
        /// The computer role's drivers; none: their feeds do not run and their intents do nothing.
        std::shared_ptr<OnboardingConnectionDriver> connection;
        std::shared_ptr<OnboardingSoundDriver> sound;
        std::shared_ptr<OnboardingMicrophoneDriver> microphone;
        std::shared_ptr<CameraControl> camera;
    };

    /// The desktop-control watch's and the screen-recording grant watch's intervals.
    static constexpr TimeSpan desktopControlPollInterval = TimeSpan::seconds(1);
    static constexpr TimeSpan screenRecordingProbeInterval = TimeSpan::seconds(2);

    static std::shared_ptr<OnboardingCoordinator> make(asio::any_io_executor executor, Parts parts);
    ~OnboardingCoordinator();

    StateBroadcast<OnboardingSnapshot> snapshots;
    StateBroadcast<std::optional<OnboardingFlow>> dueFlow{std::nullopt};
    StateBroadcast<std::int64_t> raiseRequests{0};
    /// True while the open first run keeps the display from being advertised (until its cable
    /// step lets it be found, or again once a start at power-on withdrew the advertisement).
    StateBroadcast<bool> holdsAdvertising{false};

    /// Resumes and, unless the stored role finished onboarding, opens the first run.
    asio::awaitable<void> start();
    /// Opens the flow the machine holds.
    asio::awaitable<void> activate();
    /// Closes the open flow; the stored resume step stays.
    void deactivate();
    /// The program quits: the fact feeds and the watches are cancelled, and have ended when this
    /// returns, so none is left suspended on an executor whose threads stop. Nothing is published
    /// and the stored state is not touched; queued changes of it run to their end.
    asio::awaitable<void> stop();
    /// Builds and publishes the snapshot, unless a transition is being applied.
    void publish();
    asio::awaitable<void> handle(OnboardingTransition transition);
    /// The computer role's entry into adding a display; brings an open flow forward instead.
    asio::awaitable<void> startAddingDisplay();

    // Intents, reached through the onboarding facade.
    void chooseRole(Role role);
    void chooseDisplayStart(DisplayStartChoice choice);
    void chooseConnection(ConnectionChoice choice);
    asio::awaitable<void> goToNextStep();
    asio::awaitable<void> goToPreviousStep();
    asio::awaitable<void> requestScreenRecording();
    asio::awaitable<void> openSystemSettings(SystemSettingsPane pane);
    asio::awaitable<void> requestDesktopControlPermission();
    asio::awaitable<void> setSharesFiles(bool on);
    asio::awaitable<void> relaunchApp();
    asio::awaitable<void> moveToInstalledPlace();
    asio::awaitable<void> useNetworkInstead();
    asio::awaitable<void> setUpDisplayLater();
    asio::awaitable<void> useForRemoteControl();
    asio::awaitable<void> finishForAddingDevice();
    void windowClosed();
    /// The computer role's search for displays starts afresh (and is timed afresh).
    asio::awaitable<void> searchAgain();
    /// Connects to a display listed on the connect step.
    asio::awaitable<void> chooseDisplay(InstallationID display);
    /// Stores the quality chosen for the display under test on its link.
    asio::awaitable<void> chooseQuality(QualityLevel level);
    asio::awaitable<void> testConnectionAgain();
    // The sound step's choices and its primary action, and the camera step's action.
    asio::awaitable<void> chooseSound(bool on);
    asio::awaitable<void> chooseMicrophone(bool on);
    asio::awaitable<void> continueFromSound(PrivilegedPrompt prompt);
    asio::awaitable<void> turnOnCamera();
    asio::awaitable<void> startSettingUpDisplayAccount();
    asio::awaitable<void> useWhenOpenedInstead();
    /// Lets the current role use the local network: for the display, advertising is allowed.
    asio::awaitable<void> allowLocalNetworkPrompt();
    /// Stores the wanted open-at-login value, applies it and shows the outcome; in any step.
    asio::awaitable<void> setOpensAtLogin(bool on);

    // The fact handlers; each applies one change and publishes.
    asio::awaitable<void> screenRecordingChanged(ScreenRecordingPermission permission);
    asio::awaitable<void> waitingChanged(OnboardingWaitingProgress progress);
    asio::awaitable<void> cableChanged(LinkFacts facts);
    asio::awaitable<void> connectionChanged(OnboardingConnectionProgress progress);
    asio::awaitable<void> soundChanged(SoundOverview overview);
    asio::awaitable<void> microphoneChanged(MicrophoneOverview overview);
    /// Applies a camera overview to the onboarding's display; every overview is published.
    asio::awaitable<void> cameraChanged(CameraOverview overview);

    const OnboardingMachine& machine() const noexcept { return machine_; }
    const OnboardingFacts& facts() const noexcept { return facts_; }
    const OnboardingContext& context() const noexcept { return context_; }
    bool isActive() const noexcept { return isActive_; }
    ProductAnalytics& analytics() const noexcept { return parts_.analytics; }
    /// Resolves once every change queued so far has reached the application state.
    asio::awaitable<void> persisted();

private:
    OnboardingCoordinator(asio::any_io_executor executor, Parts parts);
    /// The snapshot of the stored state's machine, before anything was observed.
    static OnboardingSnapshot startingSnapshot(const Parts& parts);

    using Change = std::function<asio::awaitable<void>(ApplicationStateController&)>;

    /// Counts one transition being applied for as long as it lives, so no half-applied step is
    /// published.
    class TransitionInFlight {
    public:
        explicit TransitionInFlight(int& count) : count_(count) { ++count_; }
        ~TransitionInFlight() { --count_; }
        TransitionInFlight(const TransitionInFlight&) = delete;
        TransitionInFlight& operator=(const TransitionInFlight&) = delete;

    private:
        int& count_;
    };

    asio::awaitable<void> enter(OnboardingStep step, bool movingForward);
    asio::awaitable<void> leave(OnboardingStep step);
    void persist(Change change);
    void storeResumeStep(OnboardingStep step);
    /// Leaving the sound step: records what was chosen for the sound and the microphone.
    void recordSoundChoices();
    asio::awaitable<void> roleConfirmed(Role role, OnboardingStep resumingAt);
    asio::awaitable<void> displayStartConfirmed(OnboardingStep resumingAt);
    void watchAppActivation(std::function<asio::awaitable<void>(OnboardingCoordinator&)> action);
    void startFeeds();
    /// The machine's own move after the facts changed from `old`. A computer's picture that takes
    /// the cable step on by the network is logged and recorded as that choice of link.
    std::optional<OnboardingTransition> advanceAutomatically(const OnboardingFacts& old);
    /// The common tail of a fact change: the machine may move on, then the snapshot is published.
    asio::awaitable<void> factsChanged(const OnboardingFacts& old);
    /// Applies a step-changing move the machine made, then publishes.
    asio::awaitable<void> apply(std::optional<OnboardingTransition> transition);

    // The desktop-control and file-sharing step.
    asio::awaitable<void> controlAndFilesShown(bool reading);
    asio::awaitable<void> readControlAndFiles();
    asio::awaitable<void> readDesktopControl();
    asio::awaitable<void> recordControlAndFilesFinished(OnboardingStep leaving);
    void watchForScreenRecordingGrant();
    asio::awaitable<bool> probeForScreenRecordingGrant();
    bool isAwaitingGrantOnThisStep() const;
    /// The permissions step's read after the program became active again: it may offer a relaunch.
    asio::awaitable<void> screenRecordingReadAfterActivation();

    /// The display of the connection progress; none while it has none.
    std::optional<InstallationID> onboardingDisplay() const;
    /// The connect step's first showing of a non-empty list of displays.
    void reportChoiceShown(const std::vector<OnboardingDisplayChoice>& choices);
    /// Switches the display's sound (on when `turnsSoundOn`) and microphone as the sound step's
    /// choices ask; true when all went well.
    asio::awaitable<bool> applySoundChoices(InstallationID display, PrivilegedPrompt prompt, bool turnsSoundOn);

    bool isIdle() const noexcept { return isActive_ && transitionsInFlight_ == 0; }
    /// The role the first run completes: the committed one, else the one the lists are made for.
    Role completedRole() const noexcept { return machine_.listRole(); }

    const asio::any_io_executor executor_;
    Parts parts_;
    OnboardingMachine machine_;
    OnboardingFacts facts_;
    OnboardingContext context_;
    bool isActive_ = false;
    int transitionsInFlight_ = 0;
    std::vector<Task<void>> feeds_;
    Task<void> activationWatch_;
    Task<void> grantWatch_;
    Task<void> trustWatch_;
    TaskHandle<void> persistence_;
    bool hasReportedLocalNetworkDenial_ = false;
    // The computer role's search for displays: when it started, whether its outcome was reported,
    // and when the list of displays was first shown.
    std::optional<MonotonicInstant> searchStartedAt_;
    bool hasReportedSearch_ = false;
    std::optional<MonotonicInstant> choiceShownAt_;
    bool hasRequestedScreenRecording_ = false;
    bool isAwaitingScreenRecordingGrant_ = false;
    int screenRecordingProbeCount_ = 0;
    LogOnChangeFilter<ScreenRecordingPermission> grantProbeOutcomes_;
    LogOnChangeFilter<CableStateCategory> cableCategories_;
};

} // namespace ov::app
