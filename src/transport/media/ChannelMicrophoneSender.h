#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"
#include "ports/channel/ByteChannel.h"
#include "ports/sound/MicrophonePorts.h"
#include "transport/channel/ClosableConnection.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/SoundPacketHeader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

class EndWatch;
class SealedChannel;

/// Writes this machine's microphone packets to one computer's microphone connection, plain or
/// sealed. `send` copies the packet into one buffer (its 54-byte prefix, then the samples) and
/// queues it; at most `maximumPacketsInFlight` are handed to the channel at once and at most
/// `maximumPacketsWaiting` wait behind them. When a slow computer lets the queue fill, the oldest
/// waiting packet is dropped and the one after it is marked discontinuous, so older sound is lost
/// rather than delayed and the memory a slow computer costs stays bounded. The system itself holds
/// only a few packets on their way (`packetsInSystem`), so after a computer's stall at most those,
/// the ones in flight and the queue's come late. Nothing is written before `start`; an end watch
/// notices the computer going away.
class ChannelMicrophoneSender final : public MicrophoneSender,
                                      public ClosableConnection,
                                      public std::enable_shared_from_this<ChannelMicrophoneSender> {
public:
    static constexpr std::int64_t defaultMaximumPacketsInFlight = 4;
    static constexpr std::int64_t defaultMaximumPacketsWaiting = 16;
    /// The packets the system may hold on their way (its send buffer): a few, so that a computer
    /// that stops reading fills the waiting queue after those few and the queue's rule decides what
    /// it hears. The system's own floor, about 4.5 KiB, is some eight packets of 5 ms.
    static constexpr std::size_t packetsInSystem = 4;
    /// A packet of 5 ms of 16-bit mono sound at 48 kHz (480 bytes) behind its 54-byte prefix, as
    /// the microphone pipeline sends them.
    static constexpr std::size_t typicalMessageLength = wire::SoundPacketHeader::messagePrefixLength + 480;

    /// `reader` stands after the connection preamble (the watch reads with it); `sealing` is the
    /// session's join sealing, if any.
    static std::shared_ptr<ChannelMicrophoneSender> make(std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                                         std::shared_ptr<SealedChannel> sealing,
                                                         std::int64_t maximumPacketsInFlight,
                                                         std::int64_t maximumPacketsWaiting, std::shared_ptr<LogSink> log);

    /// Once the session adopted the sender: starts the watch and writes what waits.
    void start();

    std::optional<NetworkInterfaceID> interface() const override { return interface_; }
    asio::any_io_executor deliveryQueue() const override { return channel_->queue(); }
    std::int64_t maximumPacketsWaiting() const override { return maximumPacketsWaiting_; }
    void attach(std::shared_ptr<MicrophoneSenderOutput> output) override;
    MicrophoneSendOutcome send(const OutboundSoundPacket& packet) override;
    void close() override;
    void close(const ConnectionClosureCause& cause) override;

    struct Private;
    ChannelMicrophoneSender(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                            std::shared_ptr<SealedChannel> sealing, std::int64_t maximumPacketsInFlight,
                            std::int64_t maximumPacketsWaiting, std::shared_ptr<LogSink> log);

private:
    /// One queued packet: its header and the whole message, prefix first, ready to send as it is.
    struct Waiting {
        wire::SoundPacketHeader header;
        ChannelBytes message;
    };
    /// The waiting packets, oldest first, in slots made once: queuing and dropping allocate nothing.
    class WaitingQueue {
    public:
        explicit WaitingQueue(std::size_t capacity) : slots_(capacity) {}
        std::size_t size() const noexcept { return count_; }
        bool empty() const noexcept { return count_ == 0; }
        Waiting& front() noexcept { return slots_[head_]; }
        /// Only while fewer than the capacity wait.
        void push(Waiting item) {
            slots_[(head_ + count_) % slots_.size()] = std::move(item);
            ++count_;
        }
        Waiting take() {
            Waiting item = std::move(slots_[head_]);
            head_ = (head_ + 1) % slots_.size();
            --count_;
            return item;
        }

    private:
        std::vector<Waiting> slots_;
        std::size_t head_ = 0;
        std::size_t count_ = 0;
    };
    struct State {
        std::shared_ptr<MicrophoneSenderOutput> output;
        WaitingQueue waiting;
        std::int64_t inFlight = 0;
        bool isWriting = false;
        bool isPumpScheduled = false;
        std::optional<ConnectionClosureCause> closure;
        bool isClosureAnnounced = false;
        bool hasReportedMalformedPacket = false;
    };

    void schedulePump();
    void pump();
    void finish(const std::optional<ChannelFailure>& failure);

    std::optional<NetworkInterfaceID> interface_;
    std::int64_t maximumPacketsInFlight_;
    std::int64_t maximumPacketsWaiting_;
    /// Shared with the end watch, which reads the same connection; no sealing means plain messages.
    std::shared_ptr<ByteChannel> channel_;
    std::shared_ptr<SealedChannel> sealing_;
    /// This sender's alone; shared only so that the channel's pending receive holds it weakly.
    std::shared_ptr<EndWatch> watch_;
    /// Held, not borrowed: this object lives as long as the last handler posted with it.
    std::shared_ptr<LogSink> log_;
    LockedValue<State> state_;
    std::vector<ChannelBytes> batch_; // the pump's, on the channel's queue only
};

} // namespace ov
