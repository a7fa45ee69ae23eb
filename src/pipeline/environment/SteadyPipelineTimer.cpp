/*
 * Runs a handler on the given executor when an Asio deadline passes. Each wait holds the handler
 * weakly, and the mutex keeps schedule, cancel and release from touching the timer at once.
 */
#include "pipeline/environment/SteadyPipelineTimer.h"

#include <algorithm>
#include <chrono>

namespace ov {

struct SteadyPipelineTimer::Firing {
    std::function<void()> handler;
};

SteadyPipelineTimer::SteadyPipelineTimer(asio::any_io_executor queue, std::function<void()> handler)
    : timer_(std::move(queue)), firing_(std::make_shared<Firing>(Firing{std::move(handler)})) {}

SteadyPipelineTimer::~SteadyPipelineTimer() {
    const std::lock_guard lock(mutex_);
    firing_.reset();
    timer_.cancel();
}

void SteadyPipelineTimer::schedule(TimeSpan after) {
    const std::lock_guard lock(mutex_);
    // Setting the expiry also cancels the pending wait, which then ends with an error.
    timer_.expires_after(std::chrono::nanoseconds(std::max<std::int64_t>(after.nanoseconds(), 0)));
    timer_.async_wait([weak = std::weak_ptr<Firing>(firing_)](const std::error_code& error) {
        if (error) {
            return; // replaced, cancelled or released
        }
        // Keeps the handler alive while it runs; the mutex is not held, so it may schedule again.
        if (const auto firing = weak.lock()) {
            firing->handler();
        }
    });
}

void SteadyPipelineTimer::cancel() {
    const std::lock_guard lock(mutex_);
    timer_.cancel();
}

} // namespace ov
