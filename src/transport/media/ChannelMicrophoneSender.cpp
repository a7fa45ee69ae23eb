/*
 * Queues outgoing microphone packets in a bounded ring and writes them to a channel, plain or
 * sealed. `send` builds the message, queues it and posts a pump; the pump moves as many messages
 * as there is room for from the queue to the channel. A completion gives its room back through
 * `finish`, which posts the next pump. One lock covers the queue, the in-flight count and the
 * closure, while channel, log and output calls are made outside it. Nothing leaves the queue for
 * the channel before `start`, and the first closure empties the queue, which ends the cycle.
 */
#include "transport/media/ChannelMicrophoneSender.h"

#include "transport/channel/ChannelOutcome.h"
#include "transport/channel/EndWatch.h"
#include "transport/channel/OutputAttachment.h"
#include "transport/media/MediaSendBuffer.h"
#include "transport/sealing/SealedChannel.h"
#include "transport/sealing/SealingFailure.h"

#include <asio/post.hpp>

#include <array>
#include <exception>
#include <vector>

namespace ov {

// Defined here alone, so code elsewhere has no complete type to pass to the constructor and goes
// through `make`. The object must be owned by a shared pointer, since `weak_from_this` and
// `shared_from_this` are used throughout.
struct ChannelMicrophoneSender::Private {};

namespace {
constexpr std::size_t prefixLength = wire::SoundPacketHeader::messagePrefixLength;

/// The whole message of a well-formed packet; none when the header does not state exactly the
/// samples' length (an Opus packet states none) or the prefix cannot be written.
std::optional<ChannelBytes> messageOf(const OutboundSoundPacket& packet) {
    const auto length = packet.header.sampleLength();
    if (!length || *length != packet.samples.size()) {
        return std::nullopt;
    }
    std::array<std::uint8_t, prefixLength> prefix{};
    try {
        packet.header.writeMessagePrefix(prefix, wire::MessageKind::microphonePacket, packet.samples.size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    ChannelBytes message;
    // One reservation covers both parts: a packet with 480 bytes of samples reserves 54 + 480 =
    // 534 bytes, so neither insert reallocates.
    message.reserve(prefixLength + packet.samples.size());
    message.insert(message.end(), prefix.begin(), prefix.end());
    message.insert(message.end(), packet.samples.begin(), packet.samples.end());
    return message;
}
} // namespace

std::shared_ptr<ChannelMicrophoneSender> ChannelMicrophoneSender::make(std::shared_ptr<ByteChannel> channel,
                                                                       wire::MessageReader reader,
                                                                       std::shared_ptr<SealedChannel> sealing,
                                                                       std::int64_t maximumPacketsInFlight,
                                                                       std::int64_t maximumPacketsWaiting,
                                                                       std::shared_ptr<LogSink> log) {
    return std::make_shared<ChannelMicrophoneSender>(Private{}, std::move(channel), std::move(reader), std::move(sealing),
                                                     maximumPacketsInFlight, maximumPacketsWaiting, std::move(log));
}

// Both limits are raised to at least 1: a limit of 0 in flight would leave the pump no room, and a
// queue of 0 slots would make its index arithmetic divide by zero. Members are initialised in
// declaration order, so the watch copies `log` before `log_` moves it away, and the queue is sized
// from the limit already corrected.
ChannelMicrophoneSender::ChannelMicrophoneSender(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                                 std::shared_ptr<SealedChannel> sealing,
                                                 std::int64_t maximumPacketsInFlight, std::int64_t maximumPacketsWaiting,
                                                 std::shared_ptr<LogSink> log)
    : interface_(channel->interface()),
      maximumPacketsInFlight_(std::max<std::int64_t>(1, maximumPacketsInFlight)),
      maximumPacketsWaiting_(std::max<std::int64_t>(1, maximumPacketsWaiting)),
      channel_(channel),
      sealing_(sealing),
      watch_(EndWatch::make(channel, std::move(reader), sealing, "microphone", log)),
      log_(std::move(log)),
      state_(State{nullptr, WaitingQueue(static_cast<std::size_t>(maximumPacketsWaiting_))}) {
    MediaSendBuffer::bound(*channel_, typicalMessageLength, packetsInSystem, sealing_ != nullptr);
}

void ChannelMicrophoneSender::start() {
    // Must come before `schedulePump`, which does nothing while this is false; packets sent
    // earlier are still waiting and go out with that first pump.
    state_.withLock([](State& state) { state.isWriting = true; });
    // The sender owns the watch, so the callback holds the sender weakly; a strong pointer would
    // let the two keep each other alive.
    watch_->start([weak = weak_from_this()](const ConnectionClosureCause& cause) {
        if (auto self = weak.lock()) {
            self->close(cause);
        }
    });
    schedulePump();
}

void ChannelMicrophoneSender::attach(std::shared_ptr<MicrophoneSenderOutput> output) {
    std::optional<ConnectionClosureCause> announced;
    state_.withLock([&](State& state) {
        state.output = output;
        // A closure recorded but not yet announced needs nothing here: the handler posted by
        // `close` reads `state.output` when it runs and will find this output. Once that handler
        // has run, it is this call that must tell the new output.
        if (state.isClosureAnnounced) {
            announced = state.closure;
        }
    });
    if (announced && output) {
        asio::post(channel_->queue(), [self = shared_from_this(), output, cause = *announced] {
            output->microphoneSenderDidClose(*self, cause);
        });
    }
}

MicrophoneSendOutcome ChannelMicrophoneSender::send(const OutboundSoundPacket& packet) {
    // A closed sender answers the same for any packet, so it copies nothing.
    if (state_.withLock([](const State& state) { return state.closure.has_value(); })) {
        return MicrophoneSendOutcome::connectionClosed;
    }
    auto message = messageOf(packet);
    if (!message) {
        // The closure is looked at again because the sender may have closed since the first check.
        // The flag is exchanged only while open, so a run of malformed packets logs one line, for
        // the first of them.
        const auto [closed, report] = state_.withLock([](State& state) {
            const bool closed = state.closure.has_value();
            const bool report = !closed && !std::exchange(state.hasReportedMalformedPacket, true);
            return std::pair(closed, report);
        });
        if (closed) {
            return MicrophoneSendOutcome::connectionClosed;
        }
        if (report) {
            log_->error(LogCategory::transport, "The microphone connection refused packet " +
                                                    std::to_string(packet.header.sequence) +
                                                    ": its header or its samples are not valid");
        }
        return MicrophoneSendOutcome::malformed;
    }
    Waiting item{packet.header, std::move(*message)};
    std::optional<ChannelBytes> dropped; // released outside the lock
    // The closure check, the drop and the push share one lock, so the queue cannot be closed or
    // filled by another call in between.
    const MicrophoneSendOutcome outcome = state_.withLock([&](State& state) {
        if (state.closure) {
            return MicrophoneSendOutcome::connectionClosed;
        }
        auto result = MicrophoneSendOutcome::queued;
        // With a limit of 16 and packets 1 to 16 waiting, packet 17 pushes out packet 1, packet 2
        // gets the mark, and 16 wait again. Taking before pushing keeps the ring from overwriting
        // its head.
        if (static_cast<std::int64_t>(state.waiting.size()) >= maximumPacketsWaiting_) {
            dropped = state.waiting.take().message;
            result = MicrophoneSendOutcome::droppedOldest;
            if (!state.waiting.empty()) {
                // The computer's playout learns that samples are missing before this packet.
                auto& first = state.waiting.front();
                first.header.flags = first.header.flags | wire::SoundPacketFlags::discontinuity();
                // The queued message already holds its prefix as bytes, so changing the header
                // alone would not reach the computer. The prefix is written over in place, with
                // the samples' length unchanged.
                first.header.writeMessagePrefix(std::span(first.message).first(prefixLength),
                                                wire::MessageKind::microphonePacket, first.message.size() - prefixLength);
            }
        }
        state.waiting.push(std::move(item));
        return result;
    });
    if (outcome != MicrophoneSendOutcome::connectionClosed) {
        schedulePump();
    }
    return outcome;
}

void ChannelMicrophoneSender::schedulePump() {
    const bool scheduled = state_.withLock([&](State& state) {
        // At most one pump is posted at a time: three sends before it runs post one handler, which
        // can take all three packets. When the in-flight limit is reached no pump is posted, and
        // the next `finish` tries again.
        if (!state.isWriting || state.isPumpScheduled || state.inFlight >= maximumPacketsInFlight_ ||
            state.waiting.empty()) {
            return false;
        }
        state.isPumpScheduled = true;
        return true;
    });
    if (scheduled) {
        asio::post(channel_->queue(), [self = shared_from_this()] { self->pump(); });
    }
}

void ChannelMicrophoneSender::pump() {
    // Pumps run one at a time on the channel's queue, so the batch keeps its capacity between them.
    auto& taken = batch_;
    taken.clear();
    state_.withLock([&](State& state) {
        // Cleared under the same lock that takes the packets, so a packet queued just afterwards
        // can post a new pump and is not left waiting.
        state.isPumpScheduled = false;
        if (state.closure) {
            return;
        }
        // With a limit of 4, 3 in flight and 6 waiting, the room is 1 and one packet is taken. The
        // count goes up before anything is sent, so a completion has its packet counted already.
        const auto room = maximumPacketsInFlight_ - state.inFlight;
        const auto count = std::min<std::int64_t>(static_cast<std::int64_t>(state.waiting.size()), room);
        if (count < 1) {
            return;
        }
        state.inFlight += count;
        for (std::int64_t index = 0; index < count; ++index) {
            taken.push_back(state.waiting.take().message);
        }
    });
    for (auto& message : taken) {
        // Held weakly, so a write still pending in the channel does not keep the sender alive.
        auto completion = [weak = weak_from_this()](std::optional<ChannelFailure> failure) {
            if (auto self = weak.lock()) {
                self->finish(failure);
            }
        };
        if (!sealing_) {
            channel_->send(std::move(message), std::move(completion));
            continue;
        }
        try {
            SealedChannel::write(message, sealing_.get(), *channel_, std::move(completion));
        } catch (const SealingFailure& failure) {
            // The packet that failed to seal gives its place back here, and the rest of the batch
            // is discarded unsent because the connection is being closed.
            state_.withLock([](State& state) { --state.inFlight; });
            close(ConnectionClosureCause::protocolViolation(failure.wireError()));
            break;
        }
    }
    taken.clear();
}

void ChannelMicrophoneSender::finish(const std::optional<ChannelFailure>& failure) {
    // Lowered before `schedulePump`, which would otherwise still see the limit reached and post
    // nothing.
    state_.withLock([](State& state) { --state.inFlight; });
    if (failure) {
        close(ChannelOutcome::closureCause(failure, channel_->deniesLocalNetwork()));
        return;
    }
    schedulePump();
}

void ChannelMicrophoneSender::close() {
    close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
}

void ChannelMicrophoneSender::close(const ConnectionClosureCause& cause) {
    WaitingQueue dropped(0); // released outside the lock
    const bool first = state_.withLock([&](State& state) {
        if (!recordClosure(state, cause)) {
            return false;
        }
        // The state is left with a queue of no slots, on which `push` and `take` must not be
        // called; `send` and `pump` therefore check the closure under the lock before touching it.
        std::swap(dropped, state.waiting);
        return true;
    });
    if (!first) {
        return;
    }
    channel_->cancel();
    log_->info(LogCategory::transport, "The microphone connection ended: " + cause.description());
    // The handler owns the sender, so the closure is announced even if its last other owner lets
    // go first. Setting the flag and reading the output under one lock means an output attached at
    // the same moment is told either here or by `attach`, not by both.
    asio::post(channel_->queue(), [self = shared_from_this(), cause] {
        const auto output = self->state_.withLock([](State& state) {
            state.isClosureAnnounced = true;
            return state.output;
        });
        if (output) {
            output->microphoneSenderDidClose(*self, cause);
        }
    });
}

} // namespace ov
