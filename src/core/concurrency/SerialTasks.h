#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/concurrency/Task.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace ov {

/// Runs asynchronous jobs one after another in submission order: each job starts only after the
/// previous one has completed. Jobs run on the executor given at construction (give a strand when
/// several threads run its context). Usable from any thread.
///
/// Promises: `cancelLast()` cancels only the most recently submitted job; a cancelled job that still
/// waits for its predecessor keeps waiting and then runs with its cancellation already signalled
/// (`co_await asio::this_coro::cancellation_state` shows it). Dropping a `SerialTasks` leaves
/// submitted jobs running. A job is a callable returning `asio::awaitable<R>`; it should not throw,
/// and if it does the exception reaches whoever awaits its result.
class SerialTasks {
public:
    explicit SerialTasks(asio::any_io_executor executor)
        : executor_(std::move(executor)), tail_(std::shared_ptr<detail::TaskCore>()) {}

    SerialTasks(const SerialTasks&) = delete;
    SerialTasks& operator=(const SerialTasks&) = delete;

    /// Submits `operation` and returns at once with the job's handle.
    template <class F>
    auto enqueue(F operation) {
        using R = typename std::invoke_result_t<F&>::value_type;
        return tail_.withLock([&](std::shared_ptr<detail::TaskCore>& tail) {
            auto job = spawnTask(executor_, [previous = tail, operation = std::move(operation)]() mutable -> asio::awaitable<R> {
                // Cancellation must not cut the wait for the predecessor, nor skip the operation.
                co_await asio::this_coro::throw_if_cancelled(false);
                co_await asio::post(asio::use_awaitable);  // never run the job inside enqueue
                if (previous) {
                    co_await previous->finished(asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable));
                    previous.reset();  // a long queue must not keep every finished job alive
                }
                const auto state = co_await asio::this_coro::cancellation_state;
                if (state.cancelled() == asio::cancellation_type::none) {
                    co_await asio::this_coro::throw_if_cancelled(true);
                }
                co_return co_await operation();
            }).release();
            // The job's own handle is the tail: waiting for it is waiting for the job, and cancelling
            // it cancels the job.
            tail = job.core();
            return job;
        });
    }

    /// Submits `operation` and waits for its result. Cancelling the caller abandons its wait (it sees
    /// `operation_aborted`); the job itself runs on.
    template <class F>
    auto run(F operation) -> asio::awaitable<typename std::invoke_result_t<F&>::value_type> {
        auto job = enqueue(std::move(operation));
        co_return co_await job.result();
    }

    /// Requests cancellation of the most recently submitted job; earlier jobs are not affected.
    void cancelLast() {
        tail_.withLock([](const std::shared_ptr<detail::TaskCore>& tail) {
            if (tail) {
                tail->cancel();
            }
        });
    }

private:
    asio::any_io_executor executor_;
    LockedValue<std::shared_ptr<detail::TaskCore>> tail_;
};

} // namespace ov
