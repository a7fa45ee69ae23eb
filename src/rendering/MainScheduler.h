#pragma once

#include "core/concurrency/MainQueue.h"
#include "core/time/TimeSpan.h"

#include <functional>
#include <memory>

namespace ov::rendering {

/// A one-shot timer on the main thread that brings its owner back; arming again replaces the
/// earlier deadline, and the same timer can be armed again after it fired or was cancelled.
class RefreshWake {
public:
    virtual ~RefreshWake() = default;
    /// Fires once after the span (at once for a span of 0 or less), replacing any earlier arming.
    virtual void arm(TimeSpan after) = 0;
    /// Does not fire until armed again.
    virtual void cancel() = 0;
};

/// The main thread as the video surfaces need it: ordered work items, delayed work items and
/// re-armable one-shot timers. The Qt event loop implements it for the window; tests use a manual
/// one driven by a test clock.
class MainScheduler : public MainQueue {
public:
    /// Runs `work` on the main thread once `after` has passed (never inline).
    virtual void postAfter(TimeSpan after, std::move_only_function<void()> work) = 0;
    /// A timer whose `fired` runs on the main thread; destroying the timer cancels it.
    virtual std::unique_ptr<RefreshWake> makeWake(std::function<void()> fired) = 0;
};

} // namespace ov::rendering
