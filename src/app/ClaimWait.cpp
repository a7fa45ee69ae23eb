#include "app/ClaimWait.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <csignal>
#include <ctime>

namespace ov::app {

namespace {

sigset_t quitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

ClaimWait::~ClaimWait() {
    stop();
}

void ClaimWait::start(std::function<asio::awaitable<StartDecision>()> decide) {
    deciding_ = std::thread([this, decide = std::move(decide)] {
        asio::io_context context(1);
        // A stop ends the decision where it sleeps; an ask it is in ends through the token.
        const std::stop_callback ending(stop_.get_token(), [&context] { context.stop(); });
        asio::co_spawn(context, decide(), [this](std::exception_ptr error, StartDecision made) {
            const std::lock_guard guard(lock_);
            if (error) {
                failure_ = error;
            } else {
                decision_ = std::move(made);
            }
        });
        context.run();
    });
}

std::optional<StartDecision> ClaimWait::decision() {
    const std::lock_guard guard(lock_);
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return decision_;
}

ClaimWait::Ended ClaimWait::waitFor(std::chrono::milliseconds timeout) {
    const sigset_t set = quitSignals();
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Looked at every few hundredths of a second: the decision comes from a thread that may be
    // stuck in an ask, and the signals are taken here, where they are blocked.
    constexpr auto step = std::chrono::milliseconds(20);
    for (;;) {
        if (auto made = decision()) {
            return Ended{std::move(made), 0};
        }
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return {};
        }
        const auto slice = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::min<std::chrono::steady_clock::duration>(left, step));
        const timespec wait{0, static_cast<long>(slice.count())};
        if (const int number = ::sigtimedwait(&set, nullptr, &wait); number > 0) {
            return Ended{std::nullopt, number};
        }
    }
}

void ClaimWait::stop() {
    stop_.request_stop();
    if (deciding_.joinable()) {
        deciding_.join();
    }
}

} // namespace ov::app
