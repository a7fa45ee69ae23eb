#pragma once

#include "analytics/AnalyticsPackageConfiguration.h"
#include "app/ConnectEnvironment.h"
#include "app/RoleApplication.h"
#include "app/assembly/InterfaceAssembly.h"
#include "app/assembly/MainThreadTarget.h"
#include "app/assembly/StageAssembly.h"
#include "app/host/SessionEndReasons.h"
#include "application/services/PublishedSnapshot.h"
#include "application/services/StateBroadcast.h"
#include "application/stage/StageSnapshot.h"
#include "core/display/PixelSize.h"
#include "core/updates/PanelBrightness.h"
#include "core/concurrency/IoRuntime.h"
#include "core/concurrency/SerialTasks.h"
#include "core/concurrency/Task.h"
#include "core/debug/ExperimentSwitches.h"
#include "core/link/LinkLocalTracker.h"
#include "core/session/SessionEndCause.h"
#include "platform/commands/InstanceSocket.h"
#include "presentation/quit/QuitGate.h"
#include "presentation/quit/QuitOriginMonitor.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QMessageBox;

namespace ov {
class DisplayFileSharing;
class InterfaceListWatching;
class OnboardingFacade;
class StageBoard;
class SystemLogSink;
class UptimeClock;
namespace rendering {
class QtMainScheduler;
} // namespace rendering
namespace ui {
class AppMainMenu;
class ConnectMoveOffer;
class DisplayCoordinator;
class DisplayShell;
} // namespace ui
} // namespace ov

namespace ov::app {

class LiveAboutFacade;
class LiveAppCoordinatorFacade;

/// Builds the display: the one place that names the platform's adapters. It makes the clock, the
/// I/O runtime, the stage (its board and facade, the display shell with its windows, the video
/// surfaces placed through the shell, the main menu and the display coordinator), the stores, the
/// identity, the listener and the advertiser, hands them to the display role as ports, starts the
/// role and, when asked, quits it in order. Each subsystem is made by its builder in app/assembly
/// (stage, interface, updates, services, link, media), which returns its parts whole to the next;
/// this class keeps the order, the quit and what outlives what.
///
/// Quitting: a quit asked for by the user (the menu's Quit) is confirmed through the display
/// coordinator, which asks only while a computer's picture is shown; a quit without asking (SIGTERM,
/// SIGINT) answers an open question with "quit", or else starts the same quit without asking. Both
/// end in `quit`: goodbye to every computer, "quitting" in the log, exit 0.
///
/// Start order: the clock, the main-thread scheduler and the I/O runtime (its threads not yet
/// running), the control and interface strands, the stage board; then, on the main thread, the
/// interface (analytics, openers, computer wake, desktop control, stage facade, shell, surfaces,
/// keyboard and mouse, menu, display coordinator); then the runtime's threads. `launch` shows the
/// stage and builds the role on the control strand: the stores, identity, listener and advertiser,
/// the display role with its registry, then the app-coordinator facade.
///
/// Stop order (the destructor, on the main thread, after `quit` has ended the role): the followers
/// and control tasks are cancelled; the interface goes before the facades it follows (coordinator,
/// menu, shell with its stage, keyboard and mouse, surfaces), then the facades and desktop control;
/// the interface strand is drained; the runtime stops and its threads are joined; only then are the
/// remaining members released, the role among them, in the reverse of their declaration, so
/// nothing they own runs on a thread that still works. `main` returns after this.
///
/// Threads: made, launched and quit on the main (Qt) thread. The start and the quit run one after
/// another on the I/O runtime, so a quit asked for while the role is still being built waits for
/// it and then ends it. `exit` is called on the main thread exactly once: 0 after a quit, non-zero
/// when the role could not be built.
class ConnectCompositionRoot {
public:
    struct Options {
        /// Draw pictures into memory instead of on screen (Qt's offscreen platform).
        bool headless = false;
        /// Ends the application with the code (normally `QCoreApplication::exit`).
        std::function<void(int)> exit;
        /// The build's analytics configuration (beside the manifest); none records nothing.
        std::optional<AnalyticsPackageConfiguration> analytics;
        /// The notices of the components the build links (beside the manifest); the About page
        /// lists them.
        std::vector<Acknowledgement> acknowledgements;
        /// Open the settings window once the role runs ("--settings", the desktop entry's Settings
        /// action; with a copy running, the start asked that one instead and built no root).
        bool showsSettings = false;
        /// The port the settings fix was taken by another program at the start ("--settings" then
        /// runs instead of refusing): the settings open on Advanced, where the person can choose
        /// another port, and closing them while the port is still taken quits the program.
        bool startsWithPortTaken = false;
    };

