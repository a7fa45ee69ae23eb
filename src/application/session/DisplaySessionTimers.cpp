#include "application/session/DisplaySessionTimers.h"

#include "application/session/DisplaySessionMailbox.h"

namespace ov {

void DisplaySessionTimers::arm(DisplaySessionTimer timer, EffectTag tag, MonotonicInstant at,
                               const asio::any_io_executor& executor, std::shared_ptr<ClockService> clock,
                               std::shared_ptr<DisplaySessionMailbox> mailbox) {
    // Assigning over the earlier sleeper cancels it. The sleeper holds what it uses: it may still
    // be unwinding its cancellation after the session let it go.
    sleepers_[timer] = spawnTask(executor, [clock = std::move(clock), at, timer, tag,
                                            mailbox = std::move(mailbox)]() -> asio::awaitable<void> {
        co_await clock->sleep(at);
        mailbox->yield(SessionInputs::TimerFired{timer, tag});
    });
}

void DisplaySessionTimers::cancel(DisplaySessionTimer timer) {
    if (const auto found = sleepers_.find(timer); found != sleepers_.end()) {
        found->second.cancel();
        sleepers_.erase(found);
    }
}

void DisplaySessionTimers::cancelAll() {
    for (auto& [timer, sleeper] : sleepers_) {
        sleeper.cancel();
    }
    sleepers_.clear();
}

bool DisplaySessionTimers::isArmed(DisplaySessionTimer timer) const {
    const auto found = sleepers_.find(timer);
    return found != sleepers_.end() && !found->second.isFinished();
}

} // namespace ov
