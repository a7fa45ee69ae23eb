#pragma once

#include "core/concurrency/Task.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"
#include "core/time/WallClockDate.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>

namespace ov {

/// The seam through which logic reads the monotonic clock and waits. Nothing sleeps on a real clock
/// inside logic: services take a `ClockService&`, so tests drive time with `VirtualClock`.
class ClockService {
public:
    virtual ~ClockService() = default;

    /// The monotonic uptime clock: never goes backwards and does not advance while the machine
    /// sleeps.
    virtual MonotonicInstant now() const = 0;

    /// The wall-clock date, only for what is shown or stored (log lines, file names, records).
    virtual WallClockDate wallTime() const = 0;

    /// Completes once the clock reads `until` or later (promptly when it already does). Cancelling
    /// the awaiting coroutine ends the wait early with `operation_aborted`.
    virtual asio::awaitable<void> sleep(MonotonicInstant until) = 0;

    asio::awaitable<void> sleepFor(TimeSpan span) { return sleep(now() + span); }

    /// A cancellable one-shot timer: a task on `executor` that sleeps until `at` on this clock and
    /// then runs `work`. Cancelling (or dropping) the task before the instant means the work never
    /// runs; cancelling it while the work runs reaches the work as ordinary cancellation. The clock
    /// must outlive the task.
    Task<void> task(const asio::any_io_executor& executor, MonotonicInstant at,
                    std::function<asio::awaitable<void>()> work) {
        return spawnTask(executor, [this, at, work = std::move(work)]() -> asio::awaitable<void> {
            co_await sleep(at);
            co_await work();
        });
    }
    /// `task(at: now + span)`, with the saturating addition; a span of zero or below runs at once.
    Task<void> task(const asio::any_io_executor& executor, TimeSpan after,
                    std::function<asio::awaitable<void>()> work) {
        return task(executor, now() + after, std::move(work));
    }
};

} // namespace ov
