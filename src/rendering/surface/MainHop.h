#pragma once

#include "core/concurrency/MainQueue.h"

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>

namespace ov::rendering {

/// Runs `work` on the main thread and resumes the awaiting coroutine on its own executor with the
/// answer. The work runs after everything posted to the main queue before it.
template <class T, class Work>
asio::awaitable<T> onMain(MainQueue& main, Work work) {
    auto executor = co_await asio::this_coro::executor;
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(T)>(
        [&main, executor, work = std::move(work)](auto handler) mutable {
            main.post([handler = std::move(handler), executor, work = std::move(work)]() mutable {
                T answer = work();
                asio::post(executor, [handler = std::move(handler), answer = std::move(answer)]() mutable {
                    std::move(handler)(std::move(answer));
                });
            });
        },
        asio::use_awaitable);
}

} // namespace ov::rendering
