/*
 * Empties an AsyncQueue from a test without blocking: drainReady asks for one value, runs the
 * steps that are ready so the handler can fill `got`, and repeats while anything is buffered.
 */
#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/StepExecutor.h"

#include <asio/bind_executor.hpp>

#include <optional>
#include <vector>

namespace ov::testing {

/// What a stream holds right now, taken without leaving a wait pending.
template <class T>
struct Drained {
    std::vector<T> values;
    bool finished = false;
};

template <class T>
Drained<T> drainReady(AsyncQueue<T>& queue, StepExecutor& steps) {
    Drained<T> drained;
    while (queue.bufferedCount() > 0) {
        std::optional<T> got;
        queue.next(asio::bind_executor(steps.executor(), [&](std::error_code, std::optional<T> value) {
            got = std::move(value);
        }));
        steps.runReady();
        // Leaves before `*got` is read, which would be undefined on an empty optional.
        if (!got) {
            break;
        }
        drained.values.push_back(std::move(*got));
    }
    drained.finished = queue.isClosed() && queue.bufferedCount() == 0;
    return drained;
}

} // namespace ov::testing
