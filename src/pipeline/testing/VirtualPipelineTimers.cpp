/*
 * Keeps a table of timer slots on a virtual clock and fires them only when `advance` is called.
 * `makeTimer` appends a slot, and the timer it returns reaches that slot by index through the
 * shared table. `advance` repeatedly takes the earliest due slot, moves the clock there, posts the
 * handler and runs the step executor. The mutex guards the table but is not held while handlers
 * run, since they may schedule or cancel timers themselves.
 */
#include "pipeline/testing/VirtualPipelineTimers.h"

#include <asio/post.hpp>

#include <algorithm>

namespace ov::testing {

struct VirtualPipelineTimers::Shared {
    struct Slot {
        asio::any_io_executor queue;
        std::function<void()> handler;
        std::optional<MonotonicInstant> deadline;
        // Drawn from `lastArmed` at each schedule, so a timer scheduled again goes behind others
        // with the same deadline.
        std::uint64_t armedOrder = 0;
        bool released = false;
    };
    mutable std::mutex mutex;
    std::vector<Slot> slots;
    std::vector<Record> history;
    std::uint64_t lastArmed = 0;
};

class VirtualPipelineTimers::Timer final : public PipelineTimer {
public:
    Timer(std::shared_ptr<Shared> shared, const VirtualClock& clock, std::size_t index)
        : shared_(std::move(shared)), clock_(clock), index_(index) {}
    // Empties the slot but leaves it in the table, because the other timers find theirs by index.
    // Dropping the handler also frees whatever it captured.
    ~Timer() override {
        const std::lock_guard lock(shared_->mutex);
        auto& slot = shared_->slots[index_];
        slot.released = true;
        slot.deadline.reset();
        slot.handler = nullptr;
    }

    // Replaces a pending deadline, so a timer has at most one. The history gets the span as it was
    // passed, while the deadline uses it clamped to zero.
    void schedule(TimeSpan after) override {
        const MonotonicInstant deadline = clock_.now() + std::max(after, TimeSpan::zero);
        const std::lock_guard lock(shared_->mutex);
        auto& slot = shared_->slots[index_];
        slot.deadline = deadline;
        slot.armedOrder = ++shared_->lastArmed;
        shared_->history.push_back({index_, TimerRequest::schedule(after)});
    }
    void cancel() override {
        const std::lock_guard lock(shared_->mutex);
        shared_->slots[index_].deadline.reset();
        shared_->history.push_back({index_, TimerRequest::cancel()});
    }

private:
    std::shared_ptr<Shared> shared_;
    const VirtualClock& clock_;
    std::size_t index_;
};

VirtualPipelineTimers::VirtualPipelineTimers(VirtualClock& clock, StepExecutor& step)
    : clock_(clock), step_(step), shared_(std::make_shared<Shared>()) {}

VirtualPipelineTimers::~VirtualPipelineTimers() = default;

std::unique_ptr<PipelineTimer> VirtualPipelineTimers::makeTimer(asio::any_io_executor on, std::function<void()> handler) {
    std::size_t index = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        index = shared_->slots.size();
        shared_->slots.push_back({std::move(on), std::move(handler), std::nullopt, 0, false});
    }
    return std::make_unique<Timer>(shared_, clock_, index);
}

void VirtualPipelineTimers::advance(TimeSpan span) {
    const MonotonicInstant end = clock_.now() + std::max(span, TimeSpan::zero);
    // Runs work that is already queued first, since it may arm timers that fall due within this
    // span.
    step_.runReady();
    for (;;) {
        asio::any_io_executor queue;
        std::function<void()> handler;
        MonotonicInstant due;
        {
            const std::lock_guard lock(shared_->mutex);
            Shared::Slot* next = nullptr;
            for (auto& slot : shared_->slots) {
                if (!slot.deadline || *slot.deadline > end) {
                    continue;
                }
                if (next == nullptr || *slot.deadline < *next->deadline ||
                    (*slot.deadline == *next->deadline && slot.armedOrder < next->armedOrder)) {
                    next = &slot;
                }
            }
            if (next == nullptr) {
                break;
            }
            due = *next->deadline;
            // Cleared before the handler runs, so a deadline the handler sets survives. With a 250
            // ms timer that schedules itself again, advancing 600 ms fires it at 250 and 500 and
            // leaves 750 pending.
            next->deadline.reset();
            queue = next->queue;
            // Copied, not moved, because the slot needs its handler for the next firing.
            handler = next->handler;
        }
        // A deadline equal to the present moment, as from a zero span, fires without moving the
        // clock.
        if (due > clock_.now()) {
            clock_.advanceTo(due);
        }
        asio::post(queue, std::move(handler));
        step_.runReady();
    }
    if (end > clock_.now()) {
        clock_.advanceTo(end);
    }
    step_.runReady();
}

std::optional<MonotonicInstant> VirtualPipelineTimers::deadline(std::size_t index) const {
    const std::lock_guard lock(shared_->mutex);
    return index < shared_->slots.size() ? shared_->slots[index].deadline : std::nullopt;
}

std::size_t VirtualPipelineTimers::armedCount() const {
    const std::lock_guard lock(shared_->mutex);
    return static_cast<std::size_t>(
        std::count_if(shared_->slots.begin(), shared_->slots.end(), [](const auto& slot) { return slot.deadline.has_value(); }));
}

std::size_t VirtualPipelineTimers::timerCount() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->slots.size();
}

std::vector<VirtualPipelineTimers::Record> VirtualPipelineTimers::history() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->history;
}

void VirtualPipelineTimers::clearHistory() {
    const std::lock_guard lock(shared_->mutex);
    shared_->history.clear();
}

} // namespace ov::testing
