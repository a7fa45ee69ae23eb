#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"
#include "core/logging/OncePerKeyLogLimiter.h"
#include "ports/channel/ByteChannel.h"
#include "ports/frame/FramePath.h"
#include "transport/channel/ClosableConnection.h"
#include "transport/channel/PlaintextPlaces.h"
#include "transport/channel/ReceiveLoop.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/FrameHeader.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace ov {

class SealedChannel;

/// The transport's receiver of one video stream: a frame receiver that its peer connection can close.
class IncomingVideoStream : public FrameReceiver, public ClosableConnection {
public:
    using FrameReceiver::close;
    using ClosableConnection::close;
    virtual bool isClosed() const = 0;
};

/// Reads one video stream's connection, plain or sealed, and hands each frame to its output: the
/// header (for a body sink), the body chunk by chunk as slices of the received bytes, then the
/// frame's end. On a plain connection, body bytes whose place the sink lends (`destinationFor`) are
/// received straight into it and handed on as chunks lying there, so they are not copied again; on
/// a sealed one, a record that begins inside a body is opened straight into that place. While the
/// sink lends its bodies, a plain read between bodies stops where the next body begins, so none of
/// it lands in the channel's storage; a sealed read stops at the end of the record under way, so
/// records are read whole. One receive is outstanding at a time and the next is asked for only after the previous
/// chunk was handed on in full, so a slow output slows the computer through TCP itself. Every output
/// call runs on the channel's queue, in wire order; the closure is announced once, last, after a
/// half-received frame's end was told as abandoned.
class ChannelFrameReceiver final : public IncomingVideoStream, public std::enable_shared_from_this<ChannelFrameReceiver> {
public:
    /// `reader` stands after the connection preamble; `sealing` is the session's join sealing, if any.
    static std::shared_ptr<ChannelFrameReceiver> make(std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                                      std::shared_ptr<SealedChannel> sealing, std::uint8_t streamIndex,
                                                      std::int64_t readLength, std::shared_ptr<LogSink> log);

    std::uint8_t streamIndex() const override { return streamIndex_; }
    std::optional<NetworkInterfaceID> interface() const override { return interface_; }
    asio::any_io_executor deliveryQueue() const override { return loop_.channel()->queue(); }
    void attach(std::weak_ptr<FrameReceiverOutput> output) override;
    void limitFrameLength(std::uint32_t byteCount) override;
    void admitTiles(const wire::WireTileLimits& limits) override;
    void close() override;
    void close(const ConnectionClosureCause& cause) override;
    bool isClosed() const override;

    struct Private;
    ChannelFrameReceiver(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                         std::shared_ptr<SealedChannel> sealing, std::uint8_t streamIndex, std::int64_t readLength,
                         std::shared_ptr<LogSink> log);

private:
    struct FrameInProgress {
        wire::FrameHeader header;
        /// Kept until the frame's end is told: what it shares keeps the sink alive that long.
        std::shared_ptr<FrameBodySink> sink;
        std::weak_ptr<FrameReceiverOutput> output;
    };
    struct State {
        std::weak_ptr<FrameReceiverOutput> output;
        std::optional<wire::MessageReader> reader;
        std::optional<FrameInProgress> frame;
        std::optional<std::uint32_t> frameLimit;
        std::optional<wire::WireTileLimits> tileLimits;
        bool isReceiving = false;
        std::optional<ConnectionClosureCause> closure;
        bool isClosureAnnounced = false;
        /// The last body the sink was asked for took its bytes in place.
        bool bodiesLandInPlace = false;
        OncePerKeyLogLimiter<std::uint16_t> unknownKinds{16};
    };
    /// The next receive: straight into `destination`, or into the channel's storage, of at most
    /// `count` bytes, woken once `owed` are there.
    struct NextRead {
        FrameBodyDestination destination;
        std::size_t owed = 1;
        std::size_t count = SIZE_MAX;
    };

    void route();
    /// Asks for the next bytes as `decided` (by the chunk just consumed), else as `nextRead` says now.
    void receive(std::optional<NextRead> decided = std::nullopt);
    void process(ChannelReceived<ReceivedBytes> received);
    /// What a receive straight into `destination` delivered.
    void processInPlace(ChannelReceived<std::size_t> received, std::span<const std::uint8_t> destination);
    /// Where and how much the next receive reads: the place the frame's sink lends for the next body
    /// bytes (plain streams only), else the channel's storage. Takes the lock only when the sealed
    /// record under way does not decide it.
    NextRead nextRead();
    /// The same, with the lock held.
    NextRead nextRead(State& state);
    /// Where a sealed record of `length` plaintext bytes that begins at `pending` may be opened: the
    /// rest of the section under way and, when the record runs on into the next section, its start.
    static PlaintextPlaces placesFor(FrameBodySink& sink, const wire::MessageReader::PendingPayload& pending,
                                     std::size_t length);
    /// Reads one chunk under two locks: the reader is taken out, fed, and put back with the next
    /// read decided in `next` (none after a fault).
    bool consume(std::span<const std::uint8_t> chunk, std::optional<NextRead>& next);
    /// What one chunk's reading holds while the reader is out of the state: the reader, the frame
    /// being received and where it goes; `stopped` once the receiver closed during the chunk (the
    /// reader stops and hands on nothing more).
    struct Turn {
        std::optional<wire::MessageReader> reader;
        std::optional<FrameInProgress> frame;
        std::shared_ptr<FrameReceiverOutput> output;
        bool stopped = false;
    };
    /// One event the reader found in the chunk.
    void take(const wire::MessageEvent& event, Turn& turn);

    std::uint8_t streamIndex_;
    std::optional<NetworkInterfaceID> interface_;
    ReceiveLoop loop_;
    /// Held, not borrowed: this object lives as long as the last handler posted with it.
    std::shared_ptr<LogSink> log_;
    LockedValue<State> state_;
    /// Set with `State::closure`, under its lock; read without it on every chunk and event.
    std::atomic<bool> closed_{false};
};

/// The video-stream receivers of one session, one per stream index: a newer receiver for an index
/// replaces (and closes as superseded) the older. After `closeAll` it takes none.
class FrameReceiverSet {
public:
    AsyncQueue<std::shared_ptr<FrameReceiver>>& stream() noexcept { return stream_; }
    /// False (keeping nothing) once closed; the caller then closes the receiver itself.
    bool adopt(const std::shared_ptr<IncomingVideoStream>& receiver);
    void closeAll(const ConnectionClosureCause& cause);

private:
    struct State {
        /// Shared with the session that takes them from `stream`; held here to be closed.
        std::map<std::uint8_t, std::shared_ptr<IncomingVideoStream>> receivers;
        bool isClosed = false;
    };
    AsyncQueue<std::shared_ptr<FrameReceiver>> stream_;
    LockedValue<State> state_{State{}};
};

} // namespace ov
