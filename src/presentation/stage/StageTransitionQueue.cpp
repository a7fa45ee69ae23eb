/*
 * Arbitrates one turn between a weakly held holder and a line of weakly held waiters. A taker asks
 * with requestTurn and gives the turn back with release, which only notifies the first waiter;
 * that waiter becomes holder by asking again.
 */
#include "presentation/stage/StageTransitionQueue.h"

#include <algorithm>

namespace ov::presentation {

namespace {

bool same(const std::weak_ptr<StageTransitionTaker>& entry, const StageTransitionTaker* taker) {
    const auto locked = entry.lock();
    return locked && locked.get() == taker;
}

} // namespace

void StageTransitionQueue::dropGone() {
    std::erase_if(waiting_, [](const auto& entry) { return entry.expired(); });
}

bool StageTransitionQueue::hasHolder() const { return !holder_.expired(); }

bool StageTransitionQueue::hasWaiters() const {
    return std::any_of(waiting_.begin(), waiting_.end(), [](const auto& entry) { return !entry.expired(); });
}

bool StageTransitionQueue::requestTurn(const std::shared_ptr<StageTransitionTaker>& taker) {
    dropGone();
    const auto holder = holder_.lock();
    // A holder asking again keeps its turn. A free turn goes to a newcomer only when nobody waits,
    // otherwise to the front of the line alone.
    const bool granted = holder == taker || (!holder && (waiting_.empty() || same(waiting_.front(), taker.get())));
    if (granted) {
        holder_ = taker;
        std::erase_if(waiting_, [&](const auto& entry) { return same(entry, taker.get()); });
        return true;
    }
    if (std::none_of(waiting_.begin(), waiting_.end(), [&](const auto& entry) { return same(entry, taker.get()); })) {
        waiting_.push_back(taker);
    }
    return false;
}

void StageTransitionQueue::release(const StageTransitionTaker* taker) {
    const bool waited =
        std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& entry) { return same(entry, taker); });
    std::erase_if(waiting_, [&](const auto& entry) { return same(entry, taker); });
    auto holder = holder_.lock();
    const bool held = holder && holder.get() == taker;
    if (held) {
        holder_.reset();
        // The local strong reference must go as well, because the check below takes a set holder
        // to mean that another taker has the turn.
        holder.reset();
    } else if (!waited) {
        // A taker that neither held nor waited changes nothing, so a repeated release sends no
        // second signal.
        return;
    }
    if (holder) {
        return;
    }
    dropGone();
    if (!waiting_.empty()) {
        if (auto first = waiting_.front().lock()) {
            first->transitionTurnFreed();
        }
    } else if (onIdle) {
        onIdle();
    }
}

} // namespace ov::presentation
