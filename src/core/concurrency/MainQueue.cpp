/*
 * Keeps posted callables in a mutex-guarded deque and runs them first in, first out, on whichever
 * thread pumps.
 */
#include "core/concurrency/MainQueue.h"

#include <utility>

namespace ov {

void ManualMainQueue::post(std::move_only_function<void()> work) {
    const std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
}

std::size_t ManualMainQueue::pump() {
    std::size_t ran = 0;
    for (;;) {
        std::move_only_function<void()> work;
        {
            const std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                return ran;
            }
            // Taken off the queue before it runs, so if it throws, the next pump starts with its
            // successor.
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        // Outside the lock: work may post more work.
        if (work) {
            work();
        }
        // An empty callable is skipped but still counted.
        ++ran;
    }
}

std::size_t ManualMainQueue::pendingCount() const {
    const std::lock_guard lock(mutex_);
    return pending_.size();
}

} // namespace ov