    ConnectCompositionRoot(ConnectEnvironment environment, std::shared_ptr<SystemLogSink> log, Options options);
    ~ConnectCompositionRoot();
    ConnectCompositionRoot(const ConnectCompositionRoot&) = delete;
    ConnectCompositionRoot& operator=(const ConnectCompositionRoot&) = delete;

    /// Builds the services and the display role and starts it; logs the outcome.
    void launch();
    /// The program is asked to end (the menu's Quit, or a quit sent from the event loop): asks the
    /// user when the quit's origin and the stage call for it, then quits with the origin's cause.
    /// Does nothing while a quit is being confirmed or run.
    void terminate();
    /// Quits without asking from now on: answers an open quit question with "quit", or else sends
    /// a quit on the next turn of the event loop.
    void quitWithoutAsking();
    /// Quits at once: every computer is told goodbye with the cause's reason, then the program
    /// logs "quitting", flushes the log and exits with 0. Later calls do nothing.
    void quit(SessionEndCause cause);

    /// The process is being ended without a quit (a library called `exit` on the main thread,
    /// whose event loop no longer turns): starts the quit unless one runs, waits up to `limit` for
    /// the role to have said its goodbyes, then logs "quitting" and flushes the log. Does nothing
    /// once the program has finished.
    void quitBeforeUnaskedExit(std::chrono::milliseconds limit);

    /// Starts the program again: the role's `relaunch` service, once the role runs (SIGUSR1).
    void relaunch();

    /// The system announced a power-off: an open quit question is answered with "quit" and every
    /// other open question ends; for a minute, a quit counts as the system's. The program then
    /// quits without asking, so every computer is told goodbye before the machine goes down.
    /// systemd-logind's restart, shutdown and the end of this login session come this way; what
    /// logind said of them makes the quit's origin a restart, a shutdown or a log-out.
    void powerOffNoticed();
    /// The screens went to sleep (true) or woke: the stage's surfaces follow.
    void panelSleepChanged(bool asleep);
    /// The desktop ends the session (its session manager's save request at log-out): the quit that
    /// follows, without asking, is a log-out unless logind announced a restart or shutdown.
    void desktopEndsSession();

    /// The developer switches: always `none` here.
    const ExperimentSwitches& switches() const noexcept { return switches_; }
    ui::DisplayShell& shell() noexcept { return *interface_.shell; }
    ui::DisplayCoordinator& interface() noexcept { return *interface_.coordinator; }
    ui::AppMainMenu& menu() noexcept { return *interface_.menu; }
    /// The stage board the sessions report to.
    StageBoard& board() noexcept { return *board_; }
    /// The role's facades, once the role runs (main thread).
    LiveAboutFacade* about() const noexcept { return interface_.about.get(); }
    LiveAppCoordinatorFacade* coordinator() const noexcept { return coordinator_.get(); }
    bool isQuitting() const noexcept { return isQuitting_; }

private:
    asio::awaitable<void> buildAndStart();
    /// The role's services, link and media, each from the one before, then the role itself,
    /// started.
    asio::awaitable<void> buildRole();
    asio::awaitable<void> stop(SessionEndCause cause, std::function<asio::awaitable<void>()> end);
    /// On the main thread once the role runs: the app-coordinator facade, followed by the interface.
    void roleStarted();
    /// The person closed the settings window.
    void settingsClosed();
    /// What a later copy asked through the instance socket (on the main thread).
    void answerLaterCopy(InstanceSocket::Request request);
    void finish(int code);

