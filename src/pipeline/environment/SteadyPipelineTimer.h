#pragma once

#include "pipeline/environment/PipelineTimer.h"

#include <asio/steady_timer.hpp>

#include <memory>
#include <mutex>

namespace ov {

/// The live pipeline timer: an Asio steady timer (CLOCK_MONOTONIC, the clock the uptime clock
/// reads) whose firings run the handler on the pipeline's queue. Scheduling again replaces the
/// pending deadline; cancelling returns it to idle. Releasing it cancels the wait, and a firing
/// that arrives after the release does nothing. Waiting allocates nothing in steady state beyond
/// Asio's recycled handler memory.
class SteadyPipelineTimer final : public PipelineTimer {
public:
    /// A hint for timer facilities that coalesce wake-ups; Asio's steady timer has none and ignores it.
    static constexpr TimeSpan leeway = TimeSpan::microseconds(std::int64_t{250});

    SteadyPipelineTimer(asio::any_io_executor queue, std::function<void()> handler);
    SteadyPipelineTimer(const SteadyPipelineTimer&) = delete;
    SteadyPipelineTimer& operator=(const SteadyPipelineTimer&) = delete;
    ~SteadyPipelineTimer() override;

    void schedule(TimeSpan after) override;
    void cancel() override;

private:
    struct Firing;

    std::mutex mutex_;
    asio::steady_timer timer_;
    std::shared_ptr<Firing> firing_; // waits hold it weakly
};

/// Makes `SteadyPipelineTimer`s.
class SteadyPipelineTimerFactory final : public PipelineTimerFactory {
public:
    std::unique_ptr<PipelineTimer> makeTimer(asio::any_io_executor on, std::function<void()> handler) override {
        return std::make_unique<SteadyPipelineTimer>(std::move(on), std::move(handler));
    }
};

} // namespace ov
