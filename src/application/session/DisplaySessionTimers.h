#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/EffectTag.h"

#include <asio/any_io_executor.hpp>

#include <map>
#include <memory>

namespace ov {

class DisplaySessionMailbox;

/// One sleeping task per armed reducer timer. A timer that expires yields `timerFired` with the tag
/// of its arming into the mailbox; re-arming or cancelling ends the earlier sleeper without a word.
/// A sleeper cancelled after it yielded cannot take its input back; the reducer drops such a stale
/// tag. Touched only on the session's executor.
class DisplaySessionTimers {
public:
    void arm(DisplaySessionTimer timer, EffectTag tag, MonotonicInstant at, const asio::any_io_executor& executor,
             std::shared_ptr<ClockService> clock, std::shared_ptr<DisplaySessionMailbox> mailbox);
    /// Nothing when the timer is not armed.
    void cancel(DisplaySessionTimer timer);
    void cancelAll();
    bool isArmed(DisplaySessionTimer timer) const;

private:
    std::map<DisplaySessionTimer, Task<void>> sleepers_;
};

} // namespace ov