    ConnectEnvironment environment_;
    std::shared_ptr<SystemLogSink> log_;
    Options options_;
    const ExperimentSwitches& switches_ = ExperimentSwitches::none;
    std::shared_ptr<UptimeClock> clock_;
    std::unique_ptr<rendering::QtMainScheduler> main_;
    std::optional<PixelSize> mainScreen_;
    IoRuntime runtime_;
    SerialTasks control_;
    std::vector<Task<void>> controlTasks_;
    /// One strand for the interface's tasks and the facades' followers: a task's cancellation is
    /// delivered in turn with it, and the strand can be drained before the runtime stops.
    asio::any_io_executor interfaceStrand_;
    // The stage: made before the role, which reports to the same board.
    std::shared_ptr<StageBoard> board_;
    /// What the builders' callbacks call on this root: nothing once the destructor has begun.
    assembly::MainThreadTarget<ConnectCompositionRoot> target_{*this};
    /// The statistics overlay's readouts for the stage facade, made before the role: once the role
    /// runs, its statistics reporter's readouts are relayed here.
    StateBroadcast<OverlayReadouts> readouts_{OverlayReadouts{}};
    /// The link-local verdicts for the stage facade's notice, made before the role as the readouts
    /// are: once the role runs, its link-local monitor's verdicts are relayed here.
    StateBroadcast<LinkLocalVerdict> linkLocal_{LinkLocalVerdict::ok()};
    assembly::StageParts stage_;
    /// The kernel's interface list, which the advertiser follows; outlives the role.
    std::unique_ptr<InterfaceListWatching> interfaceList_;
    std::shared_ptr<DisplayFileSharing> fileSharing_;
    /// The quit reasons the origin monitor reads: logind's and the desktop's word on the session's end.
    SessionEndReasons quitReasons_;
    presentation::QuitOriginMonitor quitOrigins_;
    presentation::QuitGate gate_;
    /// The program's own updates (made on the main thread; the role's unattended updates and the
    /// About screen share it). Declared after the main queue, which its engine reports to.
    std::shared_ptr<UpdateService> updates_;
    assembly::InterfaceParts interface_;
    /// The onboarding's facade while its coordinator runs; the onboarding window follows it.
    std::shared_ptr<OnboardingFacade> onboardingFacade_;
    asio::any_io_executor onboardingExecutor_;
    std::unique_ptr<RoleApplication> role_;
    std::unique_ptr<LiveAppCoordinatorFacade> coordinator_;
    Task<void> powerFollower_;
    Task<void> readoutsFollower_;
    Task<void> linkLocalFollower_;
    Task<void> windowlessOnboarding_;
    /// Borrows the role's General facade: the role, declared before it, goes after it.
    std::unique_ptr<ui::ConnectMoveOffer> moveOffer_;
    Task<void> moveOfferTask_;
    bool isQuitting_ = false;
    /// `isQuitting_` as the copies' socket reads it on the I/O runtime.
    std::shared_ptr<std::atomic<bool>> quitting_ = std::make_shared<std::atomic<bool>>(false);
    bool hasFinished_ = false;
    /// Set on the I/O runtime once the role has quit, for a quit that waits on the main thread.
    std::mutex roleStoppedMutex_;
    std::condition_variable roleStoppedChanged_;
    bool roleStopped_ = false;
    /// The per-user socket through which a later copy asks this one to come forward; it goes after
    /// the runtime's threads have ended.
    std::unique_ptr<InstanceSocket> instanceSocket_;
    /// Why the program quits, shown when its settings closed with the port they fix still taken.
    std::unique_ptr<QMessageBox> quitNotice_;
};

} // namespace ov::app
