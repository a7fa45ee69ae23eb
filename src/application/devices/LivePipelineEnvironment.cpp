/*
 * Gathers the executor, clock, log and timers under one owner, making steady timers when the
 * caller passes none; clock and log get no such substitute, so a null one shows up as null in
 * view().
 */
#include "application/devices/LivePipelineEnvironment.h"

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "pipeline/environment/SteadyPipelineTimer.h"

#include <utility>

namespace ov {

LivePipelineEnvironment LivePipelineEnvironment::make(asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                                                      std::shared_ptr<LogSink> log,
                                                      std::shared_ptr<PipelineTimerFactory> timers) {
    return LivePipelineEnvironment{std::move(executor), std::move(clock), std::move(log),
                                   timers ? std::move(timers) : std::make_shared<SteadyPipelineTimerFactory>()};
}

} // namespace ov
