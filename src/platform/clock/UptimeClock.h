#pragma once

#include "core/concurrency/ClockService.h"

namespace ov {

/// The application's clock: CLOCK_MONOTONIC, which on Linux does not advance while the machine is
/// suspended and is never slewed backwards, and the system wall clock. Stateless; usable from any
/// thread. `sleep` waits on an Asio timer of the awaiting coroutine's executor, so it ends early
/// (with `operation_aborted`) when that coroutine is cancelled.
class UptimeClock final : public ClockService {
public:
    MonotonicInstant now() const override;
    WallClockDate wallTime() const override;
    asio::awaitable<void> sleep(MonotonicInstant until) override;

    /// The raw reading, for callers outside the clock seam (the log sink, probes).
    static MonotonicInstant readNow() noexcept;
};

} // namespace ov
