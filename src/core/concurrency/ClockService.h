#pragma once

#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <asio/awaitable.hpp>

namespace ov {

/// The seam through which logic reads the monotonic clock and waits. Nothing sleeps on a real clock
/// inside logic: services take a `ClockService&`, so tests drive time with `VirtualClock`.
class ClockService {
public:
    virtual ~ClockService() = default;

    virtual MonotonicInstant now() const = 0;

    /// Completes once the clock reads `until` or later (promptly when it already does). Cancelling
    /// the awaiting coroutine ends the wait early with `operation_aborted`.
    virtual asio::awaitable<void> sleep(MonotonicInstant until) = 0;

    asio::awaitable<void> sleepFor(TimeSpan span) { return sleep(now() + span); }
};

} // namespace ov
