/*
 * Runs main-thread work by hand, against a manual clock. Posted work sits in a queue that `pump`
 * empties, while delayed work and armed wakes share one map ordered by deadline, which `advanceTo`
 * walks. The mutex guards the queue and both maps, and is released before a callback runs, so
 * callbacks may post, arm or cancel.
 */
#include "rendering/testing/ManualMainScheduler.h"

#include <stdexcept>

namespace ov::rendering {

// The handle a caller holds for one wake; it refers to the scheduler, which must outlive it. The
// destructor takes the lock only after `cancelWake` returned, because that call locks the same
// non-recursive mutex.
class ManualMainScheduler::Wake final : public RefreshWake {
public:
    Wake(ManualMainScheduler& owner, std::uint64_t id) : owner_(owner), id_(id) {}
    ~Wake() override {
        owner_.cancelWake(id_);
        const std::lock_guard lock(owner_.mutex_);
        owner_.wakes_.erase(id_);
    }
    void arm(TimeSpan after) override { owner_.armWake(id_, after); }
    void cancel() override { owner_.cancelWake(id_); }

private:
    ManualMainScheduler& owner_;
    std::uint64_t id_;
};

void ManualMainScheduler::post(std::move_only_function<void()> work) {
    const std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
}

void ManualMainScheduler::postAfter(TimeSpan after, std::move_only_function<void()> work) {
    const MonotonicInstant due = clock_.now() + (after < TimeSpan::zero ? TimeSpan::zero : after);
    const std::lock_guard lock(mutex_);
    // The number breaks ties: two items due at the same instant run in the order they were
    // scheduled. Numbers start at 1, which leaves wake number 0 free to mean plain work.
    timed_.emplace(std::pair{due, nextID_++}, Timed{std::move(work), 0});
}

std::unique_ptr<RefreshWake> ManualMainScheduler::makeWake(std::function<void()> fired) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t id = nextID_++;
    wakes_.emplace(id, std::move(fired));
    return std::make_unique<Wake>(*this, id);
}

void ManualMainScheduler::armWake(std::uint64_t id, TimeSpan after) {
    // Arming again replaces the earlier deadline, so a wake has one pending entry at most.
    cancelWake(id);
    const MonotonicInstant due = clock_.now() + (after < TimeSpan::zero ? TimeSpan::zero : after);
    const std::lock_guard lock(mutex_);
    timed_.emplace(std::pair{due, nextID_++}, Timed{{}, id});
}

void ManualMainScheduler::cancelWake(std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    for (auto it = timed_.begin(); it != timed_.end();) {
        it = it->second.wakeID == id ? timed_.erase(it) : std::next(it);
    }
}

std::size_t ManualMainScheduler::pump() {
    std::size_t ran = 0;
    for (;;) {
        std::move_only_function<void()> work;
        {
            const std::lock_guard lock(mutex_);
            if (posted_.empty()) {
                return ran;
            }
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        work();
        ++ran;
    }
}

void ManualMainScheduler::advance(TimeSpan span) { advanceTo(clock_.now() + span); }

void ManualMainScheduler::advanceTo(MonotonicInstant instant) {
    // Work already posted runs at the old time first, and whatever it schedules can still come due
    // in this advance.
    pump();
    for (;;) {
        std::move_only_function<void()> work;
        std::function<void()> wake;
        {
            const std::lock_guard lock(mutex_);
            if (timed_.empty() || timed_.begin()->first.first > instant) {
                break;
            }
            // Taken out of the map before it runs, so a wake that arms itself again adds a new
            // entry.
            auto node = timed_.extract(timed_.begin());
            clock_.advanceTo(node.key().first);
            if (node.mapped().wakeID != 0) {
                const auto found = wakes_.find(node.mapped().wakeID);
                if (found != wakes_.end()) {
                    // Copied, not referenced: the callback may destroy its own wake, which erases
                    // the map's entry.
                    wake = found->second;
                }
            } else {
                work = std::move(node.mapped().work);
            }
        }
        if (work) {
            work();
        }
        if (wake) {
            wake();
        }
        pump();
    }
    // With deadlines at 3 and 8, advancing from 0 to 5 runs the first at 3 and then leaves the
    // clock at 5.
    clock_.advanceTo(instant);
    pump();
}

std::optional<MonotonicInstant> ManualMainScheduler::nextDeadline() const {
    const std::lock_guard lock(mutex_);
    if (timed_.empty()) {
        return std::nullopt;
    }
    return timed_.begin()->first.first;
}

std::size_t ManualMainScheduler::delayedCount() const {
    const std::lock_guard lock(mutex_);
    return timed_.size();
}

} // namespace ov::rendering
