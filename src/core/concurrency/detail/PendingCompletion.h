#pragma once

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <functional>
#include <type_traits>
#include <utility>

namespace ov::detail {

/// The completion handler of a waiting asynchronous operation with its type erased, so that it can
/// sit in a queue's or a task's list of waiters. Completing it never runs the waiter's code inline:
/// the handler is posted to its own executor. So whoever completes it (a publisher holding its locks,
/// another thread) never runs the waiter, and the waiter always resumes where it belongs. Until then
/// the handler's executor counts the wait as outstanding work.
template <class... Args>
class PendingCompletion {
public:
    PendingCompletion() = default;

    template <class Handler>
    explicit PendingCompletion(Handler handler) {
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        complete_ = [handler = std::move(handler), work = std::move(work)](Args... args) mutable {
            asio::post(work.get_executor(), [handler = std::move(handler), ... args = std::move(args)]() mutable {
                std::move(handler)(std::move(args)...);
            });
            work.reset();
        };
    }

    explicit operator bool() const noexcept { return static_cast<bool>(complete_); }

    /// Posts the handler with `args`; a second call does nothing. The arguments are forwarded, not
    /// taken by value: an extra by-value hop costs a move per completion, and GCC 12 misreads the
    /// move of an empty optional through it as a read of uninitialised memory.
    template <class... CallArgs>
        requires std::is_invocable_v<std::move_only_function<void(Args...)>&, CallArgs...>
    void operator()(CallArgs&&... args) {
        if (!complete_) {
            return;
        }
        auto complete = std::exchange(complete_, nullptr);
        complete(std::forward<CallArgs>(args)...);
    }

private:
    std::move_only_function<void(Args...)> complete_;
};

/// Arranges for `onCancel()` to run when the handler's cancellation slot is signalled with any kind
/// of cancellation. Call it before the waiter becomes visible to other threads: the slot belongs to
/// the waiter's executor and must not be touched once the handler may already have been posted.
/// `onCancel` must tolerate running after the wait completed (match the wait by an id).
template <class Handler, class OnCancel>
void whenCancelled(const Handler& handler, OnCancel onCancel) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (!slot.is_connected()) {
        return;
    }
    slot.assign([onCancel = std::move(onCancel)](asio::cancellation_type type) mutable {
        if (type != asio::cancellation_type::none) {
            onCancel();
        }
    });
}

} // namespace ov::detail
