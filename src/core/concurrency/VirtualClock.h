#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/detail/KeptWaits.h"
#include "core/concurrency/detail/PendingCompletion.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace ov {

/// A clock for tests that moves only when the test advances it. It works with a `StepExecutor`:
/// `advance` wakes the sleepers in deadline order (equal deadlines in the order they began to
/// sleep), sets `now()` to each deadline as it wakes it and runs the ready work before going on, so
/// a sleeper that starts another sleep inside the advanced span wakes again within the same call,
/// at its own deadline.
class VirtualClock final : public ClockService {
public:
    /// `startDate` is the wall-clock date at `start`; the wall clock moves with the virtual one.
    explicit VirtualClock(StepExecutor& step, MonotonicInstant start = MonotonicInstant(0),
                          WallClockDate startDate = WallClockDate(0.0));
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;
    ~VirtualClock() override;

    MonotonicInstant now() const override;
    WallClockDate wallTime() const override;
    asio::awaitable<void> sleep(MonotonicInstant until) override;

    /// Moves time forward by `span` (never backward), waking sleepers on the way.
    void advance(TimeSpan span);
    void advanceTo(MonotonicInstant instant);
    std::size_t sleeperCount() const;

private:
    using Key = std::pair<MonotonicInstant, std::uint64_t>;
    using Wake = detail::PendingCompletion<std::error_code>;
    struct Sleeper {
        const asio::execution_context* context = nullptr;
        Wake wake;
    };
    /// Kept like the context's own waits: a sleeper whose context goes is dropped with it.
    struct Sleepers final : std::enable_shared_from_this<Sleepers>, detail::WaitKeeper {
        void dropWaits(const asio::execution_context& context) override;

        std::mutex mutex;
        MonotonicInstant now;
        std::uint64_t lastID = 0;
        std::map<Key, Sleeper> waiting;
    };

    StepExecutor& step_;
    MonotonicInstant start_;
    WallClockDate startDate_;
    std::shared_ptr<Sleepers> sleepers_;  // cancellation handlers hold it weakly
};

} // namespace ov
