#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/ContextThreads.h"
#include "core/time/TimeSpan.h"

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ov::video {

/// Runs a blocking creation job (one that may hang inside a codec library) on a thread of its own
/// and lets the caller wait for it with a deadline that covers only the creation step: once the job
/// reports `created`, the caller waits for the rest however long it takes; if it does not report in
/// time the caller gets no answer and goes on, and the job's thread finishes (or hangs) alone. The
/// thread is the program's thread reaper's, which joins it once it has ended (the program's end
/// waits for it only up to its limit); if the caller's execution context goes first, the caller's
/// wait is dropped with it and the job's late answer goes nowhere.
namespace BoundedCreation {

template <class Answer>
asio::awaitable<std::optional<Answer>> run(ClockService& clock, asio::any_io_executor executor, TimeSpan deadline,
                                           std::function<Answer(std::function<void()> created)> job) {
    struct Shared {
        std::mutex mutex;
        std::function<void(std::optional<Answer>)> resume;
        std::atomic<bool> created{false};
        Task<void> timer;

        /// The context goes: the wait is dropped, and a later answer finds no one to resume.
        void abandon() {
            std::function<void(std::optional<Answer>)> dropped;
            Task<void> stopped;
            {
                const std::lock_guard lock(mutex);
                dropped = std::move(resume);
                resume = nullptr;
                stopped = std::move(timer);
            }
        }

        /// Posts under the lock (a post never blocks): a context that goes meanwhile waits in
        /// `abandon` until the post is made, and is never torn down beneath it.
        void answer(std::optional<Answer> value) {
            const std::lock_guard lock(mutex);
            const auto taken = std::exchange(resume, nullptr);
            if (taken) {
                taken(std::move(value));
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    // Not a coroutine itself: the awaitable is the initiation's, which runs when it is awaited.
    return asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<Answer>)>(
        [&clock, executor = std::move(executor), deadline, shared, job = std::move(job)](auto handler) mutable {
            // Once the job has started, its answer may resume the caller on another thread before
            // this returns, and with the caller's frame free this lambda: from here on only locals.
            ClockService& timers = clock;
            const asio::any_io_executor on = std::move(executor);
            const auto wait = deadline.nanoseconds() < 0 ? TimeSpan{} : deadline;
            const auto state = std::move(shared);
            auto work = std::move(job);
            auto held = std::make_shared<decltype(handler)>(std::move(handler));
            // The timer goes on the caller's executor, as the answer does: the job's thread, which
            // may outlive that executor, must never be the one that cancels it. The answer holds
            // the shared state until then (`answer` clears `resume`, which ends the cycle).
            state->resume = [held, state](std::optional<Answer> value) {
                asio::post(asio::get_associated_executor(*held), [held, state, value = std::move(value)]() mutable {
                    Task<void> timer;
                    {
                        const std::lock_guard lock(state->mutex);
                        timer = std::move(state->timer);
                    }
                    std::move (*held)(std::move(value));
                });
            };
            ContextThreads::startUnwaited(
                on, "codec creation",
                [state, work = std::move(work)] {
                    auto answer = work([state] { state->created = true; });
                    state->answer(std::move(answer));
                },
                [weak = std::weak_ptr<Shared>(state)] {
                    if (const auto shared = weak.lock()) {
                        shared->abandon();
                    }
                });
            auto timer = timers.task(on, wait, [weak = std::weak_ptr<Shared>(state)]() -> asio::awaitable<void> {
                if (const auto shared = weak.lock(); shared && !shared->created) {
                    shared->answer(std::nullopt);
                }
                co_return;
            });
            const std::lock_guard lock(state->mutex);
            if (state->resume) {
                state->timer = std::move(timer);
            } // else answered already: the timer goes here, on the executor, once the lock is released
        },
        asio::use_awaitable);
}

} // namespace BoundedCreation

} // namespace ov::video
