#pragma once

#include "app/ApplicationStateController.h"
#include "app/SessionGoodbyes.h"
#include "app/SharedFacades.h"
#include "app/StageRegistryBoard.h"
#include "app/UnattendedUpdates.h"
#include "app/onboarding/LiveOnboardingFacade.h"
#include "app/onboarding/OnboardingCoordinator.h"
#include "application/registry/DisplaySessionRegistry.h"
#include "application/services/DiagnosticsCollector.h"
#include "application/services/StatisticsReporter.h"
#include "application/settings/SettingsController.h"
#include "application/stage/StageBoard.h"
#include "core/logging/LogVerbosity.h"
#include "core/session/SessionEndCause.h"
#include "ports/account/DisplayAccountPorts.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace ov::app {

/// The services the role is built from, made by the composition root.
struct ApplicationServices {
    std::shared_ptr<ClockService> clock;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<PeerRecordStore> peers;
    /// Writes what `peers` holds back for the end of its second, awaited as the program quits;
    /// none: `peers` holds nothing back.
    std::function<asio::awaitable<void>()> writeHeldPeerRecords;
    std::shared_ptr<PowerService> power;
    std::shared_ptr<SystemInformationProvider> systemInformation;
    std::shared_ptr<ApplicationStateController> applicationState;
    BuildVersions build;
    /// Has this program start again a second after it ended and, when that could be arranged,
    /// quits it through the ordinary quit; otherwise does nothing.
    std::function<asio::awaitable<void>()> relaunch;
    /// Open at login; none: the settings report it unsupported.
    std::shared_ptr<LoginItemService> loginItems;
    /// The analytics front the settings tell of their changes; none: the role keeps no settings
    /// controller (tests of the sessions alone).
    ProductAnalytics* analytics = nullptr;
    /// Sets the log's level; the role keeps it equal to "advanced.logVerbosity" through its
    /// settings. None: the level is left as it is.
    std::function<void(LogVerbosity)> setLogVerbosity;

    // What the settings facades need beside the settings; without the opener, the events or the
    // permissions the role builds no facades (tests of the sessions alone).
    /// Must outlive the role.
    SystemSettingsOpener* systemSettings = nullptr;
    std::shared_ptr<SystemEventSource> systemEvents;
    std::shared_ptr<PermissionService> permissions;
    /// The diagnostics archive; none: an export fails and says so.
    std::shared_ptr<DiagnosticsExporter> diagnosticsExporter;
    DiagnosticsCollector::RevealLogFiles revealLogFiles;
    /// Whether input may be posted on the desktop (desktop control); none: not shown.
    std::shared_ptr<InputPostingPermission> inputPosting;
    /// Desktop control; none without XTest.
    std::shared_ptr<DesktopControlHub> desktopControl;
    /// The computers allowed to control the desktop, which the Permissions tab lists and forgets and
    /// a reset of every setting empties, with or without `desktopControl`; none: no list.
    std::shared_ptr<DesktopControlApprovals> desktopControlApprovals;
    /// The links' link-local readings and repair; none: no link-local monitor.
    std::shared_ptr<LinkLocalAddressService> linkLocalAddresses;
    /// The interfaces and addresses the link-local monitor follows; none: the display's link ports.
    std::shared_ptr<LinkInspector> linkLocalInterfaces;
    /// Who runs the program: a link-local repair is offered only to an administrator of this
    /// machine. None: it is offered to anyone (the administrator prompt still decides).
    std::shared_ptr<DisplayAccountReader> displayAccountReader;
    /// Brings the program back inside the Display account after it ended; none: no relaunch. Only
    /// the Display account's own session, which this program does not assemble, asks it.
    std::shared_ptr<AgentRelaunch> agent;
    /// The display's file sharing; none: the settings show no file sharing.
    std::shared_ptr<DisplayFileSharing> files;
    /// The program's own updates; none: the display never updates by itself.
    std::shared_ptr<UpdateService> updates;
    /// Installs a copy run from elsewhere into its installed place; none: no move is offered.
    std::shared_ptr<ApplicationMover> applicationMover;
};

/// The ports of the display role: how it is reached and how its sessions are made.
struct DisplayPorts {
    /// How the display is reached: the listener and its advertisement, the link inspector, the
    /// power source (read from sysfs), the connection identity and the default sound output (the
    /// sound server's, where one answers; none without a sound server). The role gives it the
    /// settings and the system information of its services.
    DisplayReachabilityServices reachability;
    /// What the registry is given besides: the offers, the display's playback volume, what every
    /// session shares (the block-video offer, the power activities, the hubs it starts, their
    /// analytics and the camera's facts), computer wake, the keyboard-and-mouse channels, the heap
    /// return and whether files are shared; each may be absent. The role sets the clock, log,
    /// power service, remembered computers, the board, the build, the device kind, the session
    /// maker and the counted words, whatever they held.
    RegistryEnvironment registry;
    /// Makes the session of a computer; given the stage board every session reports to.
    std::function<RoutedSessionMaker(std::shared_ptr<StageBoard>)> sessions;
    /// The stage board the sessions report to and the stage interface follows; a new one when absent.
    std::shared_ptr<StageBoard> board;
    /// Reads the cable ports more often while the onboarding shows its cable step; none: never.
    std::shared_ptr<CablePortPolling> cablePorts;
    /// Whether the sound server has a microphone; none without a sound server.
    std::shared_ptr<MicrophonePresence> microphonePresence;
};

