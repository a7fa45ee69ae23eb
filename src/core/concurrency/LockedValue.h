#pragma once

#include <concepts>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace ov {

/// One value guarded by one plain, non-recursive lock. Holders share an instance by reference (own it
/// inside a shared object, or hold it through a shared pointer); it cannot be copied or moved.
///
/// Promises: the value is reached only inside `withLock` bodies (or copied out by `current`), one
/// body at a time; a body that throws releases the lock and its exception reaches the caller
/// unchanged. Bodies run on the caller's thread, must be short and must not call back into the same
/// instance. A body cannot hand out a reference into the value, which would outlive the lock.
template <class Value>
class LockedValue {
public:
    explicit LockedValue(Value initial) noexcept(std::is_nothrow_move_constructible_v<Value>)
        : value_(std::move(initial)) {}

    LockedValue(const LockedValue&) = delete;
    LockedValue& operator=(const LockedValue&) = delete;

    /// Runs `body(value)` under the lock and returns what it returned.
    template <class Body>
        requires std::invocable<Body&, Value&>
    std::invoke_result_t<Body&, Value&> withLock(Body&& body) {
        using Result = std::invoke_result_t<Body&, Value&>;
        static_assert(!std::is_reference_v<Result>, "a reference into the value would outlive the lock");
        const std::lock_guard lock(mutex_);
        return std::invoke(body, value_);
    }

    template <class Body>
        requires std::invocable<Body&, const Value&>
    std::invoke_result_t<Body&, const Value&> withLock(Body&& body) const {
        using Result = std::invoke_result_t<Body&, const Value&>;
        static_assert(!std::is_reference_v<Result>, "a reference into the value would outlive the lock");
        const std::lock_guard lock(mutex_);
        return std::invoke(body, value_);
    }

    /// A copy of the value read under the lock; move-only values are reached through `withLock` alone.
    Value current() const
        requires std::copy_constructible<Value>
    {
        const std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    Value value_;
};

} // namespace ov
