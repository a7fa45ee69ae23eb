#pragma once

#include "app/AppAnalytics.h"
#include "app/ConnectEnvironment.h"
#include "application/stage/StageSnapshot.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/MainQueue.h"
#include "core/link/LinkLocalTracker.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <optional>

namespace ov {
class DesktopControlApprovals;
class DesktopControlHub;
class FolderOpener;
class WatchedDesktopControlApprovalStore;
class LiveStageFacade;
class LogSink;
class StageBoard;
class SystemEventMonitor;
class SystemSettingsOpener;
class URLOpener;
class UptimeClock;
class UserNotificationService;
} // namespace ov

namespace ov::app {
class HostSystemInformation;
class RegistryComputerWake;
class QtSystemEventRelay;
} // namespace ov::app

namespace ov::app::assembly {

/// What the stage needs before any window is made: the analytics, the system's openers and events,
/// computer wake, desktop control and the stage facade over the board.
struct StageInputs {
    const ConnectEnvironment& environment;
    std::optional<AnalyticsPackageConfiguration> analytics;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<UptimeClock> clock;
    /// The I/O runtime (its threads need not run yet).
    asio::any_io_executor pool;
    MainQueue& main;
    /// The strand of the interface's followers.
    asio::any_io_executor interfaceStrand;
    std::shared_ptr<StageBoard> board;
    /// The statistics overlay's readouts, which the stage facade shows.
    AsyncQueue<OverlayReadouts> readouts;
    /// The link-local verdicts, which the waiting screen's notice follows.
    AsyncQueue<LinkLocalVerdict> linkLocal;
};

/// The stage's services, in the order they are made; the facade is made last and goes first.
struct StageParts {
    /// Shared with the analytics, which read it while they send on the I/O runtime, and with the
    /// role's services (the onboarding may outlive the role).
    std::shared_ptr<HostSystemInformation> analyticsSystem;
    std::unique_ptr<AppAnalytics> analytics;
    std::unique_ptr<SystemSettingsOpener> systemSettings;
    /// The program's and the screens' events, fed from Qt by the relay (made and released on the
    /// main thread, before the monitor goes). The role's services share it.
    std::shared_ptr<SystemEventMonitor> systemEvents;
    std::unique_ptr<QtSystemEventRelay> systemEventRelay;
    /// Each held by the tasks that open through it on the I/O runtime (the About page's web site,
    /// the Advanced tab's log folder).
    std::shared_ptr<URLOpener> webOpener;
    std::shared_ptr<FolderOpener> folderOpener;
    /// The desktop's notifications; held by each post until its answer came.
    std::shared_ptr<UserNotificationService> notifications;
    /// The stage's wake buttons, which reach the sessions once the role attaches its registry.
    std::unique_ptr<RegistryComputerWake> wake;
    /// Desktop control of this machine by approved computers; none without an X display with XTest.
    /// Shared with the sessions, which drive it on the I/O runtime.
    std::shared_ptr<DesktopControlHub> desktopControl;
    /// The computers allowed to control the desktop, with or without the hub.
    std::shared_ptr<DesktopControlApprovals> desktopControlApprovals;
    /// The store both of them write those approvals through, which says what it holds.
    std::shared_ptr<WatchedDesktopControlApprovalStore> desktopControlApprovalStore;
    std::unique_ptr<LiveStageFacade> facade;

    StageParts();
    StageParts(StageParts&&) noexcept;
    StageParts& operator=(StageParts&&) noexcept;
    ~StageParts();
};

/// Makes the stage's services on the main thread, before the runtime's threads run.
StageParts buildStage(StageInputs inputs);

} // namespace ov::app::assembly
