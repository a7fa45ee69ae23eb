#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/Task.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <utility>

// The task shapes the settings facades share. A facade runs everything on one executor (a strand of
// the I/O runtime); its intents and observations are tasks there.
namespace ov::settingsfacade {

/// Runs `work` as a task of its own on `executor` and answers an awaitable of its end: a caller
/// that is cancelled stops waiting, while a change that has begun runs to its end. The work holds
/// what it needs. Not a coroutine: `work` is moved into the task at once, so hand it over as a named
/// value rather than as a temporary inside a `co_await` (GCC 12 destroys such temporaries twice).
template <class F>
asio::awaitable<void> runToEnd(const asio::any_io_executor& executor, F work) {
    auto handle = spawnTask(executor, std::move(work)).release();
    return handle.finished(asio::use_awaitable);
}

/// An intent that has nothing to do.
inline asio::awaitable<void> nothing() { co_return; }

/// The result of a task, awaited; the handle is kept in this frame.
template <class R>
asio::awaitable<R> resultOf(TaskHandle<R> handle) {
    co_return co_await handle.result();
}

/// `runToEnd` for work with a result.
template <class F>
auto resultToEnd(const asio::any_io_executor& executor, F work) {
    return resultOf(spawnTask(executor, std::move(work)).release());
}

/// Follows `stream` on `executor` for a facade held weakly: each value is handed to
/// `onValue(facade, value)` (an awaitable; the value by const reference, kept here until it
/// finishes), which finishes before the next value is taken, so a
/// burst is handled value by value in order. A value that arrives once the facade is gone is
/// dropped and the task keeps waiting; it ends with the stream or when the returned task goes.
template <class Facade, class Value, class OnValue>
Task<void> follow(const asio::any_io_executor& executor, std::weak_ptr<Facade> facade, AsyncQueue<Value> stream,
                  OnValue onValue) {
    return spawnTask(executor, [facade = std::move(facade), stream = std::move(stream),
                                onValue = std::move(onValue)]() mutable -> asio::awaitable<void> {
        for (;;) {
            auto value = co_await stream.next();
            if (!value) {
                co_return;
            }
            if (auto alive = facade.lock()) {
                co_await onValue(*alive, std::as_const(*value));
            }
        }
    });
}

} // namespace ov::settingsfacade
