#pragma once

#include "core/time/TimeSpan.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace ov {

/// A one-shot timer of a media pipeline. Idle until scheduled; fires once per schedule; `cancel`
/// returns it to idle and it can be scheduled again. Both may be called from any thread. A firing
/// carries no identity: a handler already on its way when `cancel` runs may still run, so handlers
/// answer from their owner's state.
class PipelineTimer {
public:
    virtual ~PipelineTimer() = default;
    /// Arms the timer to fire once after `after` (a span of zero or less fires as soon as the queue
    /// allows); a later call replaces the pending deadline.
    virtual void schedule(TimeSpan after) = 0;
    virtual void cancel() = 0;
};

/// Makes a pipeline's timers. Each timer is its caller's alone; the handler runs on the given queue
/// each time the timer fires, never after the timer is released.
class PipelineTimerFactory {
public:
    virtual ~PipelineTimerFactory() = default;
    virtual std::unique_ptr<PipelineTimer> makeTimer(asio::any_io_executor on, std::function<void()> handler) = 0;
};

/// What a flow-state step wants done with one of its pipeline's timers.
struct TimerRequest {
    enum class Kind : std::uint8_t { schedule, unchanged, cancel };

    Kind kind = Kind::unchanged;
    /// Of `schedule`.
    TimeSpan after;

    static constexpr TimerRequest schedule(TimeSpan after) noexcept { return {Kind::schedule, after}; }
    static constexpr TimerRequest unchanged() noexcept { return {}; }
    static constexpr TimerRequest cancel() noexcept { return {Kind::cancel, TimeSpan::zero}; }

    /// Does nothing without a timer or for `unchanged`.
    void apply(PipelineTimer* timer) const {
        if (timer == nullptr) {
            return;
        }
        switch (kind) {
        case Kind::schedule: timer->schedule(after); break;
        case Kind::cancel: timer->cancel(); break;
        case Kind::unchanged: break;
        }
    }

    friend constexpr bool operator==(const TimerRequest& a, const TimerRequest& b) noexcept {
        return a.kind == b.kind && (a.kind != Kind::schedule || a.after == b.after);
    }
};

} // namespace ov
