#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/identity/FrameSequenceNumber.h"
#include "core/logging/LogSink.h"
#include "core/time/MonotonicInstant.h"
#include "ports/camera/CameraSender.h"
#include "ports/channel/ByteChannel.h"
#include "transport/channel/ClosableConnection.h"
#include "wire/framing/MessageReader.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace ov {

class ClockService;
class EndWatch;
class SealedChannel;

/// One whole camera-frame message: the 134-byte prefix, then the frame's two sections.
struct CameraMessage {
    ChannelBytes bytes;

    /// The frame copied into one message; none when its sections are not exactly as long as its
    /// header states, its lease is missing or already released, or the prefix cannot be written.
    static std::optional<CameraMessage> copying(const OutboundFrame& frame);

    /// Sends the message as it is, or sealed in records of at most 1 MiB that no other message's
    /// records can come between; `processed` reports the whole message. Throws `SealingFailure`
    /// (records already sent stay sent, and `processed` is then never called).
    void write(SealedChannel* sealing, ByteChannel& channel, ByteChannel::Processed processed) &&;
};

/// Sends this machine's camera frames to one computer's camera connection, one frame at a time.
/// `send` copies the frame into one message and returns the encoder's buffer at once; the message
/// is written on the sender's own write queue (sealed when the session seals its data) and its
/// completion, with timings, reaches the camera pipeline on the queue it chose. A frame sent while
/// one is in flight is refused with `limitExceeded`, so at most one copy of a frame is held. The
/// system itself holds only a few frames' bytes on their way (`framesInSystem`), so a frame counts
/// as written only once most of it has left: a computer that stops reading holds the next frame
/// back, and the camera pipeline drops pictures instead of sending them late. An end watch notices
/// the computer going away.
class ChannelCameraSender final : public CameraSender,
                                  public ClosableConnection,
                                  public std::enable_shared_from_this<ChannelCameraSender> {
public:
    static constexpr std::int64_t framesInFlight = 1;
    /// The frames the system may hold on their way (its send buffer), of the camera's highest
    /// average rate: a few, so that a stalled computer gets at most these late; enough that a link
    /// with some tens of milliseconds of delay still carries that rate.
    static constexpr std::size_t framesInSystem = 4;

    /// `reader` stands after the connection preamble (the watch reads with it); `sealing` is the
    /// session's join sealing, if any; `writeQueue` is a serial executor of this sender's own.
    static std::shared_ptr<ChannelCameraSender> make(std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                                     std::shared_ptr<SealedChannel> sealing,
                                                     asio::any_io_executor writeQueue,
                                                     std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log);

    /// Once the session adopted the sender: starts the watch and writes a frame already accepted.
    void start();

    std::optional<NetworkInterfaceID> interface() const override { return interface_; }
    std::int64_t maximumFramesInFlight() const override { return framesInFlight; }
    void attach(std::shared_ptr<CameraSenderOutput> output, asio::any_io_executor deliveringOn) override;
    void send(OutboundFrame frame) override;
    void close() override;
    void close(const ConnectionClosureCause& cause) override;

    struct Private;
    ChannelCameraSender(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                        std::shared_ptr<SealedChannel> sealing, asio::any_io_executor writeQueue,
                        std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log);

private:
    struct Delivery {
        std::shared_ptr<CameraSenderOutput> output;
        asio::any_io_executor queue;
    };
    struct Frame {
        FrameSequenceNumber sequence;
        /// Taken out when the frame is handed to the channel; the length stays for its timings.
        std::optional<CameraMessage> message;
        std::int64_t length = 0;
        MonotonicInstant started;
        bool isWritten = false;
    };
    struct State {
        std::optional<Delivery> delivery;
        std::optional<Frame> frame;
        bool isWriting = false;
        std::optional<ConnectionClosureCause> closure;
        bool hasReportedMalformedFrame = false;
    };

    void pump();
    void settle(bool failed);
    void answer(const std::optional<Delivery>& delivery, FrameSequenceNumber sequence, FrameSendFailure reason);

    std::optional<NetworkInterfaceID> interface_;
    /// Shared with the end watch, which reads the same connection; no sealing means plain messages.
    std::shared_ptr<ByteChannel> channel_;
    asio::any_io_executor writeQueue_;
    std::shared_ptr<SealedChannel> sealing_;
    /// This sender's alone; shared only so that the channel's pending receive holds it weakly.
    std::shared_ptr<EndWatch> watch_;
    /// Held, not borrowed: this object lives as long as the last handler posted with it.
    std::shared_ptr<ClockService> clock_;
    std::shared_ptr<LogSink> log_;
    LockedValue<State> state_;
};

} // namespace ov
