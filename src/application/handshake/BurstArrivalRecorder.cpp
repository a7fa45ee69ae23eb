/*
 * Times speed test bursts as their frames pass through. bodySink opens a burst when a frame's
 * header arrives, and end closes it into an arrival if the sequence still matches; progress then
 * decides whether that arrival is worth an event. State changes happen under the lock, while the
 * report callback runs after it is released. The isFinished flag is what keeps completion,
 * stopping, closing and adoption from reporting over one another.
 */
#include "application/handshake/BurstArrivalRecorder.h"

#include <algorithm>

namespace ov {

DiscardingBodySink& DiscardingBodySink::shared() noexcept {
    static DiscardingBodySink sink;
    return sink;
}

// An expected count is held to at least 1, which keeps the division in progress defined when 0 is
// requested.
BurstArrivalRecorder::BurstArrivalRecorder(std::uint32_t test, std::optional<std::int64_t> expectedBursts,
                                           const ClockService& clock, Report report)
    : test_(test),
      expectedBursts_(expectedBursts ? std::optional(std::clamp<std::int64_t>(*expectedBursts, 1, SpeedTestLimits::maximumBursts))
                                     : std::nullopt),
      clock_(clock), report_(std::move(report)), state_(State{}) {
    // The room is reserved from the held count, never from the computer's number as sent.
    if (expectedBursts_) {
        state_.withLock([&](State& s) { s.arrivals.reserve(static_cast<std::size_t>(*expectedBursts_)); });
    }
}

bool BurstArrivalRecorder::hasRoom(const State& state) const noexcept {
    return state.arrivals.size() < SpeedTestLimits::maximumArrivals;
}

FrameBodySink* BurstArrivalRecorder::bodySink(const wire::FrameHeader& header, const wire::SpeedTestPayload& payload) {
    if (payload.test != test_) {
        return nullptr;
    }
    // The clock is read before the lock is taken, so waiting for the lock does not count as
    // arrival time.
    const MonotonicInstant now = clock_.now();
    return state_.withLock([&](State& s) -> FrameBodySink* {
        if (s.isFinished) {
            return nullptr;
        }
        if (hasRoom(s)) {
            s.burst = Burst{header.sequence, now};
        } else {
            s.burst.reset();  // full: the body is still read off the link, but not timed
        }
        return &DiscardingBodySink::shared();
    });
}

// Must run with the state locked. Only a rise in the whole percentage is reported: were 200 bursts
// expected, the first gives 0 % and is reported because the mark starts at -1, the second gives 1
// %, and the third is still 1 % and stays silent. The last burst yields Completed instead of
// Received.
std::optional<BurstArrivalEvent> BurstArrivalRecorder::progress(State& s) const {
    if (!expectedBursts_) {
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(s.arrivals.size());
    const std::int64_t expected = *expectedBursts_;
    if (count >= expected) {
        s.isFinished = true;
        return BurstArrivalEvents::Completed{test_, s.arrivals};
    }
    const std::int64_t percent = count * 100 / expected;
    if (percent > s.reportedPercent) {
        s.reportedPercent = percent;
        return BurstArrivalEvents::Received{test_, count};
    }
    return std::nullopt;
}

void BurstArrivalRecorder::end(const wire::FrameHeader& header, FrameEnd ending) {
    if (ending == FrameEnd::abandoned) {
        state_.withLock([&](State& s) {
            if (s.burst && s.burst->sequence == header.sequence) {
                s.burst.reset();
            }
        });
        return;
    }
    const MonotonicInstant now = clock_.now();
    auto event = state_.withLock([&](State& s) -> std::optional<BurstArrivalEvent> {
        // A frame whose header was not timed, or whose burst was replaced by a newer one, has no
        // matching sequence and adds nothing.
        if (s.isFinished || !s.burst || s.burst->sequence != header.sequence || !hasRoom(s)) {
            return std::nullopt;
        }
        const Burst burst = *s.burst;
        s.burst.reset();
        // The last byte is never recorded earlier than the first.
        s.arrivals.push_back(wire::SpeedTestArrival{static_cast<std::uint32_t>(burst.sequence),
                                                    burst.firstByte.nanoseconds(),
                                                    std::max(now, burst.firstByte).nanoseconds()});
        return progress(s);
    });
    if (event && report_) {
        report_(std::move(*event));
    }
}

void BurstArrivalRecorder::adopt(BurstArrivalRecorder& early) {
    if (&early == this) {
        return;
    }
    // Named, not bound: a lambda that captures a structured binding does not compile with clang 14.
    auto taken = early.state_.withLock([](State& s) {
        auto taken = std::make_pair(std::move(s.arrivals), s.burst);
        s.arrivals.clear();
        s.burst.reset();
        s.isFinished = true;
        return taken;
    });
    auto& arrivals = taken.first;
    auto& burst = taken.second;
    auto event = state_.withLock([&](State& s) -> std::optional<BurstArrivalEvent> {
        if (s.isFinished) {
            return std::nullopt;
        }
        const std::size_t room = SpeedTestLimits::maximumArrivals - std::min(s.arrivals.size(), SpeedTestLimits::maximumArrivals);
        // Arrivals beyond the remaining room are dropped from the end.
        const std::size_t taken = std::min(room, arrivals.size());
        s.arrivals.insert(s.arrivals.end(), arrivals.begin(), arrivals.begin() + static_cast<std::ptrdiff_t>(taken));
        // A burst already open here takes precedence over the adopted one.
        if (!s.burst) {
            s.burst = burst;
        }
        // Several adopted arrivals give one event at most: 5 taken over out of 10 expected report
        // a single count of 5.
        return arrivals.empty() ? std::nullopt : progress(s);
    });
    if (event && report_) {
        report_(std::move(*event));
    }
}

std::vector<wire::SpeedTestArrival> BurstArrivalRecorder::stop() {
    return state_.withLock([](State& s) {
        s.burst.reset();
        s.isFinished = true;
        return s.arrivals;
    });
}

std::optional<std::vector<wire::SpeedTestArrival>> BurstArrivalRecorder::streamClosed() {
    return state_.withLock([](State& s) -> std::optional<std::vector<wire::SpeedTestArrival>> {
        // Only the first call to finish gets the arrivals, so closeStream cannot report an
        // interruption after completion.
        if (s.isFinished) {
            return std::nullopt;
        }
        s.isFinished = true;
        return s.arrivals;
    });
}

void BurstArrivalRecorder::closeStream() {
    if (auto arrivals = streamClosed(); arrivals && report_) {
        report_(BurstArrivalEvents::Interrupted{test_, std::move(*arrivals)});
    }
}

bool BurstArrivalRecorder::isFinished() const {
    return state_.withLock([](const State& s) { return s.isFinished; });
}

wire::SpeedTestReport speedTestReport(std::uint32_t test, wire::WireSpeedTestOutcome outcome,
                                      std::vector<wire::SpeedTestArrival> arrivals) {
    if (arrivals.size() > wire::SpeedTestReport::maximumArrivals) {
        arrivals.resize(wire::SpeedTestReport::maximumArrivals);
    }
    return wire::SpeedTestReport{test, outcome, std::move(arrivals)};
}

} // namespace ov
