/*
 * Keeps virtual time and a map of sleepers ordered by deadline, both behind the mutex of the
 * shared `Sleepers` state. `sleep` either completes at once or files its handler in that map;
 * `advanceTo` takes out the earliest group, moves time to its deadline, posts the handlers and
 * lets the step executor run them before looking again. Cancellation, context shutdown and the
 * destructor also remove entries, so whoever takes an entry out under the lock is the one who ends
 * that wait.
 */
#include "core/concurrency/VirtualClock.h"

#include <asio/async_result.hpp>
#include <asio/error.hpp>
#include <asio/use_awaitable.hpp>

#include <vector>

namespace ov {

VirtualClock::VirtualClock(StepExecutor& step, MonotonicInstant start, WallClockDate startDate)
    : step_(step), start_(start), startDate_(startDate), sleepers_(std::make_shared<Sleepers>()) {
    sleepers_->now = start;
}

VirtualClock::~VirtualClock() {
    // Sleepers still waiting end as cancelled rather than hang on a clock that no longer exists.
    std::map<Key, Sleeper> waiting;
    {
        const std::lock_guard lock(sleepers_->mutex);
        waiting.swap(sleepers_->waiting);
    }
    for (auto& [key, sleeper] : waiting) {
        sleeper.wake(asio::error::operation_aborted);
    }
}

void VirtualClock::Sleepers::dropWaits(const asio::execution_context& context) {
    // Destroyed unrun once the lock is released: a sleeper's frame may own this clock.
    std::vector<Sleeper> dropped;
    const std::lock_guard lock(mutex);
    for (auto each = waiting.begin(); each != waiting.end();) {
        if (each->second.context == &context) {
            dropped.push_back(std::move(each->second));
            each = waiting.erase(each);
        } else {
            ++each;
        }
    }
}

WallClockDate VirtualClock::wallTime() const { return startDate_.addingSeconds((now() - start_).seconds()); }

MonotonicInstant VirtualClock::now() const {
    const std::lock_guard lock(sleepers_->mutex);
    return sleepers_->now;
}

asio::awaitable<void> VirtualClock::sleep(MonotonicInstant until) {
    auto initiation = [](auto handler, std::shared_ptr<Sleepers> sleepers, MonotonicInstant until) {
        std::unique_lock lock(sleepers->mutex);
        // A deadline already reached still completes through a post, so the awaiting coroutine is
        // not resumed inside the initiation.
        if (until <= sleepers->now) {
            lock.unlock();
            Wake(std::move(handler))(std::error_code());
            return;
        }
        // The counter makes keys unique and breaks ties: two sleeps until 5 get (5, 1) and (5, 2)
        // and wake in that order.
        const Key key(until, ++sleepers->lastID);
        lock.unlock();
        detail::whenCancelled(handler, [weak = std::weak_ptr<Sleepers>(sleepers), key] {
            auto sleepers = weak.lock();
            if (!sleepers) {
                return;
            }
            Wake wake;
            {
                const std::lock_guard lock(sleepers->mutex);
                if (auto found = sleepers->waiting.find(key); found != sleepers->waiting.end()) {
                    wake = std::move(found->second.wake);
                    sleepers->waiting.erase(found);
                }
            }
            // If the entry was already taken out, `wake` is empty and this call does nothing.
            wake(asio::error::operation_aborted);
        });
        // This reads the handler's executor, so it must come before the handler is moved into
        // `wake`.
        const auto* context = sleepers->keptFor(handler, *sleepers);
        Wake wake(std::move(handler));
        lock.lock();
        sleepers->waiting.emplace(key, Sleeper{context, std::move(wake)});
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::error_code)>(initiation, asio::use_awaitable,
                                                                                         sleepers_, until);
}

// `now()` releases the mutex before `advanceTo` locks it; the mutex is not recursive.
void VirtualClock::advance(TimeSpan span) { advanceTo(now() + span); }

void VirtualClock::advanceTo(MonotonicInstant instant) {
    // Tasks that are ready but have not yet reached their `sleep` get to file it before time
    // moves.
    step_.runReady();
    for (;;) {
        std::vector<Wake> due;
        {
            const std::lock_guard lock(sleepers_->mutex);
            auto first = sleepers_->waiting.begin();
            // With sleepers at 3 and 8, `advanceTo(5)` wakes the first at 3, then finds 8 > 5,
            // sets the time to 5 and stops. An instant in the past leaves the time alone.
            if (first == sleepers_->waiting.end() || first->first.first > instant) {
                if (sleepers_->now < instant) {
                    sleepers_->now = instant;
                }
                break;
            }
            const MonotonicInstant deadline = first->first.first;
            // `sleep` releases the lock between its check and its insertion, so a filed deadline
            // may already have passed; time must not go back to it.
            if (sleepers_->now < deadline) {
                sleepers_->now = deadline;
            }
            while (first != sleepers_->waiting.end() && first->first.first == deadline) {
                due.push_back(std::move(first->second.wake));
                first = sleepers_->waiting.erase(first);
            }
        }
        for (auto& wake : due) {
            wake(std::error_code());
        }
        // A woken sleeper may file a new sleep inside the span, which the next pass must find in
        // the map.
        step_.runReady();
    }
    step_.runReady();
}

std::size_t VirtualClock::sleeperCount() const {
    const std::lock_guard lock(sleepers_->mutex);
    return sleepers_->waiting.size();
}

} // namespace ov
