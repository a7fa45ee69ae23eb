#pragma once

#include "core/concurrency/MainQueue.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>

namespace ov {

/// Runs `work` on the main thread and resumes the awaiting coroutine on its own executor with the
/// answer. The work runs after everything posted to the main queue before it. `work` is moved from.
///
/// Why the odd shape: GCC 12 destroys a temporary that is handed to a call inside a `co_await`
/// expression twice, once when the expression ends and once with the coroutine frame, so a lambda's
/// captures (a shared registry, say) are released once too often and memory is corrupted. So this
/// is a plain function, not a coroutine (nothing is copied into a frame of its own), and it takes
/// the callable by reference: a temporary written inside the `co_await` does not compile, and the
/// caller has to bind it to a named local first.
template <class T, class Work>
asio::awaitable<T> onMain(MainQueue& main, Work& work) {
    return asio::async_initiate<const asio::use_awaitable_t<>, void(T)>(
        [&main](auto handler, Work owned) {
            auto executor = asio::get_associated_executor(handler);
            main.post([handler = std::move(handler), executor = std::move(executor), owned = std::move(owned)]() mutable {
                T answer = owned();
                asio::post(executor, [handler = std::move(handler), answer = std::move(answer)]() mutable {
                    std::move(handler)(std::move(answer));
                });
            });
        },
        asio::use_awaitable, std::move(work));
}

} // namespace ov
