#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/logging/OncePerKeyLogLimiter.h"
#include "ports/channel/ByteChannel.h"
#include "ports/files/FilesConnection.h"
#include "transport/channel/ClosableConnection.h"
#include "transport/channel/ReceiveLoop.h"
#include "wire/framing/MessageReader.h"

#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ov {

class LogSink;
class SealedChannel;
class TCPChannel;

/// One approved computer's files connection, always sealed with the keys of its files handshake.
/// Decodes the computer's requests, access questions and upload chunks and hands them to the file
/// service on the connection's own queue, so that slow file work never holds up the channel's
/// network callbacks; writes the service's replies and file contents as sealed records in call
/// order. Reading starts with the first `attach`, one receive of at most `readLength` bytes at a
/// time, and the next receive waits while the service holds reading, so a service that falls
/// behind slows the computer through TCP itself and no thread waits for it. Everything sized from
/// the computer's bytes is bounded by the reader's per-kind limits and the 1 MiB record.
/// The closure is recorded once, cancels the channel and is announced once, last, on the queue.
class TCPDisplayFilesConnection final : public FilesConnection,
                                        public ClosableConnection,
                                        public std::enable_shared_from_this<TCPDisplayFilesConnection> {
public:
    /// Writes the end of the stream after everything queued before it; `processed` runs once the
    /// channel has handled it.
    using SendEnd = std::function<void(ByteChannel::Processed processed)>;

    /// Over a TCP connection: the orderly end shuts its sending side down. `reader` stands after the
    /// connection preamble; `sealing` holds the files handshake's keys and must be present; output
    /// calls run on a new strand of `executor`, which must be an `asio::io_context`'s (or a strand
    /// of one; else `std::invalid_argument`). Installs the channel's handlers.
    static std::shared_ptr<TCPDisplayFilesConnection> make(std::shared_ptr<TCPChannel> channel, wire::MessageReader reader,
                                                           std::shared_ptr<SealedChannel> sealing, PeerIdentityKey computerKey,
                                                           const asio::any_io_executor& executor, std::int64_t readLength,
                                                           std::shared_ptr<LogSink> log);
    /// The same over any byte channel, with its own way of writing the end of the stream. Throws
    /// `std::invalid_argument` without a sealing.
    static std::shared_ptr<TCPDisplayFilesConnection> make(std::shared_ptr<ByteChannel> channel, SendEnd sendEnd,
                                                           wire::MessageReader reader, std::shared_ptr<SealedChannel> sealing,
                                                           PeerIdentityKey computerKey, const asio::any_io_executor& executor,
                                                           std::int64_t readLength, std::shared_ptr<LogSink> log);

    using ClosableConnection::close;
    using FilesConnection::close;

    const PeerIdentityKey& computerKey() const override { return computerKey_; }
    asio::any_io_executor queue() const override { return queue_; }
    void attach(std::shared_ptr<FilesConnectionOutput> output) override;
    void send(const wire::FilesMessage& message) override;
    void sendContent(std::span<const std::uint8_t> message, Processed processed) override;
    /// Seals the message where it lies and writes the record from the caller's buffer (a message
    /// of more than one record is cut into records of its own, as `sendContent` does).
    void sendContentInPlace(std::span<std::uint8_t> room, ByteChannel::Processed processed) override;
    /// The orderly end: the end of the stream follows every write queued before it, then the
    /// connection closes as `closedByThisDisplay(sessionEnded)`. Only the first call has an effect.
    void close() override;
    /// Closes at once; only the first close of any kind has an effect.
    void close(const ConnectionClosureCause& cause) override;
    ReadingHold holdReading() override;

    bool isClosed() const;
    /// The next receive waits for the holds to go.
    bool isReadingHeld() const;

    struct Private;
    TCPDisplayFilesConnection(Private, std::shared_ptr<ByteChannel> channel, SendEnd sendEnd, wire::MessageReader reader,
                              std::shared_ptr<SealedChannel> sealing, PeerIdentityKey computerKey,
                              const asio::any_io_executor& executor, std::int64_t readLength, std::shared_ptr<LogSink> log);

private:
    void releaseReading() override;

    struct State {
        std::shared_ptr<FilesConnectionOutput> output;
        std::optional<wire::MessageReader> reader;
        bool isReceiving = false;
        std::optional<ConnectionClosureCause> closure;
        bool isEnding = false;
        bool isClosureAnnounced = false;
        /// Holds given out and not yet let go.
        std::size_t holds = 0;
        /// A receive is due once the last hold goes.
        bool isReceiveOwed = false;
        OncePerKeyLogLimiter<std::uint16_t> unknownKinds{16};
    };

    void route();
    void receive();
    /// Asks for more unless reading is held, in which case the last hold to go asks.
    void receiveUnlessHeld();
    /// Moves a receive's result onto the connection's own queue.
    void arrive(ChannelReceived<ReceivedBytes> received);
    void process(ChannelReceived<ReceivedBytes> received);
    bool consume(const ReceivedBytes& chunk);
    void handle(const wire::MessageEvent& event, const std::shared_ptr<FilesConnectionOutput>& output);
    void write(std::span<const std::uint8_t> bytes, ByteChannel::Processed processed);

    const PeerIdentityKey computerKey_;
    /// Over the I/O context's own executor type, not the type-erased one: each hop onto a strand
    /// of a type-erased executor asks that executor how it blocks, and that question allocates.
    asio::strand<asio::io_context::executor_type> queue_;
    SendEnd sendEnd_;
    /// The receive loop's byte source keeps it too, to open what arrives; this seals what goes out.
    std::shared_ptr<SealedChannel> sealing_;
    ReceiveLoop loop_;
    std::shared_ptr<LogSink> log_;
    LockedValue<State> state_;
};

} // namespace ov
