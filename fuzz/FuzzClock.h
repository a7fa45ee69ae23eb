#pragma once
// A clock for the connection targets that moves only when the target moves it, so that a run is
// the same every time: the target advances it between receives, and waits end in deadline order as
// it passes them. At the end of a run the target lets time run out (`runOut`), so that every wait
// ends and nothing holds the context's work open.

#include "core/concurrency/ClockService.h"
#include "core/concurrency/detail/PendingCompletion.h"

#include <asio/async_result.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include <cstddef>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

namespace ov::fuzzing {

class SteppedClock final : public ClockService {
public:
    SteppedClock() = default;
    SteppedClock(const SteppedClock&) = delete;
    SteppedClock& operator=(const SteppedClock&) = delete;
    ~SteppedClock() override {
        for (auto& [deadline, wake] : std::exchange(waiting_, {})) {
            wake(asio::error::operation_aborted);
        }
    }

    MonotonicInstant now() const override { return now_; }
    WallClockDate wallTime() const override { return WallClockDate(1'000'000.0 + (now_ - start).seconds()); }
    // Waits are never cancelled by the code under test here, so a wait simply completes at its deadline.
    asio::awaitable<void> sleep(MonotonicInstant until) override {
        auto initiation = [this](auto handler, MonotonicInstant deadline) {
            detail::PendingCompletion<std::error_code> wake(std::move(handler));
            if (deadline <= now_) {
                wake(std::error_code());
                return;
            }
            waiting_.emplace(deadline, std::move(wake));
        };
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::error_code)>(
            initiation, asio::use_awaitable, until);
    }

    /// Moves time by `span`, ending the waits it passes (their code runs when the context next runs).
    void advance(TimeSpan span) {
        now_ = now_ + span;
        while (!waiting_.empty() && waiting_.begin()->first <= now_) {
            auto wake = std::move(waiting_.begin()->second);
            waiting_.erase(waiting_.begin());
            wake(std::error_code());
        }
    }

    std::size_t sleepers() const noexcept { return waiting_.size(); }

    /// Lets `step` pass at a time, running the context after each, until nobody waits (at most
    /// `rounds` steps); the waits left after that end as aborted.
    void runOut(asio::io_context& io, TimeSpan step, int rounds) {
        for (int round = 0; round < rounds; ++round) {
            io.restart();
            io.poll();
            if (waiting_.empty()) {
                return;
            }
            advance(step);
        }
        for (auto& [deadline, wake] : std::exchange(waiting_, {})) {
            wake(asio::error::operation_aborted);
        }
        io.restart();
        io.poll();
    }

    static constexpr MonotonicInstant start = MonotonicInstant(1'000'000'000);

private:
    MonotonicInstant now_ = start;
    std::multimap<MonotonicInstant, detail::PendingCompletion<std::error_code>> waiting_;
};

} // namespace ov::fuzzing
