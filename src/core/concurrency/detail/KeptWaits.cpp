#include "core/concurrency/detail/KeptWaits.h"

#include <algorithm>
#include <utility>

namespace ov::detail {

void KeptWaits::add(std::weak_ptr<WaitKeeper> keeper) {
    const std::lock_guard lock(mutex_);
    if (isShutDown_) {
        return;
    }
    if (keepers_.size() >= pruneAt_) {
        std::erase_if(keepers_, [](const std::weak_ptr<WaitKeeper>& each) { return each.expired(); });
        pruneAt_ = std::max<std::size_t>(16, keepers_.size() * 2);
    }
    keepers_.push_back(std::move(keeper));
}

void KeptWaits::shutdown() {
    std::vector<std::weak_ptr<WaitKeeper>> keepers;
    {
        const std::lock_guard lock(mutex_);
        isShutDown_ = true;
        keepers.swap(keepers_);
    }
    // Outside the lock: a handler's end may end other keepers' waits, or start none.
    for (const auto& each : keepers) {
        if (const auto keeper = each.lock()) {
            keeper->dropWaits(context());
        }
    }
}

} // namespace ov::detail
