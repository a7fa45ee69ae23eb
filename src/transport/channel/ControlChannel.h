#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"
#include "core/logging/OncePerKeyLogLimiter.h"
#include "ports/channel/ByteChannel.h"
#include "ports/connection/PeerConnection.h"
#include "transport/channel/ReceiveLoop.h"
#include "wire/control/ControlChannelReader.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

class SealedChannel;

/// Carries one session's control messages over its control connection, plain or sealed: every
/// arrival becomes a `PeerConnectionEvent`, sends are encoded (and sealed) in call order, and the
/// end is reported once, as the last event. Reading is one receive at a time of `idleReadLength`
/// bytes, and of as many as the message (or sealed record) being read still needs, up to
/// `readLength`, while one larger than that arrives: an idle session holds only the small buffer, and
/// a stream of ordinary messages reads into the same one again without allocating. Messages of
/// unknown kinds are skipped, never an error; field notes and unknown kinds are logged at most 16
/// distinct times each.
///
/// Closing it from this side (`closedByThisDisplay`) ends the connection in order: what was sent before
/// is still written, then the end of stream follows and what the computer still sends is dropped
/// until it ends too, for at most `endLimit`. A farewell written just before the close therefore
/// reaches a computer that keeps sending, instead of being reset away with the bytes the display
/// never read. Any other cause closes at once.
class ControlChannel : public std::enable_shared_from_this<ControlChannel> {
public:
    using OnClose = std::function<void(const ConnectionClosureCause&)>;

    /// Larger than any message a computer sends in the ordinary run of a session.
    static constexpr std::size_t idleReadLength = 4096;
    /// The longest an orderly end takes, as long as a farewell is given to be written.
    static constexpr std::chrono::steady_clock::duration endLimit = std::chrono::seconds(1);
    /// The most messages read and not yet taken from `events()`: a computer that sends faster than
    /// the display takes its messages in is closed then, as a protocol violation, before what it
    /// sent takes the display's memory. Four times what the session's own mailbox holds for it.
    static constexpr std::size_t unreadEventLimit = 4096;

    static std::shared_ptr<ControlChannel> make(std::shared_ptr<ByteChannel> channel, wire::ControlChannelReader reader,
                                                std::shared_ptr<SealedChannel> sealing, std::int64_t readLength,
                                                std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                                                OnClose onClose);

    AsyncQueue<PeerConnectionEvent>& events() noexcept { return events_; }
    bool isClosed() const;
    bool isSealed() const noexcept { return sealing_ != nullptr; }
    const std::shared_ptr<ByteChannel>& channel() const noexcept { return loop_.channel(); }

    /// Installs the connection's handlers and asks for the first bytes. Called once.
    void start();
    /// Throws `ControlSendFailure`: `connectionClosed` (nothing written), `messageTooLarge` or
    /// `invalidValue` (a message that cannot be written, with the encoder's error).
    void send(const wire::ControlMessage& message);
    /// As `send`; `processed` runs once the last byte was handed on (none) or the write failed (why).
    void sendFinal(const wire::ControlMessage& message, PeerConnection::Processed processed);
    /// Only the first call has an effect.
    void close(const ConnectionClosureCause& cause);

    struct Private;
    ControlChannel(Private, std::shared_ptr<ByteChannel> channel, wire::ControlChannelReader reader,
                   std::shared_ptr<SealedChannel> sealing, std::int64_t readLength, std::shared_ptr<ClockService> clock,
                   std::shared_ptr<LogSink> log, OnClose onClose);

private:
    struct State {
        std::optional<wire::ControlChannelReader> reader;
        bool isClosed = false;
        bool isViable = true;
        OncePerKeyLogLimiter<std::uint16_t> unknownKinds{16};
        OncePerKeyLogLimiter<std::string> ignoredFields{16};
        OncePerKeyLogLimiter<std::string> clampedFields{16};
    };

    void receive();
    void process(ChannelReceived<ReceivedBytes> received);
    bool consume(const ReceivedBytes& chunk);
    void deliver(const wire::ControlChannelEvent& event, MonotonicInstant arrival);
    void noteFields(const wire::DecodedControlMessage& decoded, bool ignored);
    void write(const wire::ControlMessage& message, ByteChannel::Processed processed);
    /// A line of a kind the channel names itself (an unknown message kind, an ignored field).
    void logRepeatable(std::string_view kind, std::string message);

    AsyncQueue<PeerConnectionEvent> events_;
    /// The receive loop's byte source keeps it too, to open what arrives; this seals what goes out.
    std::shared_ptr<SealedChannel> sealing_;
    ReceiveLoop loop_;
    std::shared_ptr<ClockService> clock_;
    /// The computer's own log, named by its address (`ComputerLog`).
    std::shared_ptr<LogSink> log_;
    OnClose onClose_;
    LockedValue<State> state_;
};

} // namespace ov
