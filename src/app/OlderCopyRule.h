#pragma once

#include "core/concurrency/ClockService.h"
#include "core/time/TimeSpan.h"
#include "ports/system/SystemPorts.h"

#include <asio/awaitable.hpp>

namespace ov::app {

/// What a copy that starts does about an older copy of this program in the same session.
enum class OlderCopyOutcome {
    /// None runs (or it ended in time): this copy runs.
    noneRuns,
    /// It came forward: this copy gives way to it.
    cameForward,
    /// It neither answered nor ended in time: this copy does not run beside it, and says so.
    notAnswered,
};

/// An older copy that runs is asked to come forward at once, so a second start hands over without
/// waiting. One that does not answer (it is still starting, or quitting, or stuck) is asked again
/// every quarter of a second until it answers or ends, for `readyWait` at most as `clock` measures
/// it, however long each ask takes.
asio::awaitable<OlderCopyOutcome> yieldToOlderCopy(RunningInstances& instances, ClockService& clock,
                                                   TimeSpan readyWait);

} // namespace ov::app
