#pragma once

#include "app/StartupChecks.h"

#include <asio/awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace ov::app {

/// A start's wait for the copy of the program that holds the session's claim. The decision is
/// made on a thread of its own, so that the start's own thread stays free meanwhile: to say that
/// it waits, to show so, and to end the start at once when the session asks it to quit (SIGTERM,
/// SIGINT or SIGHUP, which every thread of the program keeps blocked and only `waitFor` or the
/// window's signal watch takes). Ending the wait stops the decision where it waits (`stopToken`)
/// and joins its thread.
class ClaimWait {
public:
    ClaimWait() = default;
    ~ClaimWait();
    ClaimWait(const ClaimWait&) = delete;
    ClaimWait& operator=(const ClaimWait&) = delete;

    /// Whatever the decision asks of the running copy ends early once this is stopped.
    std::stop_token stopToken() const { return stop_.get_token(); }

    /// Makes the decision that `decide` starts, on a thread and an executor of its own.
    void start(std::function<asio::awaitable<StartDecision>()> decide);

    /// What ended a wait: the decision, or the quit signal that came first; neither when the wait's
    /// time passed first.
    struct Ended {
        std::optional<StartDecision> decision;
        int signal = 0;
    };
    /// Waits up to `timeout` for the decision or a quit signal. Throws what the decision threw.
    Ended waitFor(std::chrono::milliseconds timeout);
    /// The decision once it is made, without waiting. Throws what the decision threw.
    std::optional<StartDecision> decision();

    /// Stops the decision and joins its thread.
    void stop();

private:
    std::stop_source stop_;
    std::mutex lock_;
    std::optional<StartDecision> decision_;
    std::exception_ptr failure_;
    std::thread deciding_;
};

} // namespace ov::app
