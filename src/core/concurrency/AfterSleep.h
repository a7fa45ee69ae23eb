#pragma once

#include "core/concurrency/ClockService.h"
#include "core/time/MonotonicInstant.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <system_error>

namespace ov {

/// Sleeps on `clock` until `at`, then, if `owner` still lives, awaits `then(*owner)`; a sleep that
/// is cancelled ends it. How an actor comes back to what it put off (a paced write, say) without
/// keeping itself alive meanwhile.
template <class Owner, class Then>
asio::awaitable<void> afterSleep(std::weak_ptr<Owner> owner, std::shared_ptr<ClockService> clock, MonotonicInstant at,
                                 Then then) {
    try {
        co_await clock->sleep(at);
    } catch (const std::system_error&) {
        co_return;
    }
    if (auto self = owner.lock()) {
        co_await then(*self);
    }
}

} // namespace ov
