/*
 * Tracks which raw frame may be transmitted, driven by events that arrive as method calls and
 * mostly answer with a RawSendDecision. The caller carries out each Send it is handed and then
 * reports the result with the same connection generation, because inFlight_ stays occupied until
 * sendCompleted, sendFailed or connectionReplaced clears it. Frames carry the capture generation
 * they were taken under, while sends carry the connection generation, so late news from either
 * side can be told apart. The gate starts closed, so captured frames wait until gateOpened is
 * called. There is no locking, so calls have to be serialised by the owner.
 */
#pragma once

#include "computer/core/stream/FrameTally.h"
#include "computer/core/stream/PipelineGenerations.h"

#include <optional>
#include <utility>
#include <variant>

namespace ov {

// Either nothing to do or one frame to transmit. Idle is the first alternative of the variant, so
// the two states cannot be confused with an empty frame.
template <class Frame>
struct RawSendDecision {
    struct Send {
        Frame frame;
        ConnectionGeneration connection;
        bool isReplay = false;
        friend bool operator==(const Send&, const Send&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };

    std::variant<Idle, Send> value;

    static RawSendDecision send(Frame frame, ConnectionGeneration connection, bool isReplay) {
        return {Send{std::move(frame), connection, isReplay}};
    }
    static RawSendDecision idle() { return {Idle{}}; }

    bool isIdle() const noexcept { return std::holds_alternative<Idle>(value); }
    // Points into this decision, so the pointer must not outlive it; null when idle.
    const Frame* frame() const noexcept {
        const auto* send = std::get_if<Send>(&value);
        return send ? &send->frame : nullptr;
    }
    const Send* sending() const noexcept { return std::get_if<Send>(&value); }

    friend bool operator==(const RawSendDecision&, const RawSendDecision&) = default;
};

/// Decides which uncompressed frame goes on the video connection and when: at most one send in flight and
/// one frame waiting behind it, the newest capture replacing the waiting one; the last frame is queued
/// again as a replay when the display asks for a picture or the connection is replaced.
template <class Frame>
class RawFrameAdmission {
public:
    using Decision = RawSendDecision<Frame>;
    using Held = HeldFrame<Frame>;

    explicit RawFrameAdmission(PipelineGenerations generations) : generations_(generations) {}

    const PipelineGenerations& generations() const noexcept { return generations_; }
    bool isGateOpen() const noexcept { return isGateOpen_; }
    bool isHeld() const noexcept { return isHeld_; }
    bool isSending() const noexcept { return inFlight_.has_value(); }
    bool hasWaitingFrame() const noexcept { return waiting_.has_value(); }
    bool hasLastFrame() const noexcept { return lastCaptured_.has_value(); }
    const FrameTally& tally() const noexcept { return tally_; }

    Decision captured(const Frame& frame, CaptureGeneration generation) {
        if (generation != generations_.capture) {
            FrameTally::count(tally_.staleDiscards);
            return Decision::idle();
        }
        FrameTally::count(tally_.captured);
        // Stored before the decision to send, so the frame can be replayed later whether it leaves
        // now or waits.
        lastCaptured_ = Held{frame, generation, false};
        // Counts the waiting frame that is about to be replaced. With A in flight and B waiting,
        // capturing C counts B as lost while the gate is open and not held, and as superseded
        // otherwise. A waiting replay is not counted, since its picture was already admitted once.
        if (waiting_ && !waiting_->isReplay) {
            if (isGateOpen_ && !isHeld_) {
                FrameTally::count(tally_.lost);
                FrameTally::count(tally_.lostWaitingForLink);
            } else {
                FrameTally::count(tally_.supersededWhileHeld);
            }
        }
        if (isGateOpen_ && !isHeld_ && !inFlight_) {
            waiting_.reset();
            FrameTally::count(tally_.admittedAtOnce);
            return start(*lastCaptured_);
        }
        waiting_ = lastCaptured_;
        return Decision::idle();
    }

