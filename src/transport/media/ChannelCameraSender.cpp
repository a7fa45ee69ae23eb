/*
 * Sends camera frames over one connection through a single slot that holds the frame under way.
 * send fills the slot and posts pump; pump takes the message out and writes it on the write queue;
 * settle turns the write's result into a completion that empties the slot. The slot, the attached
 * output and the closure share one locked state, while copying, channel calls and posts to other
 * queues happen outside the lock. Frames may be sent before start, but they wait in the slot until
 * it runs. Closing also completes a frame that was not yet handed to the channel.
 */
#include "transport/media/ChannelCameraSender.h"

#include "core/camera/CameraProfile.h"
#include "core/concurrency/ClockService.h"
#include "transport/channel/ChannelOutcome.h"
#include "transport/channel/EndWatch.h"
#include "transport/channel/OutputAttachment.h"
#include "transport/media/MediaSendBuffer.h"
#include "transport/sealing/SealedChannel.h"
#include "transport/sealing/SealingFailure.h"

#include <asio/post.hpp>

#include <array>
#include <exception>

namespace ov {

// Declared in the header but defined only here, so code elsewhere cannot construct one. The
// constructor has to be public for make_shared, and this parameter keeps make as the way in.
struct ChannelCameraSender::Private {};

std::optional<CameraMessage> CameraMessage::copying(const OutboundFrame& frame) {
    if (!frame.lease || frame.lease->isReleased()) {
        return std::nullopt;
    }
    const auto first = frame.lease->firstSection();
    const auto second = frame.lease->secondSection();
    // The header is written ahead of the sections, so a length that disagrees with it would put a
    // body on the wire that contradicts its own description.
    if (first.size() != frame.header.content.firstSectionLength() ||
        second.size() != frame.header.content.secondSectionLength()) {
        return std::nullopt;
    }
    // The prefix's checks bound the body, so nothing is allocated for a frame that cannot go out.
    std::array<std::uint8_t, wire::FrameHeader::messagePrefixLength> prefix{};
    try {
        frame.header.writeCameraMessagePrefix(prefix);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    CameraMessage message;
    // Reserving the full size keeps the three inserts to one allocation: sections of 1,000 and 200
    // bytes give 134 + 1,000 + 200 = 1,334 bytes.
    message.bytes.reserve(prefix.size() + first.size() + second.size());
    message.bytes.insert(message.bytes.end(), prefix.begin(), prefix.end());
    message.bytes.insert(message.bytes.end(), first.begin(), first.end());
    message.bytes.insert(message.bytes.end(), second.begin(), second.end());
    return message;
}

// Callable only on an rvalue, because the plain path gives the bytes away: a message is written
// once and then discarded.
void CameraMessage::write(SealedChannel* sealing, ByteChannel& channel, ByteChannel::Processed processed) && {
    if (sealing == nullptr) {
        channel.send(std::move(bytes), std::move(processed));
        return;
    }
    sealing->writeCut(bytes, channel, std::move(processed));
}

// The sender must be owned by a shared_ptr before start or send is called, since both post
// handlers that hold it through shared_from_this.
std::shared_ptr<ChannelCameraSender> ChannelCameraSender::make(std::shared_ptr<ByteChannel> channel,
                                                               wire::MessageReader reader,
                                                               std::shared_ptr<SealedChannel> sealing,
                                                               asio::any_io_executor writeQueue,
                                                               std::shared_ptr<ClockService> clock,
                                                               std::shared_ptr<LogSink> log) {
    return std::make_shared<ChannelCameraSender>(Private{}, std::move(channel), std::move(reader), std::move(sealing),
                                                 std::move(writeQueue), std::move(clock), std::move(log));
}

// Members are initialised in the order the header declares them, so the watch copies the channel,
// the sealing and the log before log_ moves the log away. The send buffer is bounded here, before
// any frame can be sent.
ChannelCameraSender::ChannelCameraSender(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                         std::shared_ptr<SealedChannel> sealing, asio::any_io_executor writeQueue,
                                         std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log)
    : interface_(channel->interface()),
      channel_(channel),
      writeQueue_(std::move(writeQueue)),
      sealing_(sealing),
      watch_(EndWatch::make(channel, std::move(reader), sealing, "camera", log)),
      clock_(std::move(clock)),
      log_(std::move(log)),
      state_(State{}) {
    // An average frame of the camera's highest rate, at 30 frames a second (25 kB at 6 Mbit/s).
    constexpr auto frameLength = static_cast<std::size_t>(CameraProfile::bitRates.front().bitsPerSecond() / 8 / 30);
    MediaSendBuffer::bound(*channel_, frameLength, framesInSystem, sealing_ != nullptr);
}

// Writing is allowed before pump is posted, because pump leaves the slot alone while isWriting is
// false. If a pump posted by an earlier send already returned for that reason, this one writes the
// frame; if it writes the frame first, this one finds isWritten set and does nothing.
void ChannelCameraSender::start() {
    state_.withLock([](State& state) { state.isWriting = true; });
    // The sender owns the watch, so a strong reference in its handler would form a cycle that
    // keeps both alive.
    watch_->start([weak = weak_from_this()](const ConnectionClosureCause& cause) {
        if (auto self = weak.lock()) {
            self->close(cause);
        }
    });
    asio::post(writeQueue_, [self = shared_from_this()] { self->pump(); });
}

void ChannelCameraSender::attach(std::shared_ptr<CameraSenderOutput> output, asio::any_io_executor deliveringOn) {
    // Storing the output and reading the closure under one lock leaves no gap between them: either
    // a later close sees this output, or the closure is already recorded and is announced below.
    const auto closure = state_.withLock([&](State& state) {
        state.delivery = Delivery{output, deliveringOn};
        return state.closure;
    });
    if (closure && output) {
        asio::post(deliveringOn, [self = shared_from_this(), output, cause = *closure] {
            output->cameraSenderDidClose(*self, cause);
        });
    }
}

// Answers a frame that never entered the slot, so unlike settle it does not free it. Without an
// attached output the refusal goes unreported.
void ChannelCameraSender::answer(const std::optional<Delivery>& delivery, FrameSequenceNumber sequence,
                                 FrameSendFailure reason) {
    if (!delivery || !delivery->output) {
        return;
    }
    asio::post(delivery->queue, [self = shared_from_this(), output = delivery->output, sequence, reason] {
        output->cameraSenderDidComplete(*self, FrameSendCompletion{sequence, FrameSendOutcome::failed(reason)});
    });
}

void ChannelCameraSender::send(OutboundFrame frame) {
    const FrameSequenceNumber sequence(frame.header.sequence);
    const auto release = [&] {
        if (frame.lease) {
            frame.lease->release();
        }
    };
    std::optional<FrameSendFailure> refusal;
    // A first look, so that a frame bound to be refused is not copied. It reserves nothing; the
    // slot is claimed only under the second lock below.
    auto delivery = state_.withLock([&](const State& state) {
        if (state.closure) {
            refusal = FrameSendFailure::connectionClosed;
        } else if (state.frame) {
            refusal = FrameSendFailure::limitExceeded;
        }
        return state.delivery;
    });
    if (refusal) {
        release();
        answer(delivery, sequence, *refusal);
        return;
    }
    // Copying can take a while for a large frame, so it runs without the lock. The lease is
    // released right after it, whether or not a message came out, so the encoder's buffer does not
    // wait for the network.
    auto message = CameraMessage::copying(frame);
    release();
    if (!message) {
        // exchange returns the old flag, so only the first malformed frame of this sender is
        // logged; each one is still answered with malformed.
        const bool report = state_.withLock([](State& state) { return !std::exchange(state.hasReportedMalformedFrame, true); });
        if (report) {
            log_->error(LogCategory::transport, "The camera connection refused frame " + sequence.description() +
                                                    ": its header or its sections are not valid");
        }
        answer(delivery, sequence, FrameSendFailure::malformed);
        return;
    }
    // Taken after the copy, so the reported timings cover the wait for the write queue and the
    // write, but not the copying.
    const MonotonicInstant started = clock_->now();
    const auto length = static_cast<std::int64_t>(message->bytes.size());
    // Both conditions are tested again because the lock was free during the copy: a close or
    // another send may have come in between. The output is read again too, so a refusal goes to
    // the one attached now.
    delivery = state_.withLock([&](State& state) {
        if (state.closure) {
            refusal = FrameSendFailure::connectionClosed;
        } else if (state.frame) {
            refusal = FrameSendFailure::limitExceeded;
        } else {
            state.frame = Frame{sequence, std::move(message), length, started, false};
        }
        return state.delivery;
    });
    if (refusal) {
        answer(delivery, sequence, *refusal);
        return;
    }
    asio::post(writeQueue_, [self = shared_from_this()] { self->pump(); });
}

void ChannelCameraSender::pump() {
    std::optional<CameraMessage> message;
    FrameSequenceNumber sequence;
    state_.withLock([&](State& state) {
        // Both start and send post this method, so it may run with nothing to do. isWritten is set
        // under the same lock that tests it, which keeps a frame from being handed to the channel
        // twice.
        if (!state.isWriting || state.closure || !state.frame || state.frame->isWritten) {
            return;
        }
        state.frame->isWritten = true;
        message = std::exchange(state.frame->message, std::nullopt);
        sequence = state.frame->sequence;
    });
    if (!message) {
        return;
    }
    // The channel keeps this handler until the write ends, and the sender holds the channel; a
    // weak reference avoids a cycle between them. On failure close runs first and leaves the
    // written frame in the slot, where settle still finds it.
    auto completion = [weak = weak_from_this()](std::optional<ChannelFailure> failure) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (failure) {
            self->close(ChannelOutcome::closureCause(failure, self->channel_->deniesLocalNetwork()));
        }
        self->settle(failure.has_value());
    };
    try {
        std::move(*message).write(sealing_.get(), *channel_, std::move(completion));
    } catch (const SealingFailure& failure) {
        log_->error(LogCategory::transport, "The camera connection could not seal frame " + sequence.description() +
                                                ": " + failure.description());
        // The write's handler is not called after a sealing failure, so the frame has to be
        // settled here; otherwise it would stay in the slot without a completion.
        close(ConnectionClosureCause::protocolViolation(failure.wireError()));
        settle(true);
    }
}

// Completes the frame in the slot, if there is one. The message has already been taken out, so
// only the sequence, the length and the start time are copied for the report.
void ChannelCameraSender::settle(bool failed) {
    const MonotonicInstant finished = clock_->now();
    std::optional<Frame> frame;
    std::optional<Delivery> delivery;
    state_.withLock([&](const State& state) {
        if (state.frame) {
            frame = Frame{state.frame->sequence, std::nullopt, state.frame->length, state.frame->started, true};
        }
        delivery = state.delivery;
    });
    if (!frame) {
        return;
    }
    const FrameSendOutcome outcome =
        failed ? FrameSendOutcome::failed(FrameSendFailure::connectionClosed)
               : FrameSendOutcome::sent(FrameSendTimings{frame->started, finished, ByteCount(frame->length)});
    const FrameSendCompletion completion{frame->sequence, outcome};
    // With no output there is no completion to tie the slot to, so it is freed at once; otherwise
    // later sends would be refused with limitExceeded.
    if (!delivery || !delivery->output) {
        state_.withLock([](State& state) { state.frame.reset(); });
        return;
    }
    // The slot frees only as the completion is delivered: a frame sent before then is refused.
    asio::post(delivery->queue, [self = shared_from_this(), output = delivery->output, completion] {
        // Emptied before the callback, so the output can send its next frame from inside it.
        self->state_.withLock([](State& state) { state.frame.reset(); });
        output->cameraSenderDidComplete(*self, completion);
    });
}

void ChannelCameraSender::close() {
    close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
}

// Only the first recorded cause takes effect; later calls return without cancelling, logging or
// announcing again.
void ChannelCameraSender::close(const ConnectionClosureCause& cause) {
    std::optional<FrameSequenceNumber> unwritten;
    std::optional<CameraMessage> dropped; // released outside the lock
    std::optional<Delivery> delivery;
    const bool first = state_.withLock([&](State& state) {
        if (!recordClosure(state, cause)) {
            return false;
        }
        // A frame not yet written will be skipped by pump once the closure is recorded, so it is
        // completed here. A written one stays in the slot for settle, which prevents two
        // completions for one frame.
        if (state.frame && !state.frame->isWritten) {
            unwritten = state.frame->sequence;
            dropped = std::move(state.frame->message);
            state.frame.reset();
        }
        delivery = state.delivery;
        return true;
    });
    if (!first) {
        return;
    }
    channel_->cancel();
    log_->info(LogCategory::transport, "The camera connection ended: " + cause.description());
    if (!delivery || !delivery->output) {
        return;
    }
    // One handler delivers both calls, so the unwritten frame's completion comes before the close
    // notice.
    asio::post(delivery->queue, [self = shared_from_this(), output = delivery->output, unwritten, cause] {
        if (unwritten) {
            output->cameraSenderDidComplete(
                *self, FrameSendCompletion{*unwritten, FrameSendOutcome::failed(FrameSendFailure::connectionClosed)});
        }
        output->cameraSenderDidClose(*self, cause);
    });
}

} // namespace ov
