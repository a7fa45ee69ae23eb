#pragma once

#include "core/concurrency/ClockService.h"

#include <atomic>
#include <cstdint>

namespace ov {

/// A clock for tests and benchmarks that reads what the test sets and never moves by itself, with
/// no executor of its own. Its sleeps end at once (code that sleeps but whose waits a test does not
/// follow) or, when the test says so, are refused with `std::logic_error` (code that must never
/// sleep on it). Safe to read and set from several threads, and cheap to read. `VirtualClock`,
/// beside it, is the clock for tests that follow waits: its sleepers wake in deadline order as the
/// test advances it.
class ManualClock final : public ClockService {
public:
    enum class Sleeps { endAtOnce, refused };

    explicit ManualClock(MonotonicInstant start = MonotonicInstant(1'000), Sleeps sleeps = Sleeps::endAtOnce) noexcept
        : now_(start.nanoseconds()), sleeps_(sleeps) {}
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    MonotonicInstant now() const override { return MonotonicInstant(now_.load()); }
    /// The wall clock stays at its reference date.
    WallClockDate wallTime() const override { return WallClockDate(0.0); }
    asio::awaitable<void> sleep(MonotonicInstant until) override;

    /// Sets the reading, earlier or later.
    void set(MonotonicInstant instant) noexcept { now_.store(instant.nanoseconds()); }
    /// Moves the reading to `instant` unless it reads later already: never backward.
    void advanceTo(MonotonicInstant instant) noexcept;
    /// Moves the reading by `span` (saturating as instants do).
    void advance(TimeSpan span) noexcept;

private:
    std::atomic<std::uint64_t> now_;
    Sleeps sleeps_;
};

} // namespace ov