/// The display role for the life of the process: the stage board, the session registry and the
/// application state, started in their fixed order and stopped in order before the process ends.
///
/// The statistics reporter starts with the role, once the registry runs: every few seconds it
/// closes the sessions' statistics windows, logs their lines and publishes the overlay readouts. It
/// stops when the role prepares to quit.
///
/// The settings controller is made with the role: at start a returning user's "general.opensAtLogin"
/// comes to say what the login item does (no start changes the item), and the log's level follows
/// "advanced.logVerbosity" (from then on), and the settings it changes reach the stage board and the registry.
///
/// The onboarding is built with the settings facades: at start, a display whose onboarding was
/// completed starts its registry and is advertised at once; otherwise the first run opens and the
/// onboarding allows advertising when it reaches its cable step (the registry starts then, unless
/// the stored role was display already). A role built without the settings facades' services has no
/// onboarding: it records its onboarding as completed and advertises at once.
///
/// Promises: `start` runs once. `prepareToQuit` ends every wake call, says goodbye
/// to every computer with the cause's reason, stops the block-video offer, withdraws the
/// advertisement and stops listening; it returns within the registry's farewell limit and may be
/// called more than once. A computer whose goodbye was still being said when the limit ran out is
/// named in the log: it may never receive it.
class RoleApplication {
public:
    static std::unique_ptr<RoleApplication> display(asio::any_io_executor executor, ApplicationServices services,
                                                    DisplayPorts ports);

    asio::awaitable<void> start();
    asio::awaitable<void> prepareToQuit(SessionEndCause cause);

    StageBoard& board() noexcept { return *board_; }
    const std::shared_ptr<DisplaySessionRegistry>& registry() const noexcept { return registry_; }
    const ApplicationServices& services() const noexcept { return services_; }
    /// The statistics reporter, once `start` has run.
    StatisticsReporter* statistics() const noexcept { return statistics_.get(); }
    /// The one way the role's settings are read and changed; none without an analytics front.
    SettingsController* settings() const noexcept { return settings_.get(); }
    /// The settings facades, started with the role; none without a settings controller or the
    /// services they need.
    const SharedFacades* facades() const noexcept { return facades_.get(); }
    /// The onboarding and its facade, on the facades' executor; none without the facades.
    const std::shared_ptr<OnboardingCoordinator>& onboarding() const noexcept { return onboarding_; }
    const std::shared_ptr<LiveOnboardingFacade>& onboardingFacade() const noexcept { return onboardingFacade_; }

    /// The goodbye a session-end cause gives the computers.
    static wire::WireGoodbyeReason goodbyeReason(SessionEndCause cause);

    RoleApplication(asio::any_io_executor executor, ApplicationServices services, std::shared_ptr<StageBoard> board);
    /// Destroy only once the executor runs none of the role's work any more (the reporter's loop
    /// refers to it).
    ~RoleApplication();

private:
    asio::awaitable<void> followOpenAtLogin(bool isReturning);
    void followLogVerbosity();
    /// What the settings facades follow of the display's ports.
    struct FacadeSources {
        std::shared_ptr<LinkInspector> linkInspector;
        std::shared_ptr<DisplayCameraHub> cameraHub;
        std::shared_ptr<DisplayMicrophoneHub> microphoneHub;
        DeviceAnalytics analytics;
        std::shared_ptr<CablePortPolling> cablePorts;
        std::shared_ptr<MicrophonePresence> microphonePresence;
    };
    void buildFacades(const FacadeSources& sources);
    /// Starts the facades and logs what they show. Not a coroutine.
    asio::awaitable<void> startFacades();
    void buildOnboarding(const FacadeSources& sources);
    /// The unattended updates, when the services hold an update port.
    void buildUnattendedUpdates();
    /// Starts the onboarding on the facades' executor. Not a coroutine.
    asio::awaitable<void> startOnboarding();

    asio::any_io_executor executor_;
    ApplicationServices services_;
    std::shared_ptr<StageBoard> board_;
    std::shared_ptr<StageRegistryBoard> registryBoard_;
    std::shared_ptr<DisplaySessionRegistry> registry_;
    std::shared_ptr<ConnectionListener> listener_;
    /// Whose goodbyes are still being said; the registry's session maker holds it too.
    std::shared_ptr<SessionGoodbyes> goodbyes_ = std::make_shared<SessionGoodbyes>();
    std::unique_ptr<SessionDiagnosticsSource> statisticsSource_;
    /// The microphone's and the camera's lines, in that order, each when the display has the hub.
    std::vector<std::unique_ptr<SoundDiagnosticsSource>> deviceStatistics_;
    std::unique_ptr<StatisticsReporter> statistics_;
    std::unique_ptr<SettingsPropagationTarget> propagation_;
    std::unique_ptr<LoginItemService> noLoginItems_;
    std::unique_ptr<SettingsController> settings_;
    std::unique_ptr<DiagnosticsExporter> noExporter_;
    std::unique_ptr<DiagnosticsCollector> diagnostics_;
    std::unique_ptr<RunningSessionsOverviewSource> overview_;
    std::shared_ptr<AccessibilityTrust> accessibilityTrust_;
    std::unique_ptr<SharedFacades> facades_;
    std::shared_ptr<OnboardingCoordinator> onboarding_;
    /// Started last with the role and stopped first when it quits; on a strand of its own.
    std::shared_ptr<UnattendedUpdates> unattendedUpdates_;
    asio::any_io_executor unattendedStrand_;
    std::shared_ptr<LiveOnboardingFacade> onboardingFacade_;
    Task<void> verbosityFollower_;
    bool isStarted_ = false;
};

} // namespace ov::app
