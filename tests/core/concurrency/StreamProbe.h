#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/StepExecutor.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>

#include <optional>
#include <system_error>
#include <vector>

namespace ov::testing {

template <class T>
struct Taken {
    std::vector<T> values;
    bool ended = false;  // the stream delivered its end
};

/// Takes what `stream` can deliver now without waiting: its values, and whether it ended. A wait
/// that would block is cancelled, which a queue must survive without losing a value.
template <class T>
Taken<T> takeReady(StepExecutor& step, AsyncQueue<T>& stream) {
    Taken<T> taken;
    for (;;) {
        bool completed = false;
        std::error_code error;
        std::optional<T> value;
        asio::cancellation_signal stop;
        stream.next(asio::bind_cancellation_slot(
            stop.slot(), asio::bind_executor(step.executor(), [&](std::error_code e, std::optional<T> v) {
                completed = true;
                error = e;
                value = std::move(v);
            })));
        step.runReady();
        if (!completed) {
            stop.emit(asio::cancellation_type::terminal);
            step.runReady();
            return taken;
        }
        if (error) {
            return taken;
        }
        if (!value) {
            taken.ended = true;
            return taken;
        }
        taken.values.push_back(std::move(*value));
    }
}

} // namespace ov::testing
