/*
 * Runs one speed test at a time, from the computer's request to the report sent back. A test
 * starts recording at once if its stream is there, and otherwise waits for it under a deadline.
 * The recorder and the deadline both answer through the mailbox, so their inputs may arrive after
 * the test has changed; handlers compare connection and test number before acting. Tests end
 * through finishSpeedTest, which reports, or dropSpeedTest, which does not.
 */
#include "application/session/DisplaySession.h"

#include <algorithm>

namespace ov {

namespace {
namespace I = SessionInputs;
namespace B = BurstArrivalEvents;

std::string outcomeName(wire::WireSpeedTestOutcome outcome) { return std::string(wire::toToken(outcome)); }
} // namespace

// Refuses a connection that is not held or whose computer is not accepted, and leaves a running
// test untouched in that case. An accepted request replaces the running test, whichever connection
// it belongs to.
void DisplaySession::startSpeedTest(const wire::SpeedTestStart& start, const ConnectionID& connection) {
    const auto* adopted = find(connection);
    if (!adopted || !adopted->handshake->isComputerAccepted()) {
        send(speedTestReport(start.test, wire::WireSpeedTestOutcome::refused, {}), connection);
        return;
    }
    if (speedTest_) {
        // Without a recorder no bursts were timed, so the cancelled test reports an empty list.
        auto arrivals = speedTest_->recorder ? speedTest_->recorder->stop() : std::vector<wire::SpeedTestArrival>{};
        finishSpeedTest(wire::WireSpeedTestOutcome::cancelled, std::move(arrivals));
    }
    // Assigned, not emplaced: clang 14 takes the nested type for not default-constructible.
    speedTest_ = SpeedTestRun{};
    speedTest_->connection = connection;
    speedTest_->start = start;
    log().info(LogCategory::displaySession, "speed test " + std::to_string(start.test) + " on " +
                                                connection.uuidString() + ": " + std::to_string(start.bursts) +
                                                " bursts of " + std::to_string(start.burstBytes) + " bytes on stream " +
                                                std::to_string(start.stream));
    if (pictures_.stream(connection, start.stream) != nullptr) {
        beginBursts();
        return;
    }
    // The task captures the mailbox and the test's identity, not the session. When the deadline
    // passes it posts an input, and burstStreamOverdue decides whether that still matters.
    speedTest_->overdue =
        spawnTask(strand(), [sleeper = environment_.clock, mailbox = mailbox_, connection, test = start.test,
                             until = clock().now() + burstStreamWait]() -> asio::awaitable<void> {
            co_await sleeper->sleep(until);
            mailbox->yield(I::BurstStreamOverdue{connection, test});
        });
}

// Does nothing while the stream is missing, leaving the deadline running, so it can be tried
// before the stream has arrived.
void DisplaySession::beginBursts() {
    if (!speedTest_) {
        return;
    }
    auto& run = *speedTest_;
    auto* adopted = find(run.connection);
    if (!adopted) {
        return;
    }
    auto* const stream = pictures_.stream(run.connection, run.start.stream);
    if (stream == nullptr) {
        return;
    }
    // An overdue input may already be in the mailbox when this cancels the task; the recorder set
    // below makes burstStreamOverdue ignore it.
    run.overdue.cancel();
    // The recorder reserves room for the bursts held to what one report carries, never for the
    // computer's count as sent.
    auto recorder = std::make_shared<BurstArrivalRecorder>(
        run.start.test, static_cast<std::int64_t>(run.start.bursts), clock(),
        [mailbox = mailbox_, connection = run.connection](BurstArrivalEvent event) {
            mailbox->yield(I::Bursts{connection, std::move(event)});
        });
    // The larger frame limit and the recorder are in place before the stream is attached, so the
    // first burst can be accepted and timed.
    stream->raiseBurstLimit(SpeedTestLimits::burstFrameLength(run.start.burstBytes));
    stream->recordBursts(recorder);
    stream->attachIfNeeded();
    run.recorder = std::move(recorder);
}

// Both connection and test number must match, so a late cancel for test 4 does not stop test 5.
void DisplaySession::cancelSpeedTest(std::uint32_t test, const ConnectionID& connection) {
    if (!speedTest_ || speedTest_->connection != connection || speedTest_->start.test != test) {
        return;
    }
    auto arrivals = speedTest_->recorder ? speedTest_->recorder->stop() : std::vector<wire::SpeedTestArrival>{};
    finishSpeedTest(wire::WireSpeedTestOutcome::cancelled, std::move(arrivals));
}

void DisplaySession::burstsReported(const ConnectionID& connection, const BurstArrivalEvent& event) {
    const auto test = std::visit([](const auto& e) { return e.test; }, event);
    if (!speedTest_ || speedTest_->connection != connection || speedTest_->start.test != test) {
        return;
    }
    // A received count only moves the progress, while the other two events end the test with the
    // arrivals they carry.
    if (const auto* received = std::get_if<B::Received>(&event)) {
        speedTest_->received = received->count;
    } else if (const auto* completed = std::get_if<B::Completed>(&event)) {
        speedTest_->received = static_cast<std::int64_t>(completed->arrivals.size());
        finishSpeedTest(wire::WireSpeedTestOutcome::completed, completed->arrivals);
    } else if (const auto* interrupted = std::get_if<B::Interrupted>(&event)) {
        finishSpeedTest(wire::WireSpeedTestOutcome::cancelled, interrupted->arrivals);
    }
}

// A recorder means the stream came in time, so the refusal applies only to a test still waiting
// for it.
void DisplaySession::burstStreamOverdue(const ConnectionID& connection, std::uint32_t test) {
    if (!speedTest_ || speedTest_->connection != connection || speedTest_->start.test != test ||
        speedTest_->recorder) {
        return;
    }
    finishSpeedTest(wire::WireSpeedTestOutcome::refused, {});
}

void DisplaySession::finishSpeedTest(wire::WireSpeedTestOutcome outcome, std::vector<wire::SpeedTestArrival> arrivals) {
    if (!speedTest_) {
        return;
    }
    // Moved out and cleared before anything is sent, so a second call finds no test and one run
    // cannot be reported twice.
    auto run = std::move(*speedTest_);
    speedTest_.reset();
    run.overdue.cancel();
    if (run.recorder) {
        // The stream is looked up only while the connection is still held; the report is sent
        // either way.
        if (auto* stream = find(run.connection) ? pictures_.stream(run.connection, run.start.stream) : nullptr) {
            // The bursts' larger frames end with the test.
            stream->stopRecordingBursts(run.recorder);
        }
    }
    // Counted before the list is moved into the report, as the log line needs it afterwards.
    const auto timed = arrivals.size();
    send(speedTestReport(run.start.test, outcome, std::move(arrivals)), run.connection);
    log().info(LogCategory::displaySession, "speed test " + std::to_string(run.start.test) + " " + outcomeName(outcome) +
                                                ": " + std::to_string(timed) + " of " +
                                                std::to_string(run.start.bursts) + " bursts timed");
}

// Ends the test without a report or log line, and leaves a test on another connection alone.
void DisplaySession::dropSpeedTest(const ConnectionID& connection) {
    if (!speedTest_ || speedTest_->connection != connection) {
        return;
    }
    speedTest_->overdue.cancel();
    if (speedTest_->recorder) {
        speedTest_->recorder->stop();
    }
    speedTest_.reset();
}

std::optional<ProgressFraction> DisplaySession::speedTestProgress() const {
    if (!speedTest_) {
        return std::nullopt;
    }
    // At least 1, so a request for zero bursts gives 0 / 1 = 0 instead of dividing by zero. With
    // 20 of 80 bursts received the fraction is 0.25.
    const double expected = std::max<double>(speedTest_->start.bursts, 1.0);
    return ProgressFraction(static_cast<double>(speedTest_->received) / expected);
}

} // namespace ov
