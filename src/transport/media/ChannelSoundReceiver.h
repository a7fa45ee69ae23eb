#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"
#include "core/logging/OncePerKeyLogLimiter.h"
#include "ports/channel/ByteChannel.h"
#include "ports/sound/SoundPorts.h"
#include "transport/channel/ClosableConnection.h"
#include "transport/channel/ReceiveLoop.h"
#include "wire/framing/MessageReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ov {

class SealedChannel;

/// Reads one computer's sound connection, plain or sealed, and hands each sound packet to its
/// output at once, on the channel's queue, with the samples still in the reader's buffer: nothing
/// is gathered or copied on the way. One receive is outstanding at a time; reading starts with the
/// first attached output. Whatever the reader or the sealing refuses closes the connection as a
/// protocol violation; the closure is announced once, after the last packet.
class ChannelSoundReceiver final : public SoundReceiver,
                                   public ClosableConnection,
                                   public std::enable_shared_from_this<ChannelSoundReceiver> {
public:
    /// `reader` stands after the connection preamble; `sealing` is the session's join sealing, if any.
    static std::shared_ptr<ChannelSoundReceiver> make(std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                                      std::shared_ptr<SealedChannel> sealing, std::int64_t readLength,
                                                      std::shared_ptr<LogSink> log);

    std::optional<NetworkInterfaceID> interface() const override { return interface_; }
    asio::any_io_executor deliveryQueue() const override { return loop_.channel()->queue(); }
    void attach(std::shared_ptr<SoundReceiverOutput> output) override;
    void close() override;
    void close(const ConnectionClosureCause& cause) override;
    void refuse(const std::string& why) override;
    bool isClosed() const;

    struct Private;
    ChannelSoundReceiver(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                         std::shared_ptr<SealedChannel> sealing, std::int64_t readLength, std::shared_ptr<LogSink> log);

private:
    /// `said`: the log line's words after "closed: ", the cause's name when none.
    void close(const ConnectionClosureCause& cause, const std::optional<std::string>& said);

    struct State {
        std::shared_ptr<SoundReceiverOutput> output;
        std::optional<wire::MessageReader> reader;
        bool isReceiving = false;
        std::optional<ConnectionClosureCause> closure;
        bool isClosureAnnounced = false;
        OncePerKeyLogLimiter<std::uint16_t> unknownKinds{16};
    };

    void route();
    void receive();
    void process(ChannelReceived<ReceivedBytes> received);
    bool consume(const ReceivedBytes& chunk);

    std::optional<NetworkInterfaceID> interface_;
    ReceiveLoop loop_;
    std::string name_;
    /// Held, not borrowed: this object lives as long as the last handler posted with it.
    std::shared_ptr<LogSink> log_;
    LockedValue<State> state_;
};

} // namespace ov
