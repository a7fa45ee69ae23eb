#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/logging/OncePerKeyLogLimiter.h"
#include "ports/channel/ByteChannel.h"
#include "ports/clipboard/ClipboardChannel.h"
#include "transport/channel/ClosableConnection.h"
#include "transport/channel/ReceiveLoop.h"
#include "wire/framing/MessageReader.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ov {

class LogSink;

/// One session's clipboard connection, never sealed. Decodes the computer's clipboard text messages
/// and data chunks for the attached clipboard engine and sends the engine's messages and chunks.
/// Nothing is read before an engine is attached, so a connection nobody uses holds no receive; once
/// attached it reads one receive of at most `readLength` bytes at a time, and a chunk's bytes reach
/// the engine borrowed from the receive, never copied. Everything happens on the channel's queue.
/// Unknown message kinds are skipped (logged once per kind); a framing fault, a bad chunk or a bad
/// message closes the connection. The closure is recorded once, cancels the channel and is announced
/// once, last, on the queue.
class ChannelClipboardConnection final : public ClipboardChannel,
                                         public ClosableConnection,
                                         public std::enable_shared_from_this<ChannelClipboardConnection> {
public:
    static constexpr std::int64_t unknownKindsLogged = 16;

    /// `reader` stands after the connection preamble. Installs the channel's state handler.
    static std::shared_ptr<ChannelClipboardConnection> make(std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                                            std::int64_t readLength, std::shared_ptr<LogSink> log);

    using ClosableConnection::close;

    asio::any_io_executor queue() const override { return loop_.channel()->queue(); }
    std::optional<std::int64_t> unacknowledgedBytes() const override { return loop_.channel()->unacknowledgedBytes(); }
    void attach(std::shared_ptr<ClipboardChannelOutput> output) override;
    void send(const wire::ClipboardMessage& message) override;
    void sendData(std::span<const std::uint8_t> bytes, std::move_only_function<void()> processed) override;
    void close() override;
    /// Only the first close has an effect.
    void close(const ConnectionClosureCause& cause) override;

    bool isClosed() const;

    struct Private;
    ChannelClipboardConnection(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                               std::int64_t readLength, std::shared_ptr<LogSink> log);

private:
    struct State {
        std::shared_ptr<ClipboardChannelOutput> output;
        std::optional<wire::MessageReader> reader;
        bool isReceiving = false;
        std::optional<ConnectionClosureCause> closure;
        bool isClosureAnnounced = false;
        OncePerKeyLogLimiter<std::uint16_t> unknownKinds{unknownKindsLogged};
    };

    void route();
    void receive();
    void process(ChannelReceived<ReceivedBytes> received);
    bool consume(const ReceivedBytes& chunk);
    void handle(const wire::MessageEvent& event, const std::shared_ptr<ClipboardChannelOutput>& output);
    void closeOnFailure(const std::optional<ChannelFailure>& failure);

    ReceiveLoop loop_;
    std::shared_ptr<LogSink> log_;
    LockedValue<State> state_;
};

} // namespace ov
