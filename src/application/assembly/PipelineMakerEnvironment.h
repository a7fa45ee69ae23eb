#pragma once

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "pipeline/environment/PipelineEnvironment.h"
#include "pipeline/environment/SteadyPipelineTimer.h"

#include <memory>

namespace ov {

/// What a pipeline maker lends every pipeline it makes: the clock, the log and the timers. Timers
/// given from outside (tests, the fuzzers' virtual timers) must outlive the maker's pipelines;
/// without them the environment owns Asio steady timers on each pipeline's queue. Shared by the
/// maker and every pipeline it built: each pipeline's queue reaches these through its environment
/// for as long as the pipeline runs.
struct PipelineMakerEnvironment {
    PipelineMakerEnvironment(std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                             PipelineTimerFactory* givenTimers)
        : clock(std::move(clock)), log(std::move(log)),
          ownTimers(givenTimers ? nullptr : std::make_unique<SteadyPipelineTimerFactory>()),
          timers(givenTimers ? givenTimers : ownTimers.get()) {}

    PipelineEnvironment environment() const { return PipelineEnvironment{clock.get(), timers, log.get(), nullptr}; }

    std::shared_ptr<ClockService> clock;
    std::shared_ptr<LogSink> log;
    /// The steady timers, unless the maker was given timers of its own.
    std::unique_ptr<PipelineTimerFactory> ownTimers;
    PipelineTimerFactory* timers;
};

} // namespace ov
