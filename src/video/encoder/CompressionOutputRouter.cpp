/*
 * Turns each report about a submitted frame into an answer for the frame's receiver and a count
 * against the failure budget. `finish` claims the pending record by token, then packages good
 * output or goes through `fail`, which records the failure and delivers a drop. The gate is the
 * shared state: each locked call returns a result that is acted on after the lock is released.
 * Answers and the final failure notice are posted to the frame's own executor, where the gate is
 * asked again, because a preparation may have ended while they were queued. The overdue timer
 * fires once and is armed again after each check.
 */
#include "video/encoder/CompressionOutputRouter.h"

#include "core/common/EnumTokens.h"

#include <asio/post.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace ov::video {

namespace {

bool isRecreation(const EncoderFailureAction& action) {
    return std::holds_alternative<EncoderFailureAction::RecreateSession>(action.value);
}
bool isEnd(const EncoderFailureAction& action) {
    return std::holds_alternative<EncoderFailureAction::EndSession>(action.value);
}

/// The captured frame as far as packaging reads it: its sequence, generation and colour flag.
CapturedFrame packagingFrame(const PendingFrame& frame) {
    // Fields not set here keep their defaults, so a packager that starts reading another one needs
    // it copied here first.
    CapturedFrame captured;
    captured.sequence = frame.sequence;
    captured.generation = frame.generation;
    captured.carriesColourSpace = frame.carriesColourSpace;
    return captured;
}

} // namespace

std::shared_ptr<CompressionOutputRouter> CompressionOutputRouter::make(std::shared_ptr<Gate> gate, PostCommand post,
                                                                       std::shared_ptr<LogSink> log,
                                                                       std::shared_ptr<ClockService> clock,
                                                                       asio::any_io_executor timers) {
    // The constructor is private, which `std::make_shared` cannot reach. Shared ownership is
    // required all the same: the timers get their weak pointer from `weak_from_this`.
    return std::shared_ptr<CompressionOutputRouter>(
        new CompressionOutputRouter(std::move(gate), std::move(post), std::move(log), std::move(clock), std::move(timers)));
}

CompressionOutputRouter::CompressionOutputRouter(std::shared_ptr<Gate> gate, PostCommand post, std::shared_ptr<LogSink> log,
                                                 std::shared_ptr<ClockService> clock, asio::any_io_executor timers)
    : gate_(std::move(gate)), post_(std::move(post)), log_(std::move(log)), clock_(std::move(clock)),
      timers_(std::move(timers)) {}

// Can run inside a timer's coroutine, when the pointer locked there turns out to be the last
// owner.
CompressionOutputRouter::~CompressionOutputRouter() {
    const std::lock_guard lock(timersMutex_);
    for (const auto& handle : armed_) {
        handle.cancel();
    }
}

// Finished handles are swept out before the new one is added, so the list does not grow with each
// timer ever started.
void CompressionOutputRouter::remember(Task<void> task) {
    const std::lock_guard lock(timersMutex_);
    std::erase_if(armed_, [](const TaskHandle<void>& handle) { return handle.isFinished(); });
    armed_.push_back(task.release());
}

