#pragma once

#include "core/concurrency/Task.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>
#include <type_traits>
#include <utility>

namespace ov {

namespace detail {
template <class T>
inline constexpr bool isAwaitable = false;
template <class T, class Executor>
inline constexpr bool isAwaitable<asio::awaitable<T, Executor>> = true;

/// Runs `make()` on `strand` for a caller that awaits its result. Like spawning a task, it takes the
/// caller's lambda behind a type-erased callable, so asio's machinery is instantiated once a result
/// type (for `void`, once in Task.cpp) rather than once a call site.
template <class R>
asio::awaitable<R> awaitOnStrand(const asio::strand<asio::any_io_executor>& strand, AwaitableMaker<R> make) {
    return asio::co_spawn(strand, std::move(make), asio::use_awaitable);
}

/// A plain function run as the coroutine `awaitOnStrand` expects.
template <class R>
struct CallAsAwaitable {
    std::move_only_function<R()> body;
    asio::awaitable<R> operator()() {
        if constexpr (std::is_void_v<R>) {
            body();
            co_return;
        } else {
            co_return body();
        }
    }
};

extern template asio::awaitable<void> awaitOnStrand<void>(const asio::strand<asio::any_io_executor>&,
                                                          AwaitableMaker<void>);
} // namespace detail

/// Base of a service whose state is touched only on its own strand. Every public operation hops
/// onto the strand: `post` for fire-and-forget operations, `onStrand` for ones the caller awaits,
/// `spawn` for the actor's own long-running tasks. Operations therefore run one at a time, in the
/// order they were posted, whatever thread called them.
///
/// Lifetime: work on the strand refers to the actor, so the owner stops the actor (cancels its tasks
/// and lets them finish) before destroying it, or the work holds the actor through a shared pointer.
class Actor {
public:
    using Strand = asio::strand<asio::any_io_executor>;

    explicit Actor(const asio::any_io_executor& executor) : strand_(asio::make_strand(executor)) {}
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    const Strand& strand() const noexcept { return strand_; }
    /// Whether the calling code runs on this actor's strand; state access asserts it.
    bool isOnStrand() const noexcept { return strand_.running_in_this_thread(); }

protected:
    ~Actor() = default;

    /// Runs `body()` on the strand; the caller awaits its result (or exception) on its own executor.
    /// `body` returns a value or an `asio::awaitable`. Cancelling the caller cancels the body's waits.
    template <class F>
    auto onStrand(F body) {
        using Direct = std::invoke_result_t<F&>;
        if constexpr (detail::isAwaitable<Direct>) {
            using R = typename Direct::value_type;
            return detail::awaitOnStrand<R>(strand_, detail::AwaitableMaker<R>(std::move(body)));
        } else {
            return detail::awaitOnStrand<Direct>(
                strand_, detail::AwaitableMaker<Direct>(detail::CallAsAwaitable<Direct>{std::move(body)}));
        }
    }

    /// Runs `body()` on the strand later; returns at once.
    template <class F>
    void post(F body) {
        asio::post(strand_, std::move(body));
    }

    /// Starts one of the actor's own tasks on its strand; the actor keeps the `Task` and so owns it.
    template <class F>
    auto spawn(F makeAwaitable) {
        return spawnTask(strand_, std::move(makeAwaitable));
    }

private:
    Strand strand_;
};

} // namespace ov
