#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace ov::ui {

/// Shows a control's busy state only when it lasts: `show(true)` runs once the busy flag has
/// stayed set for 250 ms, `show(false)` at once when it clears. Setting the same flag again
/// changes nothing (the wait is not restarted); clearing it while waiting cancels the wait.
/// Main thread only; the wait holds the delay weakly, so a delay that goes first shows nothing.
class ConnectBusyDelay {
public:
    /// Runs `fire` after `wait` unless the returned cancel runs first.
    using Schedule = std::function<std::function<void()>(std::chrono::milliseconds wait, std::function<void()> fire)>;

    static constexpr std::chrono::milliseconds delay{250};

    /// Without a schedule, `standardSchedule()` at the time of making.
    explicit ConnectBusyDelay(std::function<void(bool)> show, Schedule schedule = {});
    ~ConnectBusyDelay();
    ConnectBusyDelay(const ConnectBusyDelay&) = delete;
    ConnectBusyDelay& operator=(const ConnectBusyDelay&) = delete;

    void set(bool busy);
    bool isBusy() const noexcept { return isBusy_; }

    /// The event loop's single-shot timers.
    static Schedule qtSchedule();
    /// The schedule new delays use when none is given (tests replace it; main thread only).
    static Schedule& standardSchedule();

private:
    void cancelPending();

    std::function<void(bool)> show_;
    Schedule schedule_;
    std::function<void()> cancel_;
    bool isBusy_ = false;
    std::shared_ptr<ConnectBusyDelay*> self_;
};

} // namespace ov::ui