void CompressionOutputRouter::finish(std::uint64_t token, std::int32_t status, std::uint32_t flags,
                                     const EncodedPicture* sample) {
    // Claimed before the status is looked at, so a late report for an answered frame neither
    // counts as a failure nor delivers a second answer.
    auto claimed = gate_->withLock([token](EncoderGate& gate) { return gate.claim(token); });
    if (!claimed) {
        return; // answered already (overdue), or emptied by `invalidate`
    }
    const auto& frame = *claimed;
    // A non-zero status outranks the rest: status -5 with the dropped flag and a sample still
    // counts as a rejected output.
    if (status != 0) {
        fail(frame, {EncoderFailureKind::outputRejected, status}, false);
        return;
    }
    // Only this bit is tested: flags 3 gives 3 & 2 = 2, a drop, while flags 1 gives 0.
    const bool droppedFlag = (flags & EncodeInfoFlags::frameDropped) != 0;
    if (sample != nullptr && !droppedFlag) {
        if (sample->lengthPrefixedUnits.empty()) {
            fail(frame, {EncoderFailureKind::outputMissing, 0}, false);
            return;
        }
        auto packaged = EncodedFramePackager::package(*sample, frame.settings, packagingFrame(frame), frame.request,
                                                      clock_->now(), pool_.get());
        if (!packaged.frame) {
            fail(frame, {EncoderFailureKind::outputRejected, packaged.status}, false);
            return;
        }
        // Recorded before the answer is posted, so the gate already knows of the success when the
        // receiver runs.
        gate_->withLock([&frame](EncoderGate& gate) { gate.recordSuccess(frame); });
        deliver(EncodeAnswer{std::move(*packaged.frame)}, frame);
        return;
    }
    // A rate control drop bypasses `fail` and its failure log, yet a run of them can still lead to
    // a new session or the end of the budget.
    if (sample == nullptr && droppedFlag) {
        const auto outcome = gate_->withLock([&frame](EncoderGate& gate) { return gate.recordDroppedFrame(frame); });
        if (outcome && isRecreation(outcome->action)) {
            recreateAfter(frame, fmt::format("{} frames in a row without output", EncoderFailureBudget::consecutiveFailureLimit));
        }
        deliver(EncodeAnswer{EncodeAnswer::Dropped{frame.sequence, EncodeDropReason::of(EncodeDropReason::Case::droppedByRateControl)}},
                frame);
        // Comes after `deliver` because both post to the same executor: the frame's drop is queued
        // ahead of the notice that the encoder failed.
        if (outcome && isEnd(outcome->action)) {
            reportBudgetSpent(frame.target, frame.lifetime);
        }
        return;
    }
    // Two cases are left: no sample and no dropped flag, or a sample that came together with the
    // flag.
    fail(frame, {EncoderFailureKind::outputMissing, 0}, false);
}

// Only takes the record. Nothing is counted or delivered, so a caller that receives one still has
// to answer the frame.
std::optional<PendingFrame> CompressionOutputRouter::rejectSubmission(std::uint64_t token) {
    return gate_->withLock([token](EncoderGate& gate) { return gate.claim(token); });
}

void CompressionOutputRouter::recreateAfter(const PendingFrame& frame, std::string reason) {
    log_->warning(LogCategory::compressedVideo, reason + ": creating the session again");
    // Names the session the frame was submitted to, so a command that arrives after a replacement
    // can be told from one for the live session.
    post_(RouterSessionCommand{RouterSessionCommand::Recreate{frame.sessionSerial}});
}

// Expects a frame already claimed from the gate and does not check for it.
void CompressionOutputRouter::fail(const PendingFrame& frame, const EncoderFailure& failure, bool sessionIsHung) {
    const auto now = clock_->now();
    const auto outcome = gate_->withLock(
        [&](EncoderGate& gate) { return gate.recordFailure(frame, failure, sessionIsHung, now); });
    if (outcome && isRecreation(outcome->action)) {
        recreateAfter(frame, sessionIsHung ? std::string("The session left a frame unanswered")
                                           : fmt::format("{} encoder failures in a row",
                                                         EncoderFailureBudget::consecutiveFailureLimit));
    }
    // Missing output is reported without its status. An overdue frame therefore reaches the
    // receiver as `emptyOutput`, and `overdueStatus` goes only to the gate's record.
    const auto reason = failure.kind == EncoderFailureKind::outputMissing ? EncodeDropReason::of(EncodeDropReason::Case::emptyOutput)
                                                                          : EncodeDropReason::encoderFailed(failure.status);
    deliver(EncodeAnswer{EncodeAnswer::Dropped{frame.sequence, reason}}, frame);
    // The drop above is delivered even when the gate gives no outcome; only the log and the end of
    // the budget depend on one.
    if (outcome) {
        if (outcome->log) {
            writeLog(*outcome->log);
        }
        if (isEnd(outcome->action)) {
            reportBudgetSpent(frame.target, frame.lifetime);
        }
    }
}

void CompressionOutputRouter::deliver(EncodeAnswer answer, const PendingFrame& frame) {
    if (!frame.target.queue) {
        return; // nowhere to deliver: the answer and its lease go now
    }
    // Captures the gate and a copy of the frame but not the router, so a queued answer does not
    // need the router to be alive.
    asio::post(frame.target.queue, [gate = gate_, answer = std::move(answer), frame]() mutable {
        // Asked when the handler runs, not when it is posted, since the encoder may have been
        // prepared again or invalidated in between.
        const auto verdict = gate->withLock([&frame](const EncoderGate& g) { return g.verdict(frame); });
        if (verdict == DeliveryVerdict::suppress || !frame.target.output) {
            return;
        }
        // The locked pointer keeps the encoder alive for the whole callback.
        const auto encoder = frame.target.encoder.lock();
        if (!encoder) {
            return;
        }
        if (verdict == DeliveryVerdict::deliverAsDrop) {
            // Only the sequence is carried over; the assignment lets go of the encoded picture.
            answer = EncodeAnswer{EncodeAnswer::Dropped{frame.sequence, EncodeDropReason::of(EncodeDropReason::Case::notPrepared)}};
        }
        frame.target.output->frameEncoderDidAnswer(*encoder, std::move(answer));
    });
}