    // Frees the slot and at once starts the waiting frame, if there is one. A completion for
    // generation 3 is ignored when the send in flight belongs to generation 4, which would
    // otherwise let two sends overlap.
    Decision sendCompleted(ConnectionGeneration on) {
        if (!inFlight_ || *inFlight_ != on) {
            return Decision::idle();
        }
        inFlight_.reset();
        return sendWaitingFrame();
    }

    // A failure also closes the gate, so nothing more is started until gateOpened. The waiting
    // frame is kept for that moment.
    void sendFailed(ConnectionGeneration on) noexcept {
        if (inFlight_ && *inFlight_ == on) {
            inFlight_.reset();
            isGateOpen_ = false;
        }
    }

    // The returned decision must be acted on: by then the frame has left waiting_ and the slot is
    // marked as taken.
    Decision gateOpened() {
        isGateOpen_ = true;
        return sendWaitingFrame();
    }
    Decision released() {
        isHeld_ = false;
        return sendWaitingFrame();
    }
    // Closing the gate or holding stops new sends only; a send in flight and a waiting frame are
    // left as they are.
    void gateClosed() noexcept { isGateOpen_ = false; }
    void hold() noexcept { isHeld_ = true; }

    // A frame that already waits will answer the request, so no replay is added. During a send the
    // replay waits for its completion.
    Decision pictureRequested() {
        if (waiting_ || !lastCaptured_) {
            return Decision::idle();
        }
        waiting_ = lastCaptured_->asReplay();
        return sendWaitingFrame();
    }

    // Forgets the send on the old connection and closes the gate, so gateOpened has to follow.
    // Queuing the last frame gives the new connection a picture even if no new capture arrives.
    ConnectionGeneration connectionReplaced() {
        const ConnectionGeneration newer = generations_.connectionReplaced();
        inFlight_.reset();
        isGateOpen_ = false;
        if (!waiting_ && lastCaptured_) {
            waiting_ = lastCaptured_->asReplay();
        }
        return newer;
    }

    // Drops kept frames, which belong to the previous capture generation. A send in flight is
    // untouched and still has to be reported.
    CaptureGeneration captureRestarted() noexcept {
        const CaptureGeneration newer = generations_.captureReconfigured();
        if (waiting_) {
            FrameTally::count(tally_.staleDiscards);
            waiting_.reset();
        }
        lastCaptured_.reset();
        return newer;
    }

    // Keeps the frames and moves them to the new generation; with their old tag sendWaitingFrame
    // would discard them as stale.
    CaptureGeneration captureReattached() {
        const CaptureGeneration newer = generations_.captureReconfigured();
        if (waiting_) {
            waiting_ = waiting_->retagged(newer);
        }
        if (lastCaptured_) {
            lastCaptured_ = lastCaptured_->retagged(newer);
        }
        return newer;
    }

    FrameTally closeTallyWindow() noexcept { return std::exchange(tally_, FrameTally{}); }

    friend bool operator==(const RawFrameAdmission&, const RawFrameAdmission&) = default;

private:
    Decision start(const Held& held) {
        inFlight_ = generations_.connection;
        return Decision::send(held.frame, generations_.connection, held.isReplay);
    }

    // Shared exit for the events that may unblock a send. The frame is taken out of waiting_
    // first, so it cannot be sent twice.
    Decision sendWaitingFrame() {
        if (!isGateOpen_ || isHeld_ || inFlight_ || !waiting_) {
            return Decision::idle();
        }
        const Held next = *std::exchange(waiting_, std::nullopt);
        if (next.generation != generations_.capture) {
            FrameTally::count(tally_.staleDiscards);
            return Decision::idle();
        }
        FrameTally::count(next.isReplay ? tally_.admittedReplays : tally_.admittedAfterWaiting);
        return start(next);
    }

    PipelineGenerations generations_;
    bool isGateOpen_ = false;
    bool isHeld_ = false;
    FrameTally tally_;
    // Holds the generation the send was started on, not just a flag, so reports can be matched to
    // it.
    std::optional<ConnectionGeneration> inFlight_;
    std::optional<Held> waiting_;
    // Remains set after the frame is sent, as the source for replays.
    std::optional<Held> lastCaptured_;
};

} // namespace ov
