#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/LockedValue.h"

#include <concepts>
#include <utility>

namespace ov {

/// The observable state of a service: the latest value behind a lock, and streams of its changes
/// that any number of tasks may follow. Usable from any thread, task or actor.
///
/// Promises: every stream first receives the value current when it was made, then each later value
/// that differs from the one delivered before it, in the order the updates were made; a stream
/// keeps at most one undelivered value (the newest), so a slow follower sees the latest state and
/// never a backlog. After every update `value()` equals what a new stream would receive first.
/// Locks are taken in one order: the value's lock, then the broadcast's state lock, then its
/// stream-list lock. An update's body runs under the value's lock: it must not touch this
/// broadcast again nor wait for anything.
template <std::equality_comparable Value>
class StateBroadcast {
public:
    explicit StateBroadcast(Value initial)
        : state_(initial), broadcast_(Broadcast<Value>::withLatest(std::move(initial), StreamBuffering::bufferingNewest(1))) {}

    StateBroadcast(const StateBroadcast&) = delete;
    StateBroadcast& operator=(const StateBroadcast&) = delete;

    /// A copy of the latest value.
    Value value() const { return state_.current(); }

    void publish(Value value) {
        update([&value](Value& stored) { stored = std::move(value); });
    }

    /// Changes the value in place and delivers the result unless it equals the last one delivered.
    template <class Body>
        requires std::invocable<Body&, Value&>
    void update(Body&& body) {
        state_.withLock([&](Value& stored) {
            body(stored);
            broadcast_.publishIfChanged(stored);
        });
    }

    /// A new stream: the current value first, then every change. The follower ends it by dropping it.
    AsyncQueue<Value> stream() { return broadcast_.makeStream(); }
    /// How many streams follow it now.
    std::size_t consumerCount() const { return broadcast_.consumerCount(); }

private:
    LockedValue<Value> state_;
    Broadcast<Value> broadcast_;
};

} // namespace ov
