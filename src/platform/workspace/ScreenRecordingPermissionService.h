#pragma once

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogSink.h"
#include "ports/power/PowerService.h"
#include "ports/system/PermissionPorts.h"
#include "ports/system/SystemPorts.h"

#include <functional>
#include <memory>
#include <optional>

namespace ov {

/// Reads the screen-recording permission, decides what to report and publishes each change once. A
/// permission that was granted and reads as not granted while the screens sleep, the session is
/// away from the console or the main display is asleep is not taken for a withdrawal.
class PermissionTracker {
public:
    /// The system's side, as closures so that the logic runs without it.
    struct SystemAccess {
        std::function<bool()> isGranted;
        std::function<void()> request;
        std::function<bool()> isMainDisplayAsleep;

        /// This machine: on X11 every client of the display may read the screen, so no grant is
        /// needed and the permission reads as granted; elsewhere (a Wayland session) the desktop's
        /// portal asks at each capture, so it reads as not granted. Asking does nothing.
        static SystemAccess live();
    };

    struct State {
        bool wasGrantedBefore = false;
        std::optional<ScreenRecordingPermission> lastReported;
        bool screensAsleep = false;
        bool sessionAway = false;
    };

    /// `log` outlives the tracker.
    PermissionTracker(SystemAccess access, LogSink& log) : access_(std::move(access)), log_(log) {}

    /// Reads, decides, records, publishes a change and logs it; the decided value.
    ScreenRecordingPermission refresh();
    /// A console fact from the session's events: screens slept or woke, the session left or
    /// returned to the console. Other events change nothing.
    void consoleChanged(PowerEvent event);
    State state() const { return state_.current(); }

    const SystemAccess& access() const noexcept { return access_; }
    Broadcast<ScreenRecordingPermission>& broadcast() noexcept { return broadcast_; }

private:
    SystemAccess access_;
    LogSink& log_;
    Broadcast<ScreenRecordingPermission> broadcast_{BroadcastReplay::latest(), StreamBuffering::unbounded()};
    LockedValue<State> state_{State{}};
};

/// The screen-recording permission behind the permission port: read on request, when the program
/// becomes active, when the console changes (logind's events through the power service), and every
/// two seconds while it is not reported as granted. The local network needs no permission here.
///
/// Threads: its tasks run on the executor it is given; callable from any thread. Release cancels the
/// tasks and ends every stream; the clock and the log must outlive it and its tasks.
class ScreenRecordingPermissionService final : public PermissionService {
public:
    static constexpr TimeSpan pollInterval = TimeSpan::seconds(2);

    struct Inputs {
        asio::any_io_executor executor;
        ClockService& clock;
        /// The console's events; none: screens and session count as awake and present.
        std::shared_ptr<PowerService> power;
        /// Activation of the program; none: only polling and reads refresh.
        std::shared_ptr<SystemEventSource> systemEvents;
        PermissionTracker::SystemAccess access = PermissionTracker::SystemAccess::live();
    };

    ScreenRecordingPermissionService(Inputs inputs, LogSink& log);
    ~ScreenRecordingPermissionService() override;

    asio::awaitable<ScreenRecordingPermission> screenRecording() override;
    AsyncQueue<ScreenRecordingPermission> screenRecordingUpdates() override;
    asio::awaitable<void> requestScreenRecording() override;
    asio::awaitable<LocalNetworkAccess> localNetworkAccess() override;

    PermissionTracker& tracker() noexcept { return *tracker_; }

private:
    /// The tasks hold it weakly and keep it only through one refresh.
    std::shared_ptr<PermissionTracker> tracker_;
    LogSink& log_;
    std::vector<Task<void>> tasks_;
};

} // namespace ov
