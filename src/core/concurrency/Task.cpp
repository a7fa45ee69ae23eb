/*
 * Tracks whether a task has finished and who waits for that. A listed waiter is taken off under
 * the mutex by the task's end, by its own cancellation or by its context's removal. It is
 * completed or destroyed only after the mutex is released, since that may lead back into this
 * object.
 */
#include "core/concurrency/Task.h"

#include <asio/error.hpp>
#include <asio/post.hpp>

namespace ov::detail {

void TaskCore::cancel() {
    if (isFinished()) {
        return;
    }
    // The signal belongs to the coroutine's executor: emitting it from here could race with the
    // coroutine installing its next cancellation handler.
    asio::post(executor_, [self = shared_from_this()] {
        // Checked again because the task may finish between the post and this handler.
        if (!self->isFinished()) {
            self->signal_.emit(asio::cancellation_type::terminal);
        }
    });
}

bool TaskCore::isFinished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

void TaskCore::markFinished() {
    std::vector<Waiting> waiters;
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        // Taken in the same locked step that sets the flag: a waiter arriving later sees
        // `finished_` and completes at once, so none is left in the list.
        waiters.swap(waiters_);
    }
    for (auto& waiting : waiters) {
        waiting.waiter(std::error_code());
    }
}

void TaskCore::addWaiter(std::uint64_t id, const asio::execution_context* context, Waiter waiter) {
    std::unique_lock lock(mutex_);
    if (finished_) {
        lock.unlock();
        waiter(std::error_code());
        return;
    }
    waiters_.push_back(Waiting{id, context, std::move(waiter)});
}

void TaskCore::cancelWait(std::uint64_t id) {
    Waiter cancelled;
    {
        const std::lock_guard lock(mutex_);
        for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
            if (it->id == id) {
                cancelled = std::move(it->waiter);
                waiters_.erase(it);
                break;
            }
        }
    }
    cancelled(asio::error::operation_aborted);
}

void TaskCore::dropWaits(const asio::execution_context& context) {
    // Destroyed unrun once the lock is released: a waiter's frame may own this task.
    std::vector<Waiting> dropped;
    // Declared after `dropped`, so the lock is destroyed first.
    const std::lock_guard lock(mutex_);
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (it->context == &context) {
            dropped.push_back(std::move(*it));
            it = waiters_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace ov::detail

namespace ov::detail {

// Matches the header's `extern template`; without it, code that spawns a `void` task would not
// link.
template TaskHandle<void> spawnMade<void>(const asio::any_io_executor&, AwaitableMaker<void>);

} // namespace ov::detail
