#pragma once

#include "app/ConnectEnvironment.h"
#include "app/RoleApplication.h"
#include "core/display/PixelSize.h"
#include "core/concurrency/IoRuntime.h"
#include "core/concurrency/SerialTasks.h"
#include "core/concurrency/Task.h"
#include "core/debug/ExperimentSwitches.h"
#include "core/session/SessionEndCause.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {
class SystemLogSink;
class UptimeClock;
namespace rendering {
class QtMainScheduler;
class VideoStageSurfaceProvider;
} // namespace rendering
} // namespace ov

namespace ov::app {

class LiveAboutFacade;
class LiveAppCoordinatorFacade;
class StageHostWindow;
class StageSurfaces;

/// Builds the display: the one place that names the platform's adapters. It makes the clock, the
/// I/O runtime, the stage window and its surfaces, the stores, the identity, the listener and the
/// advertiser, hands them to the display role as ports, starts the role and, when asked, quits it
/// in order.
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
    };

    ConnectCompositionRoot(ConnectEnvironment environment, std::shared_ptr<SystemLogSink> log, Options options);
    ~ConnectCompositionRoot();
    ConnectCompositionRoot(const ConnectCompositionRoot&) = delete;
    ConnectCompositionRoot& operator=(const ConnectCompositionRoot&) = delete;

    /// Builds the services and the display role and starts it; logs the outcome.
    void launch();
    /// Quits without asking: every computer is told goodbye with the cause's reason, then the
    /// program logs "quitting", flushes the log and exits with 0. Later calls do nothing.
    void quit(SessionEndCause cause);

    /// The developer switches: always `none` here.
    const ExperimentSwitches& switches() const noexcept { return switches_; }
    StageHostWindow& stage() noexcept { return *stage_; }
    /// The role's facades, once the role runs (main thread).
    LiveAboutFacade* about() const noexcept { return about_.get(); }
    LiveAppCoordinatorFacade* coordinator() const noexcept { return coordinator_.get(); }
    bool isQuitting() const noexcept { return isQuitting_; }

private:
    asio::awaitable<void> buildAndStart();
    asio::awaitable<void> stop(SessionEndCause cause, std::function<asio::awaitable<void>()> end);
    /// On the main thread once the role runs: the facades and the stage's waiting line.
    void roleStarted();
    void finish(int code);

    ConnectEnvironment environment_;
    std::shared_ptr<SystemLogSink> log_;
    Options options_;
    const ExperimentSwitches& switches_ = ExperimentSwitches::none;
    std::shared_ptr<UptimeClock> clock_;
    std::unique_ptr<rendering::QtMainScheduler> main_;
    std::unique_ptr<StageHostWindow> stage_;
    std::shared_ptr<StageSurfaces> surfaces_;
    std::optional<PixelSize> mainScreen_;
    IoRuntime runtime_;
    SerialTasks control_;
    std::vector<Task<void>> controlTasks_;
    std::unique_ptr<RoleApplication> role_;
    std::unique_ptr<LiveAboutFacade> about_;
    std::unique_ptr<LiveAppCoordinatorFacade> coordinator_;
    Task<void> stageFollower_;
    /// The main-thread side of the stage follower; cleared when the root goes.
    std::shared_ptr<ConnectCompositionRoot*> self_;
    bool isQuitting_ = false;
    bool hasFinished_ = false;
};

} // namespace ov::app
