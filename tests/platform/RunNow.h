#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <optional>
#include <utility>

namespace ov::testing {

/// Runs `work` to its end on a context of its own and returns its result; its exception is rethrown.
template <class T>
T runNow(asio::awaitable<T> work) {
    asio::io_context context;
    auto result = asio::co_spawn(context, std::move(work), asio::use_future);
    context.run();
    return result.get();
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
