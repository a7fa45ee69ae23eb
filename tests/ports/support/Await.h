#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <optional>
#include <utility>

namespace ov::testing {

/// Runs one awaitable to its end on a private context and returns its result (or rethrows what it
/// threw). The context runs until the coroutine finishes, so an adapter that hops to its own
/// threads and back is awaited as well as a fake that completes at once.
template <class T>
T awaitResult(asio::awaitable<T> awaitable) {
    asio::io_context context;
    std::optional<T> result;
    std::exception_ptr error;
    asio::co_spawn(context, std::move(awaitable), [&](std::exception_ptr e, T value) {
        error = e;
        if (!e) {
            result.emplace(std::move(value));
        }
    });
    context.run();
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

inline void awaitResult(asio::awaitable<void> awaitable) {
    asio::io_context context;
    std::exception_ptr error;
    asio::co_spawn(context, std::move(awaitable), [&](std::exception_ptr e) { error = e; });
    context.run();
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace ov::testing
