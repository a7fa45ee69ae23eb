/*
 * Moves an atomic reading by compare-and-exchange loops, so concurrent advances add up, and ends
 * or refuses sleeps without waiting.
 */
#include "core/concurrency/ManualClock.h"

#include <stdexcept>

namespace ov {

void ManualClock::advanceTo(MonotonicInstant instant) noexcept {
    std::uint64_t reading = now_.load();
    // A failed exchange reloads `reading`, so the loop also ends when another thread has already
    // moved the clock to `instant` or past it.
    while (instant.nanoseconds() > reading && !now_.compare_exchange_weak(reading, instant.nanoseconds())) {
    }
}

void ManualClock::advance(TimeSpan span) noexcept {
    std::uint64_t reading = now_.load();
    while (!now_.compare_exchange_weak(reading, (MonotonicInstant(reading) + span).nanoseconds())) {
    }
}

asio::awaitable<void> ManualClock::sleep(MonotonicInstant) {
    // In a coroutine body, so the throw comes when the sleep is awaited, not when it is called.
    if (sleeps_ == Sleeps::refused) {
        throw std::logic_error("this manual clock does not sleep");
    }
    co_return;
}

} // namespace ov
