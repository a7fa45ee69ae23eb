#include "transport/listener/IncomingConnectionTally.h"

#include "core/logging/LogSink.h"

#include <asio/strand.hpp>
#include <fmt/format.h>

namespace ov {

std::shared_ptr<IncomingConnectionTally> IncomingConnectionTally::make(ClockService& clock, LogSink& log,
                                                                       asio::any_io_executor executor) {
    return std::shared_ptr<IncomingConnectionTally>(new IncomingConnectionTally(clock, log, std::move(executor)));
}

// The summary task runs on a strand of its own: cancelling a task emits its signal on the task's
// executor, which must not run that beside the task itself on another thread of the pool.
IncomingConnectionTally::IncomingConnectionTally(ClockService& clock, LogSink& log, asio::any_io_executor executor)
    : clock_(clock), log_(log), executor_(asio::make_strand(std::move(executor))), state_(State{}) {}

IncomingConnectionTally::~IncomingConnectionTally() {
    // The scheduled summary is cancelled outside the lock; counts since the last one are dropped.
    Task<void> report = state_.withLock([](State& state) { return std::move(state.report); });
    report.cancel();
}

void IncomingConnectionTally::count(Event event, std::int64_t times) {
    if (times <= 0) {
        return;
    }
    const MonotonicInstant now = clock_.now();
    const auto at = state_.withLock([&](State& state) -> std::optional<MonotonicInstant> {
        switch (event.kind) {
            case Event::Kind::accepted: state.counts.accepted += times; break;
            case Event::Kind::refused: state.counts.refused += times; break;
            case Event::Kind::proven: state.counts.proven += times; break;
            case Event::Kind::unproven:
                switch (event.ending) {
                    case UnprovenEnding::silentUntilProofDeadline: state.counts.silent += times; break;
                    case UnprovenEnding::closedWithoutData: state.counts.closedWithoutData += times; break;
                    case UnprovenEnding::declined: state.counts.declined += times; break;
                }
                break;
        }
        if (state.isScheduled) {
            return std::nullopt;
        }
        state.isScheduled = true;
        MonotonicInstant at = now + firstReportDelay;
        if (state.lastReport && at < *state.lastReport + reportInterval) {
            at = *state.lastReport + reportInterval;
        }
        return at;
    });
    if (!at) {
        return;
    }
    std::weak_ptr<IncomingConnectionTally> weak = weak_from_this();
    Task<void> task = clock_.task(executor_, *at, [weak]() -> asio::awaitable<void> {
        if (auto self = weak.lock()) {
            self->writeReport();
        }
        co_return;
    });
    // The task is stored after it was made, outside the lock; the flag above already keeps a racing
    // count from scheduling a second summary.
    Task<void> previous = state_.withLock([&](State& state) { return std::exchange(state.report, std::move(task)); });
    previous.release();
}

void IncomingConnectionTally::writeReport() {
    const MonotonicInstant now = clock_.now();
    const Counts counts = state_.withLock([&](State& state) {
        const Counts taken = state.counts;
        state.counts = Counts{};
        state.lastReport = now;
        state.isScheduled = false;
        // The running task gives up its own slot; releasing keeps it from cancelling itself.
        state.report.release();
        return taken;
    });
    log_.info(LogCategory::transport,
              fmt::format("Incoming connections since the last count: {} accepted, {} proven, {} declined, {} closed "
                          "before a valid preamble ({} before any byte, {} silent or invalid), {} refused",
                          counts.accepted, counts.proven, counts.declined, counts.silent + counts.closedWithoutData,
                          counts.closedWithoutData, counts.silent, counts.refused));
}

} // namespace ov
