#pragma once

#include "core/concurrency/detail/KeptWaits.h"
#include "core/concurrency/detail/PendingCompletion.h"

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

namespace detail {

/// What every task shares whatever its result type: the cancellation signal, the finished flag and
/// the coroutines waiting for it to finish.
class TaskCore : public std::enable_shared_from_this<TaskCore>, public WaitKeeper {
public:
    explicit TaskCore(asio::any_io_executor executor) : executor_(std::move(executor)) {}
    ~TaskCore() override = default;
    TaskCore(const TaskCore&) = delete;
    TaskCore& operator=(const TaskCore&) = delete;

    /// Signals cancellation to the coroutine on its own executor; does nothing once it finished.
    void cancel();
    bool isFinished() const;

    /// Completes with no error when the task has finished (at once if it has), or with
    /// `operation_aborted` when the waiter is cancelled first. Signature `void(std::error_code)`.
    template <class Token>
    auto finished(Token&& token) {
        return asio::async_initiate<Token, void(std::error_code)>(
            [](auto handler, std::shared_ptr<TaskCore> self) { self->startWait(std::move(handler)); }, token,
            shared_from_this());
    }

    asio::cancellation_slot cancellationSlot() { return signal_.slot(); }

protected:
    void markFinished();

private:
    using Waiter = PendingCompletion<std::error_code>;

    template <class Handler>
    void startWait(Handler handler) {
        std::uint64_t id = 0;
        {
            const std::lock_guard lock(mutex_);
            id = ++lastWaiterID_;
        }
        whenCancelled(handler, [weak = weak_from_this(), id] {
            if (auto self = weak.lock()) {
                self->cancelWait(id);
            }
        });
        const auto* context = keptFor(handler, *this);
        addWaiter(id, context, Waiter(std::move(handler)));
    }
    void addWaiter(std::uint64_t id, const asio::execution_context* context, Waiter waiter);
    void cancelWait(std::uint64_t id);
    void dropWaits(const asio::execution_context& context) override;

    struct Waiting {
        std::uint64_t id = 0;
        const asio::execution_context* context = nullptr;
        Waiter waiter;
    };

    const asio::any_io_executor executor_;
    asio::cancellation_signal signal_;  // touched only on executor_
    mutable std::mutex mutex_;
    bool finished_ = false;
    std::uint64_t lastWaiterID_ = 0;
    std::vector<Waiting> waiters_;
};

template <class R>
class TaskState final : public TaskCore {
public:
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    using TaskCore::TaskCore;

    void finish(std::exception_ptr error, Stored value) {
        error_ = std::move(error);
        value_ = std::move(value);
        markFinished();
    }
    /// The coroutine was destroyed unfinished (its context shut down): the task ends as cancelled.
    void abandon() { finish(std::make_exception_ptr(std::system_error(asio::error::operation_aborted)), {}); }

    // Read only after `finished` completed, which orders it after `finish`.
    R result() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
        if constexpr (!std::is_void_v<R>) {
            return value_;
        }
    }

private:
    std::exception_ptr error_;
    Stored value_{};
};

} // namespace detail

/// A non-owning handle on a started task: await its result, ask it to stop. Copyable; dropping it
/// leaves the task running.
template <class R>
class TaskHandle {
public:
    TaskHandle() = default;

    explicit operator bool() const noexcept { return static_cast<bool>(state_); }
    bool isFinished() const { return state_ && state_->isFinished(); }
    /// Asks the task to stop: its current wait ends with `operation_aborted`, and with asio's default
    /// its next `co_await` throws it. Safe from any thread; no effect once the task finished.
    void cancel() const {
        if (state_) {
            state_->cancel();
        }
    }

    /// The task's result (a copy), or its exception rethrown. Cancelling the awaiting coroutine
    /// abandons the wait only, never the task.
    asio::awaitable<R> result() const {
        co_await state_->finished(asio::use_awaitable);
        co_return state_->result();
    }

    /// Completes (`void(std::error_code)`) when the task has finished, successfully or not.
    template <class Token = asio::use_awaitable_t<>>
    auto finished(Token&& token = {}) const {
        return state_->finished(std::forward<Token>(token));
    }

