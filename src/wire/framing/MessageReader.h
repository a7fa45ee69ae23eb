#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "wire/framing/ChannelKind.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/FunctionRef.h"
#include "wire/framing/MessageKind.h"
#include "wire/framing/MessageLimits.h"
#include "wire/framing/WireRole.h"
#include "wire/media/CameraFrame.h"
#include "wire/media/FrameHeader.h"
#include "wire/media/SoundPacketHeader.h"
#include "wire/text/WireError.h"

namespace ov::wire {

/// The next piece of the current frame's payload; never spans the two sections.
struct FrameBodyChunk {
    int section = 0;
    std::size_t offset = 0;
    std::span<const std::uint8_t> bytes;
};

/// One event of a connection's byte stream. Every view (body, chunk, samples, sections)
/// points into the caller's input or the reader's own buffers and is valid only while the
/// handler that receives it runs.
struct MessageEvent {
    struct Preamble { ConnectionPreamble preamble; };
    struct Control { MessageKind kind; std::span<const std::uint8_t> body; };
    struct Skipped { std::uint16_t kind; std::uint32_t length; };
    struct FrameStarted { const FrameHeader* header; };
    struct FrameBytes { FrameBodyChunk chunk; };
    struct Sound { const SoundPacket* packet; };
    struct Camera { const CameraFrame* frame; };
    struct FrameFinished {};

    std::variant<Preamble, Control, Skipped, FrameStarted, FrameBytes, Sound, Camera, FrameFinished> value;
};

using MessageHandler = FunctionRef<void(const MessageEvent&)>;

/// Turns one connection's bytes, fed in pieces split anywhere, into events. Enforces the
/// kind table (channel, sender, body limits) and the frame structure, streams frame payloads
/// as views into the input without gathering them, and keeps its first failure for good.
/// Memory: small units straddling pieces are staged (at most a 1 KiB header extension or a
/// tile descriptor); whole bodies are gathered only up to their kind's limit.
class MessageReader {
public:
    struct Start {
        std::optional<ChannelKind> channel;
        static Start preamble() noexcept { return {std::nullopt}; }
        static Start onChannel(ChannelKind c) noexcept { return {c}; }
    };

    MessageReader(WireRole role, Start start, MessageLimits limits = MessageLimits::standard());

    /// Throws the recorded failure at once when there is one; otherwise consumes every byte
    /// and calls `handler` with each event in order. A `WireError` (the reader's or the
    /// handler's) becomes the failure; any other handler error records `readerStopped`.
    void read(std::span<const std::uint8_t> input, MessageHandler handler);
    /// Ends reading for good from inside a handler, as its owner closes: `read` returns once the
    /// step under way is done, without consuming more, and the failure is `readerStopped`. A handler
    /// that stops ignores the events the step still hands it.
    void stop();

    bool isFailed() const noexcept { return failure_.has_value(); }
    bool isAtMessageBoundary() const noexcept { return state_ == State::envelope && !failure_ && staging_.empty(); }
    /// How many more bytes the unit being gathered needs before it is handed on (a preamble, an
    /// envelope, a body, a skipped body); 0 at a message boundary and for streamed frame payloads.
    std::size_t awaitedBytes() const noexcept;
    /// How many more bytes come before a video frame's payload starts streaming, as far as they are
    /// known now: at a message boundary (or inside a message prefix) the rest of the prefix and the
    /// fixed frame header a video frame starts with, and inside a message being skipped its rest as
    /// well; inside a frame's header, its extension, tile header or tile descriptor, the rest of that
    /// part. 0 while a payload streams and inside any other message. A receiver that reads no more
    /// than this stops where the payload begins.
    std::size_t bytesBeforeFramePayload() const noexcept;
    /// The part of a section of the streamed frame payload still to come: the next chunk's section
    /// and offset, the bytes left in that section, and the length of the section after it (none
    /// after the last), whose bytes follow at once.
    struct PendingPayload {
        int section = 0;
        std::size_t offset = 0;
        std::size_t remaining = 0;
        std::size_t following = 0;
    };
    /// Present only while a frame payload streams and bytes of it are still to come; the next
    /// bytes read are then the payload's, up to `remaining`.
    std::optional<PendingPayload> pendingPayload() const noexcept;
    const MessageLimits& limits() const noexcept { return limits_; }
    void setLimits(const MessageLimits& limits) { limits_ = limits; }
    const std::optional<ChannelKind>& channel() const noexcept { return channel_; }
    WireRole role() const noexcept { return role_; }

private:
    enum class State : std::uint8_t {
        preambleExtension, controlBody, skipping, frameHeader, frameHeaderExtension, tileHeaderExtension,
        tileDescriptor, frameBody, soundPacket, cameraFrame, fileContent, preamble, envelope
    };

    void step(std::span<const std::uint8_t> input, std::size_t& cursor, MessageHandler& handler);
    void beginMessage(std::uint16_t code, std::uint32_t length, MessageHandler& handler);
    void beginFrame(const DecodedFrameHeader& decoded);
    void startFrameBody(MessageHandler& handler);
    bool gather(std::vector<std::uint8_t>& buffer, std::size_t n, std::span<const std::uint8_t> input,
                std::size_t& cursor, std::span<const std::uint8_t>& unit);

    WireRole role_;
    MessageLimits limits_;
    std::optional<ChannelKind> channel_;
    State state_;
    std::vector<std::uint8_t> staging_;
    std::vector<std::uint8_t> body_;
    CameraFrameGathering camera_;
    std::optional<WireError> failure_;

    // The current unit's details.
    MessageKind kind_{};
    std::size_t length_ = 0;
    std::size_t remaining_ = 0;
    std::optional<ConnectionPreamble> pendingPreamble_;
    FrameHeader header_;
    std::size_t firstSectionLength_ = 0;
    std::size_t totalLength_ = 0;
    std::size_t position_ = 0;
};

}  // namespace ov::wire
