#pragma once

#include "application/stage/StageSideValues.h"
#include "core/concurrency/AsyncQueue.h"

namespace ov {

/// Where the settings follow the running sessions: their peers and the ports the listener uses.
class RunningSessionsOverviewSource {
public:
    virtual ~RunningSessionsOverviewSource() = default;
    /// A new stream: the overview now, then every change.
    virtual AsyncQueue<RunningSessionsOverview> overviewUpdates() = 0;
};

} // namespace ov
