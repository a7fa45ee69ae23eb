#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace ov::presentation {

/// Something that waits for its turn at a full-screen transition.
class StageTransitionTaker {
public:
    virtual ~StageTransitionTaker() = default;
    /// The turn is free and this taker is first in line: it must ask for the turn itself. Must not
    /// call back into the queue synchronously (start work for a later turn of the event loop).
    virtual void transitionTurnFreed() = 0;
};

/// One full-screen transition at a time across all stage windows: the others wait in arrival
/// order, each listed once, and the first is told when the turn is free. Takers are held weakly,
/// so a closed window never blocks the queue. Main thread only.
class StageTransitionQueue {
public:
    /// True when the turn is this taker's now; otherwise it waits (once) in line.
    bool requestTurn(const std::shared_ptr<StageTransitionTaker>& taker);
    /// Gives up the turn or the place in line; hands the turn to the first waiter, or calls
    /// `onIdle` when nobody waits.
    void release(const StageTransitionTaker* taker);

    bool hasHolder() const;
    bool hasWaiters() const;
    std::function<void()> onIdle;

private:
    void dropGone();

    std::weak_ptr<StageTransitionTaker> holder_;
    std::vector<std::weak_ptr<StageTransitionTaker>> waiting_;
};

} // namespace ov::presentation