    std::shared_ptr<detail::TaskCore> core() const { return state_; }

    explicit TaskHandle(std::shared_ptr<detail::TaskState<R>> state) : state_(std::move(state)) {}

private:

    std::shared_ptr<detail::TaskState<R>> state_;
};

/// A spawned `asio::awaitable` coroutine owned by whoever started it: destroying or reassigning the
/// `Task` cancels the coroutine (its owner stopping stops its work). `release()` gives up ownership.
/// Move-only.
template <class R>
class Task {
public:
    Task() = default;
    explicit Task(TaskHandle<R> handle) : handle_(std::move(handle)) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            handle_.cancel();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { handle_.cancel(); }

    explicit operator bool() const noexcept { return static_cast<bool>(handle_); }
    bool isFinished() const { return handle_.isFinished(); }
    void cancel() const { handle_.cancel(); }
    asio::awaitable<R> result() const { return handle_.result(); }
    const TaskHandle<R>& handle() const noexcept { return handle_; }
    /// Gives up ownership: the task runs on, and the returned handle can still wait for or cancel it.
    TaskHandle<R> release() noexcept { return std::exchange(handle_, {}); }

private:
    TaskHandle<R> handle_;
};

namespace detail {

/// A callable that makes the coroutine a task runs. Spawning through it leaves the result type as
/// the only trace of the caller's lambda, so asio's spawning machinery (an entry coroutine and
/// several handlers for each callable type) is instantiated once a result type instead of once a
/// call site; for `void` it is compiled once, in Task.cpp.
template <class R>
using AwaitableMaker = std::move_only_function<asio::awaitable<R>()>;

/// The completion of a task's coroutine. Destroyed without having been called, the coroutine was
/// destroyed unfinished, as its execution context shut down: the task then ends as cancelled, so
/// nobody waits for it and nothing signals it on a context that is gone.
template <class R>
class TaskCompletion {
public:
    explicit TaskCompletion(std::shared_ptr<TaskState<R>> state) : state_(std::move(state)) {}
    TaskCompletion(TaskCompletion&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    TaskCompletion& operator=(TaskCompletion&&) = delete;
    TaskCompletion(const TaskCompletion&) = delete;
    ~TaskCompletion() {
        if (state_) {
            state_->abandon();
        }
    }

    void operator()(std::exception_ptr error)
        requires std::is_void_v<R>
    {
        std::exchange(state_, nullptr)->finish(std::move(error), {});
    }
    template <class Value>
        requires(!std::is_void_v<R> && std::is_convertible_v<Value, R>)
    void operator()(std::exception_ptr error, Value value) {
        std::exchange(state_, nullptr)->finish(std::move(error), std::move(value));
    }

private:
    std::shared_ptr<TaskState<R>> state_;
};

template <class R>
TaskHandle<R> spawnMade(const asio::any_io_executor& executor, AwaitableMaker<R> make) {
    auto state = std::make_shared<TaskState<R>>(executor);
    TaskHandle<R> handle(state);
    asio::co_spawn(executor, std::move(make),
                   asio::bind_cancellation_slot(state->cancellationSlot(), TaskCompletion<R>(state)));
    return handle;
}

extern template TaskHandle<void> spawnMade<void>(const asio::any_io_executor&, AwaitableMaker<void>);

} // namespace detail

/// Starts `makeAwaitable()` (a callable returning `asio::awaitable<R>`) as a coroutine on `executor`
/// and returns the owning `Task<R>`. As with `asio::co_spawn`, the coroutine may run inline up to its
/// first suspension when started from inside `executor`. Cancellation is delivered on `executor`, so
/// give a strand (an actor's) or a context that one thread runs. `R` is `void` or default-constructible.
/// The callable is kept, with its captures, until the coroutine ends.
template <class F>
auto spawnTask(const asio::any_io_executor& executor, F&& makeAwaitable) {
    using Awaitable = std::invoke_result_t<std::decay_t<F>&>;
    using R = typename Awaitable::value_type;
    return Task<R>(detail::spawnMade<R>(executor, detail::AwaitableMaker<R>(std::forward<F>(makeAwaitable))));
}

} // namespace ov
