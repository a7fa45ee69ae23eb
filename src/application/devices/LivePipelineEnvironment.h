#pragma once

#include "pipeline/environment/PipelineEnvironment.h"

#include <asio/any_io_executor.hpp>

#include <memory>

namespace ov {

class ClockService;
class LogSink;
class PipelineTimerFactory;

/// What the display's live device pipelines (camera, microphone) read while they run: their
/// executor, clock, log and timers. A hub's maker of pipelines holds one; each pipeline it makes
/// keeps it alive through the output that carries the pipeline's reports to the hub, because the
/// pipeline's own environment holds plain pointers into it.
struct LivePipelineEnvironment {
    asio::any_io_executor executor;
    std::shared_ptr<ClockService> clock;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<PipelineTimerFactory> timers;

    /// Timers run on the executor's dispatch unless `timers` gives others (tests drive their own).
    static LivePipelineEnvironment make(asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                                        std::shared_ptr<LogSink> log, std::shared_ptr<PipelineTimerFactory> timers);

    /// The pipeline's view of it, valid while this lives; no frame tap.
    PipelineEnvironment view() const { return PipelineEnvironment{clock.get(), timers.get(), log.get(), nullptr}; }
};

} // namespace ov
