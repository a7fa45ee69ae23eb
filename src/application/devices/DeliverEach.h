#pragma once

#include "core/concurrency/AsyncQueue.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace ov {

/// The body of an actor's task that hands every value of `queue`, in order, to `handle(owner,
/// value)` while the owner lives, awaiting `handle` when it is a coroutine; the task ends with the
/// queue. Holding only a weak reference, the task never keeps its owner alive.
template <class Value, class Owner, class Handle>
auto deliverEach(std::weak_ptr<Owner> owner, AsyncQueue<Value> queue, Handle handle) {
    return [owner = std::move(owner), queue = std::move(queue),
            handle = std::move(handle)]() mutable -> asio::awaitable<void> {
        for (;;) {
            const auto value = co_await queue.next();
            if (!value) {
                co_return;
            }
            if (auto alive = owner.lock()) {
                if constexpr (std::is_void_v<std::invoke_result_t<Handle&, Owner&, const Value&>>) {
                    handle(*alive, *value);
                } else {
                    co_await handle(*alive, *value);
                }
            }
        }
    };
}

/// Makes a pipeline that reports through one queue with one consumer, so that its reports reach
/// `handle(owner, report)` in the order they were made: `make` builds the pipeline from the function
/// it reports through. Returns the pipeline and the consumer's body, for the owner to `spawn` (as
/// `deliverEach`, it holds the owner weakly).
template <class Report, class Owner, class Make, class Handle>
auto makeReporting(std::weak_ptr<Owner> owner, Make& make, Handle handle) {
    AsyncQueue<Report> reports;
    auto feeder = reports.feeder();
    auto pipeline = make([feeder](Report report) { feeder.push(std::move(report)); });
    return std::pair{std::move(pipeline), deliverEach(std::move(owner), std::move(reports), std::move(handle))};
}

} // namespace ov
