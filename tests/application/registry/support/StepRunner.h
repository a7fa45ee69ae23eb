#pragma once

#include "core/concurrency/StepExecutor.h"

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>

#include <exception>
#include <optional>
#include <stdexcept>

namespace ov::testing {

/// Runs an awaitable on a step executor until nothing more is ready and hands back its result;
/// throws when it has not finished by then (it waits on something the test has not provided).
template <class T>
T runToEnd(StepExecutor& step, asio::awaitable<T> awaitable) {
    std::optional<T> result;
    std::exception_ptr failure;
    bool finished = false;
    asio::co_spawn(step.executor(), std::move(awaitable), [&](std::exception_ptr error, T value) {
        failure = error;
        result = std::move(value);
        finished = true;
    });
    step.runReady();
    if (!finished) {
        throw std::runtime_error("the operation did not finish");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*result);
}

inline void runToEnd(StepExecutor& step, asio::awaitable<void> awaitable) {
    std::exception_ptr failure;
    bool finished = false;
    asio::co_spawn(step.executor(), std::move(awaitable), [&](std::exception_ptr error) {
        failure = error;
        finished = true;
    });
    step.runReady();
    if (!finished) {
        throw std::runtime_error("the operation did not finish");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace ov::testing
