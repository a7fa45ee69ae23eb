#pragma once

#include "core/concurrency/ManualClock.h"
#include "rendering/MainScheduler.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace ov::rendering {

/// The main thread for tests: posted work waits until `pump()`; delayed work and wakes come due as
/// `advance` moves the clock, in deadline order, with the clock set to each deadline as it runs.
class ManualMainScheduler final : public MainScheduler {
public:
    explicit ManualMainScheduler(ManualClock& clock) : clock_(clock) {}

    void post(std::move_only_function<void()> work) override;
    void postAfter(TimeSpan after, std::move_only_function<void()> work) override;
    std::unique_ptr<RefreshWake> makeWake(std::function<void()> fired) override;

    /// Runs posted work (and work it posts) until none is left; returns how many items ran.
    std::size_t pump();
    /// Moves the clock forward, running everything that comes due on the way, then pumps.
    void advance(TimeSpan span);
    void advanceTo(MonotonicInstant instant);
    /// The deadline of the earliest delayed item or armed wake.
    std::optional<MonotonicInstant> nextDeadline() const;
    std::size_t delayedCount() const;

private:
    struct Timed {
        std::move_only_function<void()> work;
        std::uint64_t wakeID = 0;  // 0: a delayed work item
    };
    class Wake;
    friend class Wake;

    void armWake(std::uint64_t id, TimeSpan after);
    void cancelWake(std::uint64_t id);

    ManualClock& clock_;
    mutable std::mutex mutex_;
    std::deque<std::move_only_function<void()>> posted_;
    std::multimap<std::pair<MonotonicInstant, std::uint64_t>, Timed> timed_;
    std::map<std::uint64_t, std::function<void()>> wakes_;
    std::uint64_t nextID_ = 1;
};

} // namespace ov::rendering
