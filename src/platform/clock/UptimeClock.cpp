/*
 * Reads the monotonic clock and the system wall clock, and suspends coroutines until a monotonic
 * deadline. `now` and `sleep` share one raw reading, so a deadline built from `now` is measured on
 * the scale it was made on. The wall clock plays no part in waiting.
 */
#include "platform/clock/UptimeClock.h"

#include <asio/error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <ctime>

namespace ov {

MonotonicInstant UptimeClock::readNow() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened before multiplying, so 2 s and 5 ns become 2,000,000,005.
    return MonotonicInstant(static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
                            static_cast<std::uint64_t>(now.tv_nsec));
}

MonotonicInstant UptimeClock::now() const { return readNow(); }

WallClockDate UptimeClock::wallTime() const {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return WallClockDate::fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count());
}

asio::awaitable<void> UptimeClock::sleep(MonotonicInstant until) {
    // Checked first, so a coroutine that is already cancelled throws even when its deadline has
    // passed and no timer would start.
    const auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) {
        throw asio::system_error(asio::error::operation_aborted);
    }
    const TimeSpan remaining = until - readNow();
    if (remaining <= TimeSpan::zero) {
        co_return;
    }
    // std::chrono::steady_clock is CLOCK_MONOTONIC here, the same clock as `now`. The deadline is
    // not compared with the clock again after waking.
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(std::chrono::nanoseconds(remaining.nanoseconds()));
    co_await timer.async_wait(asio::use_awaitable);
}

} // namespace ov
