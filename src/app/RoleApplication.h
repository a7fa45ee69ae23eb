#pragma once

#include "app/ApplicationStateController.h"
#include "app/SessionGoodbyes.h"
#include "app/SharedFacades.h"
#include "app/StageRegistryBoard.h"
#include "application/registry/DisplaySessionRegistry.h"
#include "application/services/DiagnosticsCollector.h"
#include "application/services/StatisticsReporter.h"
#include "application/settings/SettingsController.h"
#include "application/stage/StageBoard.h"
#include "core/logging/LogVerbosity.h"
#include "core/session/SessionEndCause.h"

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
    /// The links' link-local readings and repair; none: no link-local monitor.
    std::shared_ptr<LinkLocalAddressService> linkLocalAddresses;
    /// The interfaces and addresses the link-local monitor follows; none: the display's link ports.
    std::shared_ptr<LinkInspector> linkLocalInterfaces;
    /// The display's file sharing; none: the settings show no file sharing.
    std::shared_ptr<DisplayFileSharing> files;
};

/// The ports of the display role: how it is reached and how its sessions are made.
struct DisplayPorts {
    std::shared_ptr<ConnectionListener> listener;
    std::shared_ptr<PeerAdvertiser> advertiser;
    std::shared_ptr<LinkInspector> linkInspector;
    /// Whether this machine runs on mains power; none: never known, so no waiting hold is taken.
    std::shared_ptr<PowerSourceMonitor> powerSource;
    std::optional<ConnectionIdentityVault> identity;
    /// Makes the session of a computer; given the stage board every session reports to.
    std::function<RoutedSessionMaker(std::shared_ptr<StageBoard>)> sessions;
    DisplayFeatureOffers offers;
    /// The stage board the sessions report to and the stage interface follows; a new one when absent.
    std::shared_ptr<StageBoard> board;
    /// The default sound output, followed for every session; none: the display has no sound server.
    std::shared_ptr<SoundOutputMonitor> soundOutput;
    /// The display's playback volume, told of this machine's output and followed for every session.
    std::shared_ptr<DisplaySoundVolume> soundVolume;
    /// What every session shares, handed to the registry too: the block-video offer, the power
    /// activities, the hubs it starts, their analytics and the camera's facts. Each may be absent.
    std::optional<RegistryBlockVideo> bc7;
    std::shared_ptr<DisplayPowerActivities> activities;
    DeviceAnalytics analytics;
    std::shared_ptr<DisplayMicrophoneHub> microphoneHub;
    std::shared_ptr<DisplayCameraHub> cameraHub;
    std::optional<RegistryCameraFacts> camera;
    std::shared_ptr<ComputerWake> computerWake;
    /// Where wake calls arrive and the screens are put to sleep; none: no wake call is heard.
    std::shared_ptr<WakeReception> sleepControl;
    /// The built-in panel's brightness, followed for every session; none: not adjustable.
    std::shared_ptr<PanelBrightnessControl> brightness;
    /// This machine's keyboard-and-mouse channels, told of the screen lock; none: not offered.
    std::shared_ptr<KeyboardMouseChannels> keyboardMouse;
    /// Gives the memory of ended sessions back to the system; none: the allocator keeps it.
    std::shared_ptr<HeapReturn> heap;
    /// Whether files are shared now and later; none: the display has no file sharing.
    std::function<AsyncQueue<bool>()> filesSharing;
};

/// The display role for the life of the process: the stage board, the session registry and the
/// application state, started in their fixed order and stopped in order before the process ends.
///
/// The statistics reporter starts with the role, once the registry runs: every few seconds it
/// closes the sessions' statistics windows, logs their lines and publishes the overlay readouts. It
/// stops when the role prepares to quit.
///
/// The settings controller is made with the role: at start it brings the login item in line with
/// the stored "general.opensAtLogin" and the log's level with "advanced.logVerbosity" (followed
/// from then on), and the settings it changes reach the stage board and the registry.
///
/// Promises: `start` runs once; advertising is allowed once the registry has started, since this
/// program has no onboarding flow to wait for. `prepareToQuit` ends every wake call, says goodbye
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

    /// The goodbye a session-end cause gives the computers.
    static wire::WireGoodbyeReason goodbyeReason(SessionEndCause cause);

    RoleApplication(asio::any_io_executor executor, ApplicationServices services, std::shared_ptr<StageBoard> board);
    /// Destroy only once the executor runs none of the role's work any more (the reporter's loop
    /// refers to it).
    ~RoleApplication();

private:
    asio::awaitable<void> applyOpenAtLogin();
    void followLogVerbosity();
    void buildFacades(const DisplayPorts& ports);
    /// Starts the facades and logs what they show. Not a coroutine.
    asio::awaitable<void> startFacades();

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
    Task<void> verbosityFollower_;
    bool isStarted_ = false;
};

} // namespace ov::app
