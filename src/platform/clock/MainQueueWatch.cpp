#include "platform/clock/MainQueueWatch.h"

#include <chrono>

#include <pthread.h>

namespace ov {

MainQueueWatch::MainQueueWatch(MainQueue& mainQueue, const ClockService& clock, bool runTicker,
                               std::function<void()> beforeSleeping)
    : mainQueue_(mainQueue), clock_(clock), runsTicker_(runTicker), beforeSleeping_(std::move(beforeSleeping)) {}

MainQueueWatch::~MainQueueWatch() {
    if (ticker_.joinable()) {
        ticker_.request_stop();
        wake_.notify_all();
        ticker_.join();
    }
}

void MainQueueWatch::setWatching(bool watching) {
    if (watching && runsTicker_) {
        std::call_once(tickerStarted_,
                       [this] { ticker_ = std::jthread([this](std::stop_token stop) { this->runTicker(stop); }); });
    }
    {
        std::lock_guard lock(state_->mutex);
        if (state_->isWatching == watching) {
            return;
        }
        state_->isWatching = watching;
        state_->tally = LongIntervalTally{};
    }
    wake_.notify_all();
}

LongIntervalSummary MainQueueWatch::closeWindow() {
    std::lock_guard lock(state_->mutex);
    return state_->tally.closeWindow();
}

void MainQueueWatch::tick() {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->isWatching || state_->isProbing) {
            return; // dormant, or a probe is still in flight
        }
        state_->isProbing = true;
    }
    const MonotonicInstant postedAt = clock_.now();
    mainQueue_.post([state = state_, &clock = clock_, postedAt] {
        const TimeSpan lateness = clock.now() - postedAt;
        std::lock_guard lock(state->mutex);
        state->isProbing = false;
        if (state->isWatching) {
            state->tally.record(lateness);
        }
    });
}

void MainQueueWatch::runTicker(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "ov-queue-watch");
    std::unique_lock lock(state_->mutex);
    while (!stop.stop_requested()) {
        if (!state_->isWatching) {
            // Dormant: wait until watching starts or the watch is destroyed, looking and sleeping
            // under the lock that `setWatching` changes it under.
            wake_.wait(lock, stop, [this] {
                if (state_->isWatching) {
                    return true;
                }
                if (beforeSleeping_) {
                    beforeSleeping_();
                }
                return false;
            });
            continue;
        }
        wake_.wait_for(lock, stop, std::chrono::nanoseconds(interval.nanoseconds()), [] { return false; });
        if (!stop.stop_requested()) {
            lock.unlock();
            tick();
            lock.lock();
        }
    }
}

} // namespace ov
