/*
 * Links keepers of waiting handlers to the execution contexts those handlers belong to. A keeper
 * registers through the context's `KeptWaits` service, which holds it weakly and at shutdown has
 * it drop its waits and then forget the context. Each side guards its own list with its own mutex.
 */
#include "core/concurrency/detail/KeptWaits.h"

#include <algorithm>
#include <utility>

namespace ov::detail {

void WaitKeeper::registerWith(asio::execution_context& context, std::weak_ptr<WaitKeeper> self) {
    const void* const where = &context;
    const std::lock_guard lock(registrationMutex_);
    if (std::find(registeredWith_.begin(), registeredWith_.end(), where) == registeredWith_.end()) {
        if (!asio::use_service<KeptWaits>(context).add(std::move(self))) {
            return; // shut down: nothing to note, so a context made later at this address registers
        }
        registeredWith_.push_back(where);
    }
    lastRegistered_.store(where, std::memory_order_release);
}

void WaitKeeper::forget(const asio::execution_context& context) {
    const void* where = &context;
    const std::lock_guard lock(registrationMutex_);
    std::erase(registeredWith_, where);
    // Clears the shortcut only if it still names this context; one registered later keeps its
    // place.
    lastRegistered_.compare_exchange_strong(where, nullptr, std::memory_order_acq_rel);
}

bool KeptWaits::add(std::weak_ptr<WaitKeeper> keeper) {
    const std::lock_guard lock(mutex_);
    if (isShutDown_) {
        return false;
    }
    // Expired keepers are swept only when the list reaches the threshold: if 10 of 16 are alive,
    // the next sweep comes at 20, so its cost is spread over many additions.
    if (keepers_.size() >= pruneAt_) {
        std::erase_if(keepers_, [](const std::weak_ptr<WaitKeeper>& each) { return each.expired(); });
        pruneAt_ = std::max<std::size_t>(16, keepers_.size() * 2);
    }
    keepers_.push_back(std::move(keeper));
    return true;
}

std::size_t KeptWaits::registeredCount() const {
    const std::lock_guard lock(mutex_);
    return keepers_.size();
}

void KeptWaits::shutdown() {
    std::vector<std::weak_ptr<WaitKeeper>> keepers;
    {
        const std::lock_guard lock(mutex_);
        // Set under the same lock as the swap, so a keeper is either in the swapped list or
        // refused by `add`.
        isShutDown_ = true;
        keepers.swap(keepers_);
    }
    // Outside the lock: a handler's end may end other keepers' waits, or start none.
    for (const auto& each : keepers) {
        if (const auto keeper = each.lock()) {
            keeper->dropWaits(context());
            keeper->forget(context());
        }
    }
}

} // namespace ov::detail
