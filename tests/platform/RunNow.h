#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace ov::testing {

/// Runs `work` to its end on a context of its own and returns its result; its exception is rethrown.
template <class T>
T runNow(asio::awaitable<T> work) {
    // The outcome is kept on this thread: a future would be completed on a thread of asio's own.
    asio::io_context context;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    if constexpr (std::is_void_v<T>) {
        asio::co_spawn(context, std::move(work), [&](std::exception_ptr error) {
            failure = error;
            result = true;
        });
    } else {
        asio::co_spawn(context, std::move(work), [&](std::exception_ptr error, T value) {
            failure = error;
            result = std::move(value);
        });
    }
    context.run();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

/// Which failure `work` ended with, when it threw `Error` (whose `which()` names it); none when it
/// ended without one.
template <class Error>
auto failureOf(asio::awaitable<void> work) -> std::optional<decltype(std::declval<const Error&>().which())> {
    try {
        runNow(std::move(work));
    } catch (const Error& error) {
        return error.which();
    }
    return std::nullopt;
}

} // namespace ov::testing