void CompressionOutputRouter::scheduleOverdueCheck() {
    const auto deadline = gate_->withLock([](EncoderGate& gate) { return gate.armOverdueCheck(); });
    if (!deadline) {
        return;
    }
    // The clock is captured as an owner because the sleep uses it while the router is held only
    // weakly.
    remember(spawnTask(timers_, [clock = clock_, at = *deadline, weak = weak_from_this()]() -> asio::awaitable<void> {
        co_await clock->sleep(at);
        if (const auto self = weak.lock()) {
            self->expireOverdueFrames(clock->now());
        }
    }));
}

void CompressionOutputRouter::expireOverdueFrames(MonotonicInstant at) {
    // All overdue frames are claimed under one lock, then failed one by one outside it. Three
    // overdue frames make three recorded failures.
    const auto overdue = gate_->withLock([at](EncoderGate& gate) { return gate.claimOverdue(at); });
    for (const auto& frame : overdue) {
        log_->warning(LogCategory::compressedVideo,
                      fmt::format("Frame {} got no answer from the encoder within {:.1f} s", frame.sequence.value(),
                                  EncoderGate::answerDeadline.seconds()));
        fail(frame, {EncoderFailureKind::outputMissing, overdueStatus}, true);
    }
    // Runs even when nothing was overdue, since younger frames may still be waiting and the timer
    // that led here is spent.
    scheduleOverdueCheck();
}

void CompressionOutputRouter::reportBudgetSpent(const DeliveryTarget& target, std::uint64_t lifetime) {
    log_->error(LogCategory::compressedVideo,
                "The encoder failed beyond its budget; it takes frames again only when prepared anew");
    // Posted before the queue is checked, so the session is retired even when there is no one to
    // tell.
    post_(RouterSessionCommand{RouterSessionCommand::Retire{}});
    if (!target.queue) {
        return;
    }
    asio::post(target.queue, [gate = gate_, target, lifetime] {
        // If the frame belonged to lifetime 4 and the gate has reached 5 by now, the notice is
        // discarded.
        const bool current = gate->withLock([lifetime](const EncoderGate& g) { return g.lifetime() == lifetime; });
        const auto encoder = target.encoder.lock();
        if (current && encoder && target.output) {
            target.output->frameEncoderDidFail(*encoder, FrameEncoderFailure(FrameEncoderFailure::Case::failedBeyondBudget));
        }
    });
}

// A decision that is neither a report nor a flush writes nothing.
void CompressionOutputRouter::writeLog(const RateLimitedLogLimiter<EncoderFailure>::Decision& decision) {
    using Limiter = RateLimitedLogLimiter<EncoderFailure>;
    if (const auto* report = std::get_if<Limiter::Report>(&decision)) {
        write(report->summary);
        return;
    }
    if (const auto* flush = std::get_if<Limiter::ScheduleFlush>(&decision)) {
        // A negative wait is raised to zero: -0.2 s becomes 0 and the flush is due at once.
        const auto at = clock_->now() + std::max(flush->after, TimeSpan::seconds(0));
        remember(spawnTask(timers_, [clock = clock_, at, weak = weak_from_this()]() -> asio::awaitable<void> {
            co_await clock->sleep(at);
            if (const auto self = weak.lock()) {
                // Read again after the sleep, so the gate judges the flush by the actual time and
                // not the planned one.
                const auto now = clock->now();
                const auto summary = self->gate_->withLock([now](EncoderGate& gate) { return gate.flushLog(now); });
                if (summary) {
                    self->write(*summary);
                }
            }
        }));
    }
}

// One line stands for several failures: after three, it shows the kind and status of the latest
// and the count 3.
void CompressionOutputRouter::write(const LogSummary<EncoderFailure>& summary) {
    log_->warning(LogCategory::compressedVideo,
                  fmt::format("Encoder failure: {}, status {}; {} since the last report", toToken(summary.latestDetail.kind),
                              summary.latestDetail.status, summary.occurrences));
}

} // namespace ov::video
