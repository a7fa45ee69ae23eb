#pragma once

#include "core/concurrency/Task.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

namespace ov {

namespace detail {
template <class T>
inline constexpr bool isAwaitable = false;
template <class T, class Executor>
inline constexpr bool isAwaitable<asio::awaitable<T, Executor>> = true;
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
            return asio::co_spawn(strand_, std::move(body), asio::use_awaitable);
        } else {
            return asio::co_spawn(
                strand_, [body = std::move(body)]() mutable -> asio::awaitable<Direct> { co_return body(); },
                asio::use_awaitable);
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
