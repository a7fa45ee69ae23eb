#pragma once

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "pipeline/environment/PipelineTimer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ov::testing {

/// Pipeline timers on a virtual clock, for tests. A scheduled timer's deadline is the clock's now
/// plus the span (a negative span counts as zero). `advance` moves the clock to each due deadline
/// in turn (equal deadlines in the order they were armed), posts that timer's handler to its queue
/// and runs the step executor, so a handler that schedules again within the span fires again
/// within the same call; then it moves the clock to the end of the span. Everything runs on the
/// test's thread.
class VirtualPipelineTimers final : public PipelineTimerFactory {
public:
    /// What a timer was last asked, as the test sees it.
    struct Record {
        std::size_t timer = 0; // in order of making, from 0
        TimerRequest request;
        friend bool operator==(const Record&, const Record&) = default;
    };

    VirtualPipelineTimers(VirtualClock& clock, StepExecutor& step);
    ~VirtualPipelineTimers() override;

    std::unique_ptr<PipelineTimer> makeTimer(asio::any_io_executor on, std::function<void()> handler) override;

    void advance(TimeSpan span);
    /// Fires every timer that is due now (a zero-span schedule) without moving the clock.
    void fireDue() { advance(TimeSpan::zero); }

    /// The pending deadline of the timer made `index`-th; none while it is idle or released.
    std::optional<MonotonicInstant> deadline(std::size_t index) const;
    std::size_t armedCount() const;
    std::size_t timerCount() const;
    /// Every schedule and cancel so far, in order; `clearHistory` forgets them.
    std::vector<Record> history() const;
    void clearHistory();

private:
    struct Shared;
    class Timer;

    VirtualClock& clock_;
    StepExecutor& step_;
    /// Its timers keep it: a pipeline that a pending step still holds releases them after this.
    std::shared_ptr<Shared> shared_;
};

} // namespace ov::testing
