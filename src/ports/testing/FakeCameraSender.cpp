/*
 * Plays a camera connection in memory, so that a test decides when a frame counts as written and
 * when the connection ends. An accepted frame waits in `inFlight_` until `finishSending` or `end`
 * takes it out; a refused one completes without entering it. One mutex guards the state, and
 * `complete` and `reportEnd` lock it themselves, so their callers must have released it first.
 */
#include "ports/testing/FakeCameraSender.h"

#include <asio/post.hpp>

namespace ov::testing {

void FakeCameraSender::attach(std::shared_ptr<CameraSenderOutput> output, asio::any_io_executor deliveringOn) {
    {
        const std::lock_guard lock(mutex_);
        output_ = std::move(output);
        queue_ = std::move(deliveringOn);
    }
    // An end that came before there was an output to tell is reported here.
    reportEnd();
}

void FakeCameraSender::send(OutboundFrame frame) {
    const auto sequence = FrameSequenceNumber(frame.header.sequence);
    std::optional<FrameSendFailure> refusal;
    {
        const std::lock_guard lock(mutex_);
        // The closure is tested first, so a malformed frame sent after the end completes
        // `connectionClosed`, not `malformed`.
        if (closure_) {
            refusal = FrameSendFailure::connectionClosed;
        } else if (!isWellFormedCameraFrame(frame)) {
            refusal = FrameSendFailure::malformed;
        } else if (static_cast<std::int64_t>(inFlight_.size()) >= maximumInFlight_) {
            // With a maximum of 1, the first frame compares 0 >= 1 and is accepted; a second
            // compares 1 >= 1 and lands here.
            refusal = FrameSendFailure::limitExceeded;
        } else {
            Written written{frame.header, {}};
            const auto first = frame.lease->firstSection();
            const auto second = frame.lease->secondSection();
            written.bytes.reserve(first.size() + second.size());
            written.bytes.insert(written.bytes.end(), first.begin(), first.end());
            written.bytes.insert(written.bytes.end(), second.begin(), second.end());
            inFlight_.push_back(std::move(written));
        }
    }
    // A refused frame gives up its lease too, and may have come without one.
    if (frame.lease) {
        frame.lease->release();
    }
    if (refusal) {
        complete(sequence, FrameSendOutcome::failed(*refusal));
    }
}

std::optional<FakeCameraSender::Written> FakeCameraSender::finishSending(FrameSendTimings timings) {
    std::optional<Written> written;
    {
        const std::lock_guard lock(mutex_);
        if (inFlight_.empty()) {
            return std::nullopt;
        }
        written = std::move(inFlight_.front());
        inFlight_.pop_front();
    }
    complete(FrameSequenceNumber(written->header.sequence), FrameSendOutcome::sent(timings));
    return written;
}

void FakeCameraSender::end(ConnectionClosureCause cause) {
    std::deque<Written> unfinished;
    {
        const std::lock_guard lock(mutex_);
        if (closure_) {
            return;
        }
        // Closing and emptying share one lock, so no `send` can add a frame in between that would
        // never complete.
        closure_ = std::move(cause);
        unfinished.swap(inFlight_);
    }
    for (const auto& frame : unfinished) {
        complete(FrameSequenceNumber(frame.header.sequence), FrameSendOutcome::failed(FrameSendFailure::connectionClosed));
    }
    reportEnd();
}

std::int64_t FakeCameraSender::framesInFlight() const {
    const std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(inFlight_.size());
}

bool FakeCameraSender::isClosed() const {
    const std::lock_guard lock(mutex_);
    return closure_.has_value();
}

void FakeCameraSender::complete(FrameSequenceNumber sequence, FrameSendOutcome outcome) {
    std::shared_ptr<CameraSenderOutput> output;
    asio::any_io_executor queue;
    {
        const std::lock_guard lock(mutex_);
        if (!output_) {
            return;
        }
        output = output_;
        queue = queue_;
    }
    // `shared_from_this` keeps the sender alive until the handler has run; it needs a sender owned
    // by a `shared_ptr` and throws `std::bad_weak_ptr` otherwise.
    asio::post(queue, [self = shared_from_this(), output = std::move(output), completion = FrameSendCompletion{sequence, outcome}] {
        output->cameraSenderDidComplete(*self, completion);
    });
}

void FakeCameraSender::reportEnd() {
    std::shared_ptr<CameraSenderOutput> output;
    asio::any_io_executor queue;
    ConnectionClosureCause cause;
    {
        const std::lock_guard lock(mutex_);
        if (!closure_ || !output_ || endReported_) {
            return;
        }
        // Set under the same lock as the test above, so an `attach` and an `end` on two threads
        // cannot both report.
        endReported_ = true;
        // Kept: a frame sent after the end still completes, with `connectionClosed`.
        output = output_;
        queue = queue_;
        cause = *closure_;
    }
    asio::post(queue, [self = shared_from_this(), output = std::move(output), cause = std::move(cause)] {
        output->cameraSenderDidClose(*self, cause);
    });
}

} // namespace ov::testing
