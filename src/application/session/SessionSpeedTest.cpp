/*
 * Runs a burst timing test for the computer and reports the result on the connection that asked
 * for it. A start either begins recording at once or leaves the run waiting for its stream; the
 * stream's arrival or the overdue input then settles that wait. The recorder and the sleeper both
 * report through the mailbox, so their news comes back as inputs to `handle`. The optional run is
 * the shared state: connection and test number tie an input to it, and a set recorder means the
 * wait is over. Reported endings pass through `finish`.
 */
#include "application/session/SessionSpeedTest.h"

#include "application/session/VideoStreamRouter.h"

#include <algorithm>
#include <string>

namespace ov {

namespace {
namespace I = SessionInputs;
namespace B = BurstArrivalEvents;

std::string outcomeName(wire::WireSpeedTestOutcome outcome) {
    return std::string(wire::toToken(outcome));
}
} // namespace

SessionSpeedTest::SessionSpeedTest(asio::any_io_executor strand, std::shared_ptr<ClockService> clock, LogSink& log,
                                   std::shared_ptr<DisplaySessionMailbox> mailbox, SessionSpeedTestHost& host)
    : strand_(std::move(strand)), clock_(std::move(clock)), log_(log), mailbox_(std::move(mailbox)), host_(host) {}

asio::awaitable<void> SessionSpeedTest::respond(const session::Reading::SpeedTestStarted& reading,
                                                const ConnectionID& connection) {
    const auto& start = reading.start;
    // A refused start gets its report straight away and leaves a run already in progress
    // untouched.
    if (!host_.acceptsComputerOn(connection)) {
        host_.send(speedTestReport(start.test, wire::WireSpeedTestOutcome::refused, {}), connection);
        return session::done();
    }
    // The earlier run is finished before the new one takes its place, because `finish` reads the
    // connection, test number and recorder from it. A run still waiting for its stream has no
    // recorder and reports no arrivals.
    if (run_) {
        auto arrivals = run_->recorder ? run_->recorder->stop() : std::vector<wire::SpeedTestArrival>{};
        finish(wire::WireSpeedTestOutcome::cancelled, std::move(arrivals));
    }
    // Assigned, not emplaced: clang 14 takes the nested type for not default-constructible.
    run_ = Run{};
    run_->connection = connection;
    run_->start = start;
    log_.info(LogCategory::displaySession, "speed test " + std::to_string(start.test) + " on " +
                                               connection.uuidString() + ": " + std::to_string(start.bursts) +
                                               " bursts of " + std::to_string(start.burstBytes) + " bytes on stream " +
                                               std::to_string(start.stream));
    if (host_.videoStream(connection, start.stream)) {
        beginBursts();
        return session::done();
    }
    // The sleeper holds copies of the clock, mailbox, connection and test number rather than this
    // object. It only posts an input when time is up, and `handle` decides whether that input
    // still matters.
    run_->overdue = spawnTask(strand_,
                              [sleeper = clock_, mailbox = mailbox_, connection, test = start.test,
                               until = clock_->now() + burstStreamWait]() -> asio::awaitable<void> {
                                  co_await sleeper->sleep(until);
                                  mailbox->yield(I::BurstStreamOverdue{connection, test});
                              });
    return session::done();
}

void SessionSpeedTest::beginBursts() {
    if (!run_) {
        return;
    }
    auto& run = *run_;
    // Without the stream nothing changes, and the overdue wait keeps running.
    auto* stream = host_.videoStream(run.connection, run.start.stream);
    if (!stream) {
        return;
    }
    run.overdue.cancel();
    // The recorder reserves room for the bursts held to what one report carries, never for the
    // computer's count as sent.
    auto recorder = std::make_shared<BurstArrivalRecorder>(
        run.start.test, static_cast<std::int64_t>(run.start.bursts), *clock_,
        [mailbox = mailbox_, connection = run.connection](BurstArrivalEvent event) {
            mailbox->yield(I::Bursts{connection, std::move(event)});
        });
    // The larger frame limit and the recorder are set before the stream is attached, so a stream
    // that starts here has both in place for its first burst.
    stream->raiseBurstLimit(SpeedTestLimits::burstFrameLength(run.start.burstBytes));
    stream->recordBursts(recorder);
    stream->attachIfNeeded();
    // From here on the run counts as recording: a late overdue input is ignored, and
    // `streamArrived` does not begin the bursts again.
    run.recorder = std::move(recorder);
}

asio::awaitable<void> SessionSpeedTest::respond(const session::Reading::SpeedTestCancelled& reading,
                                                const ConnectionID& connection) {
    // A cancel must name the current run. If test 7 was replaced by test 8 on the same connection,
    // a late cancel for 7 leaves 8 running.
    if (!run_ || run_->connection != connection || run_->start.test != reading.test) {
        return session::done();
    }
    auto arrivals = run_->recorder ? run_->recorder->stop() : std::vector<wire::SpeedTestArrival>{};
    finish(wire::WireSpeedTestOutcome::cancelled, std::move(arrivals));
    return session::done();
}

asio::awaitable<void> SessionSpeedTest::handle(const SessionInputs::Bursts& input) {
    const auto& event = input.event;
    const auto test = std::visit([](const auto& e) { return e.test; }, event);
    // Events wait in the mailbox, so one from a run that has since ended or been replaced can
    // still turn up here; it is dropped.
    if (!run_ || run_->connection != input.connection || run_->start.test != test) {
        return session::done();
    }
    if (const auto* received = std::get_if<B::Received>(&event)) {
        run_->received = received->count;
    } else if (const auto* completed = std::get_if<B::Completed>(&event)) {
        run_->received = static_cast<std::int64_t>(completed->arrivals.size());
        finish(wire::WireSpeedTestOutcome::completed, completed->arrivals);
    } else if (const auto* interrupted = std::get_if<B::Interrupted>(&event)) {
        finish(wire::WireSpeedTestOutcome::cancelled, interrupted->arrivals);
    }
    return session::done();
}

asio::awaitable<void> SessionSpeedTest::handle(const SessionInputs::BurstStreamOverdue& input) {
    // The timeout may already be queued when the stream arrives, and cancelling the sleeper does
    // not take it back. The recorder check keeps it from refusing a run that has begun.
    if (!run_ || run_->connection != input.connection || run_->start.test != input.test || run_->recorder) {
        return session::done();
    }
    finish(wire::WireSpeedTestOutcome::refused, {});
    return session::done();
}

void SessionSpeedTest::streamReplaced(const ConnectionID& connection, std::uint8_t index) {
    // A run without a recorder has timed nothing yet, so it goes on waiting and may still begin
    // with the new stream.
    if (run_ && run_->connection == connection && run_->start.stream == index && run_->recorder) {
        // The bursts' stream was replaced: what it timed is all the test gets.
        finish(wire::WireSpeedTestOutcome::cancelled, run_->recorder->stop());
    }
}

void SessionSpeedTest::streamArrived(const ConnectionID& connection, std::uint8_t index) {
    if (run_ && run_->connection == connection && run_->start.stream == index && !run_->recorder) {
        beginBursts();
    }
}

void SessionSpeedTest::finish(wire::WireSpeedTestOutcome outcome, std::vector<wire::SpeedTestArrival> arrivals) {
    if (!run_) {
        return;
    }
    // The run is moved out and cleared before the host is called, so a second call finds no run
    // and sends no second report.
    auto run = std::move(*run_);
    run_.reset();
    run.overdue.cancel();
    if (run.recorder) {
        // Looked up again because the stream may be gone by now; the report is sent either way.
        if (auto* stream = host_.videoStream(run.connection, run.start.stream)) {
            // The bursts' larger frames end with the test.
            stream->stopRecordingBursts(run.recorder);
        }
    }
    // Counted before the arrivals are moved into the report, as the log line below still needs the
    // number.
    const auto timed = arrivals.size();
    host_.send(speedTestReport(run.start.test, outcome, std::move(arrivals)), run.connection);
    log_.info(LogCategory::displaySession, "speed test " + std::to_string(run.start.test) + " " + outcomeName(outcome) +
                                               ": " + std::to_string(timed) + " of " +
                                               std::to_string(run.start.bursts) + " bursts timed");
}

// Bypasses `finish`, which would send a report on the forgotten connection; whatever the recorder
// had timed is dropped.
void SessionSpeedTest::connectionForgotten(const ConnectionID& connection) {
    if (!run_ || run_->connection != connection) {
        return;
    }
    run_->overdue.cancel();
    if (run_->recorder) {
        run_->recorder->stop();
    }
    run_.reset();
}

// Ends only the wait: the run and its recorder stay in place, and no report is sent.
void SessionSpeedTest::stop() {
    if (run_) {
        run_->overdue.cancel();
    }
}

std::optional<ProgressFraction> SessionSpeedTest::progress() const {
    if (!run_) {
        return std::nullopt;
    }
    // The lower bound of 1 avoids dividing by zero when a start asks for no bursts. With 5 of 20
    // bursts received the fraction is 0.25, and a run still waiting gives 0.
    const double expected = std::max<double>(run_->start.bursts, 1.0);
    return ProgressFraction(static_cast<double>(run_->received) / expected);
}

} // namespace ov
