#pragma once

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
    /// It neither answered nor ended in time: this copy runs beside it.
    runsBeside,
};

/// An older copy that runs is asked to come forward at once, so a second start hands over without
/// waiting. Only one that does not answer (it is quitting, or not yet ready to answer) is waited for,
/// up to `endWait`, and asked again if it is still there.
asio::awaitable<OlderCopyOutcome> yieldToOlderCopy(RunningInstances& instances, TimeSpan endWait);

} // namespace ov::app
