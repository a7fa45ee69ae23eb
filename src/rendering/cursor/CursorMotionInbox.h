#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/input/CursorMotionModel.h"
#include "rendering/refresh/RefreshSample.h"

namespace ov::rendering {

/// The cursor motion model behind a lock, shared by the cursor presenter (any thread) and the
/// surface's refresh handler (main thread), which plays the cursor out one position per refresh.
class CursorMotionInbox {
public:
    static constexpr TimeSpan ticksFlowWithin = TimeSpan::seconds(std::int64_t{1});

    explicit CursorMotionInbox(CursorMotionPolicy policy) : state_(State{CursorMotionModel(policy), false, {}}) {}

    /// True when the caller must ask for refresh ticks.
    bool receive(const CursorSample& sample);
    CursorMotionFrame frame(const RefreshTick& tick);
    /// Answers the newest presence.
    CursorPresence stopTicking();
    void reset();
    bool isTicking() const;

private:
    struct State {
        CursorMotionModel model;
        bool isTicking = false;
        std::optional<MonotonicInstant> lastTickOrAsk;
    };
    LockedValue<State> state_;
};

} // namespace ov::rendering
