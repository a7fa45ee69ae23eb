#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/MainQueue.h"
#include "core/statistics/ProcessResources.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ov {

/// Measures how late work posted to the main queue starts, while statistics are watched. Every
/// 10 ms a ticker thread posts one probe (never more than one in flight) carrying the instant it
/// was posted; when the probe runs on the main thread, its lateness goes into the window's tally.
/// Costs nothing while not watching: the ticker thread starts when watching first starts, and
/// sleeps whenever watching stops.
class MainQueueWatch {
public:
    static constexpr TimeSpan interval = TimeSpan::milliseconds(10);

    /// With `runTicker` false no thread is ever started and the test calls `tick()` itself.
    /// `beforeSleeping`, when given, runs on the ticker each time it has found the watch dormant,
    /// right before it sleeps (under the watch's lock): a test holds the ticker there while watching
    /// starts.
    MainQueueWatch(MainQueue& mainQueue, const ClockService& clock, bool runTicker = true,
                   std::function<void()> beforeSleeping = {});
    ~MainQueueWatch();
    MainQueueWatch(const MainQueueWatch&) = delete;
    MainQueueWatch& operator=(const MainQueueWatch&) = delete;

    void setWatching(bool watching);
    /// The window's summary; a new, empty window starts.
    LongIntervalSummary closeWindow();

    /// One timer fire: posts a probe unless one is still outstanding.
    void tick();

private:
    struct State {
        std::mutex mutex;
        LongIntervalTally tally;
        bool isProbing = false;
        bool isWatching = false;
    };
    void runTicker(std::stop_token stop);

    MainQueue& mainQueue_;
    const ClockService& clock_;
    // Probes hold the state, not the watch, so a probe that runs after the watch is gone is harmless.
    std::shared_ptr<State> state_ = std::make_shared<State>();
    // Waited on with the state's lock, under which `isWatching` changes: a change between the
    // ticker's look at it and its sleep cannot pass unseen.
    std::condition_variable_any wake_;
    const bool runsTicker_;
    std::function<void()> beforeSleeping_;
    std::once_flag tickerStarted_;
    std::jthread ticker_;
};

} // namespace ov
