#pragma once

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "pipeline/environment/PipelineTimer.h"
#include "ports/encoding/FrameTap.h"

namespace ov {

/// What every media pipeline is given from outside: the clock its flow-state steps are stamped
/// with, the maker of its timers, the sink of the log entries its steps return, and an optional
/// observer of the frames passing through. The clock, the factory, the sink and the tap belong to
/// whoever builds the environment and must outlive every pipeline built with it.
struct PipelineEnvironment {
    const ClockService* clock = nullptr;
    PipelineTimerFactory* timers = nullptr;
    LogSink* log = nullptr;
    /// None in normal use; pipelines test for it before every record.
    FrameTap* tap = nullptr;
};

} // namespace ov
