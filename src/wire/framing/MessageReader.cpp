/*
 * Turns one connection's bytes into message events while they arrive. Each read runs step until
 * its input is used up, and step handles one piece for the current state: a preamble if no channel
 * was given, then an envelope, then that message's body, then the next envelope. Units needed
 * whole go through gather or camera_, while a video payload is passed on in chunks. State, lengths
 * and the first failure persist between reads, so pieces must be fed in stream order.
 */
#include "wire/framing/MessageReader.h"

#include <algorithm>

#include "wire/framing/ByteOrder.h"
#include "wire/framing/MessageEnvelope.h"
#include "wire/media/WireTileDescriptor.h"

namespace ov::wire {

namespace {

constexpr std::size_t kStagingReserve = 128;
/// A body buffer that grew past this is released after use, so one large message does
/// not pin its memory for the connection's life.
constexpr std::size_t kBodyKeepCapacity = 64 * 1024;

/// Empties a unit buffer when the unit has been used, whether its decoding succeeded or threw.
struct EmptyAfterUse {
    // Declare the guard only after gather has returned true: on the early return for a partial
    // unit, its destructor would discard the bytes collected so far.
    std::vector<std::uint8_t>& buffer;
    bool releaseLarge = false;
    ~EmptyAfterUse() {
        if (releaseLarge && buffer.capacity() > kBodyKeepCapacity) {
            std::vector<std::uint8_t>().swap(buffer);
        } else {
            buffer.clear();
        }
    }
};

// role is the reader's own end, so the sender is its peer. A display reader accepts video and
// sound packets, a computer reader microphone packets and camera frames, each on its own channel.
bool travelsHere(MessageKind kind, ChannelKind channel, WireRole role) {
    switch (kind) {
        case MessageKind::videoFrame: return channel.isVideo() && role == WireRole::display;
        case MessageKind::soundPacket: return channel.which == ChannelKind::Case::sound && role == WireRole::display;
        case MessageKind::microphonePacket:
            return channel.which == ChannelKind::Case::microphone && role == WireRole::computer;
        case MessageKind::cameraFrame: return channel.which == ChannelKind::Case::camera && role == WireRole::computer;
        default: return travels(kind, channel) && isSent(kind, peer(role));
    }
}

}  // namespace

MessageReader::MessageReader(WireRole role, Start start, MessageLimits limits)
    : role_(role), limits_(std::move(limits)), channel_(start.channel),
      state_(start.channel ? State::envelope : State::preamble) {
    staging_.reserve(kStagingReserve);
}

std::size_t MessageReader::awaitedBytes() const noexcept {
    if (failure_) {
        return 0;
    }
    switch (state_) {
        case State::preamble: return staging_.empty() ? 0 : ConnectionPreamble::encodedLength - staging_.size();
        case State::envelope: return staging_.empty() ? 0 : MessageEnvelope::prefixLength - staging_.size();
        case State::preambleExtension:
        case State::skipping: return remaining_;
        case State::controlBody:
        case State::fileContent:
        case State::soundPacket: return length_ - body_.size();
        default: return 0;
    }
}

std::size_t MessageReader::bytesBeforeFramePayload() const noexcept {
    if (failure_) {
        return 0;
    }
    const auto rest = [this](std::size_t whole) { return whole > staging_.size() ? whole - staging_.size() : 0; };
    switch (state_) {
        case State::envelope: return rest(MessageEnvelope::prefixLength) + FrameHeader::encodedLength;
        case State::skipping: return remaining_ + MessageEnvelope::prefixLength + FrameHeader::encodedLength;
        case State::frameHeader: return rest(FrameHeader::encodedLength);
        case State::frameHeaderExtension: return remaining_;
        case State::tileHeaderExtension: return rest(length_);
        case State::tileDescriptor: {
            const auto* update = header_.content.as<WireTileUpdate>();
            return update != nullptr ? rest(update->descriptorLength) : 0;
        }
        default: return 0;
    }
}

std::optional<MessageReader::PendingPayload> MessageReader::pendingPayload() const noexcept {
    if (failure_ || state_ != State::frameBody || position_ >= totalLength_) {
        return std::nullopt;
    }
    // With a first section of 100 bytes and a total of 150, position 40 gives section 0, offset
    // 40, remaining 60 and following 50; position 120 gives section 1, offset 20, remaining 30 and
    // following 0.
    const bool inFirst = position_ < firstSectionLength_;
    const std::size_t sectionEnd = inFirst ? firstSectionLength_ : totalLength_;
    return PendingPayload{inFirst ? 0 : 1, inFirst ? position_ : position_ - firstSectionLength_, sectionEnd - position_,
                          inFirst && totalLength_ > firstSectionLength_ ? totalLength_ - firstSectionLength_ : 0};
}

void MessageReader::read(std::span<const std::uint8_t> input, MessageHandler handler) {
    if (failure_) {
        throw *failure_;
    }
    // A step that throws may already have consumed input or changed the state, so reading cannot
    // resume at a known point. The recorded error is rethrown by later reads.
    try {
        std::size_t cursor = 0;
        // failure_ is tested between steps because a handler can call stop() without throwing;
        // read then returns normally, perhaps with input left over.
        while (cursor < input.size() && !failure_) {
            step(input, cursor, handler);
        }
    } catch (const WireError& error) {
        failure_ = error;
        throw;
    } catch (...) {
        failure_ = WireError::readerStopped();
        throw;
    }
}

void MessageReader::stop() {
    if (!failure_) {
        failure_ = WireError::readerStopped();
    }
}

// Yields the next n bytes as one contiguous unit, or returns false after taking all the input
// left. With nothing collected and n bytes at hand, the unit is a view of the input and nothing is
// copied; otherwise it is a view of buffer, which the caller must not empty before it has finished
// with the unit. For n = 10 with 4 bytes collected and 20 at hand, 6 are copied and 14 stay for
// the next step.
bool MessageReader::gather(std::vector<std::uint8_t>& buffer, std::size_t n, std::span<const std::uint8_t> input,
                           std::size_t& cursor, std::span<const std::uint8_t>& unit) {
    const std::size_t left = input.size() - cursor;
    if (buffer.empty() && left >= n) {
        unit = input.subspan(cursor, n);
        cursor += n;
        return true;
    }
    const std::size_t take = std::min(left, n - buffer.size());
    buffer.insert(buffer.end(), input.begin() + static_cast<std::ptrdiff_t>(cursor),
                  input.begin() + static_cast<std::ptrdiff_t>(cursor + take));
    cursor += take;
    if (buffer.size() < n) {
        return false;
    }
    unit = buffer;
    return true;
}

// One piece: the reader's state table, one case a state, each taking what it needs of the input.
void MessageReader::step(std::span<const std::uint8_t> input, std::size_t& cursor, MessageHandler& handler) {
    std::span<const std::uint8_t> unit;
    switch (state_) {
        case State::preamble: {
            if (!gather(staging_, ConnectionPreamble::encodedLength, input, cursor, unit)) return;
            EmptyAfterUse empty{staging_};
            const DecodedPreamble decoded = ConnectionPreamble::decode(unit);
            if (decoded.length == ConnectionPreamble::encodedLength) {
                channel_ = decoded.preamble.channel;
                state_ = State::envelope;
                handler(MessageEvent{MessageEvent::Preamble{decoded.preamble}});
            } else {
                // A longer preamble is held back until its extension has been passed over, so its
                // event comes only when the next byte belongs to an envelope.
                pendingPreamble_ = decoded.preamble;
                remaining_ = decoded.length - ConnectionPreamble::encodedLength;
                state_ = State::preambleExtension;
            }
            return;
        }
        case State::preambleExtension: {
            const std::size_t take = std::min(remaining_, input.size() - cursor);
            cursor += take;
            remaining_ -= take;
            if (remaining_ == 0) {
                channel_ = pendingPreamble_->channel;
                state_ = State::envelope;
                const ConnectionPreamble preamble = *pendingPreamble_;
                pendingPreamble_.reset();
                handler(MessageEvent{MessageEvent::Preamble{preamble}});
            }
            return;
        }
        case State::envelope: {
            if (!gather(staging_, MessageEnvelope::prefixLength, input, cursor, unit)) return;
            // Both fields are little-endian, so the bytes 00 01 00 00 give a length of 256. They
            // are read out before staging_ is cleared because unit may be a view of it, and
            // staging_ must be empty before a handler asks whether the reader is at a message
            // boundary.
            const std::uint32_t length = bytes::loadLE32(unit, 0);
            const std::uint16_t code = bytes::loadLE16(unit, 4);
            staging_.clear();
            beginMessage(code, length, handler);
            return;
        }
        case State::skipping: {
            const std::size_t take = std::min(remaining_, input.size() - cursor);
            cursor += take;
            remaining_ -= take;
            if (remaining_ == 0) {
                state_ = State::envelope;
            }
            return;
        }
        case State::controlBody:
        case State::fileContent: {
            if (!gather(body_, length_, input, cursor, unit)) return;
            EmptyAfterUse empty{body_, true};
            // The body is complete, so the state moves on first and isAtMessageBoundary() is
            // already true inside the handler. The view may point into body_, which the guard
            // empties only after the handler has returned.
            state_ = State::envelope;
            handler(MessageEvent{MessageEvent::Control{kind_, unit}});
            return;
        }
        case State::soundPacket: {
            if (!gather(body_, length_, input, cursor, unit)) return;
            EmptyAfterUse empty{body_, true};
            state_ = State::envelope;
            const SoundPacket packet(unit);
            handler(MessageEvent{MessageEvent::Sound{&packet}});
            return;
        }
        case State::cameraFrame: {
            // The state leaves cameraFrame only in this callback; until it runs, each further step
            // passes the input that follows to camera_.
            const bool complete = camera_.gather(length_, input, cursor, [&](const CameraFrame& frame) {
                state_ = State::envelope;
                handler(MessageEvent{MessageEvent::Camera{&frame}});
            });
            (void)complete;
            return;
        }
        case State::frameHeader: {
            if (!gather(staging_, FrameHeader::encodedLength, input, cursor, unit)) return;
            EmptyAfterUse empty{staging_};
            const DecodedFrameHeader decoded = FrameHeader::decode(unit);
            staging_.clear();
            beginFrame(decoded);
            if (state_ == State::frameBody || state_ == State::tileDescriptor) {
                // Header length 128: the body starts right away.
                startFrameBody(handler);
            }
            return;
        }
        case State::frameHeaderExtension: {
            const std::size_t take = std::min(remaining_, input.size() - cursor);
            cursor += take;
            remaining_ -= take;
            if (remaining_ == 0) {
                startFrameBody(handler);
            }
            return;
        }
        case State::tileHeaderExtension: {
            if (!gather(staging_, length_, input, cursor, unit)) return;
            EmptyAfterUse empty{staging_};
            header_.tileInvalidation = FrameHeader::decodeTileInvalidation(unit);
            staging_.clear();
            startFrameBody(handler);
            return;
        }
        case State::tileDescriptor: {
            const auto& update = *header_.content.as<WireTileUpdate>();
            if (!gather(staging_, update.descriptorLength, input, cursor, unit)) return;
            // The decoded descriptor is discarded. Decoding comes before FrameStarted, so a
            // descriptor that makes it throw does not leave the handler with a frame already
            // begun.
            EmptyAfterUse empty{staging_};
            (void)WireTileDescriptor::decode(unit, header_);
            // The descriptor is the payload's first section and is delivered whole, so streaming
            // resumes behind it. With a 40-byte descriptor and a 540-byte payload, position_
            // starts at 40 and the next chunk is section 1, offset 0.
            firstSectionLength_ = update.descriptorLength;
            position_ = update.descriptorLength;
            totalLength_ = static_cast<std::size_t>(header_.payloadLength());
            state_ = State::frameBody;
            handler(MessageEvent{MessageEvent::FrameStarted{&header_}});
            handler(MessageEvent{MessageEvent::FrameBytes{FrameBodyChunk{0, 0, unit}}});
            return;
        }
        case State::frameBody: {
            const bool inFirst = position_ < firstSectionLength_;
            const std::size_t sectionEnd = inFirst ? firstSectionLength_ : totalLength_;
            // Capped at the section's end so that a chunk never spans two sections. With a first
            // section of 100, a total of 150, position_ at 90 and 30 bytes at hand, this step
            // sends 10 and the next sends 20 as section 1, offset 0.
            const std::size_t take = std::min(input.size() - cursor, sectionEnd - position_);
            const FrameBodyChunk chunk{inFirst ? 0 : 1, inFirst ? position_ : position_ - firstSectionLength_,
                                       input.subspan(cursor, take)};
            cursor += take;
            position_ += take;
            const bool finished = position_ == totalLength_;
            // The state changes before both events below. FrameFinished still follows when the
            // handler has called stop() on the last chunk.
            if (finished) {
                state_ = State::envelope;
            }
            handler(MessageEvent{MessageEvent::FrameBytes{chunk}});
            if (finished) {
                handler(MessageEvent{MessageEvent::FrameFinished{}});
            }
            return;
        }
    }
}

// Decides from the envelope alone how the body will be read. An unknown code is skipped without a
// check of channel or sender; a known kind must be allowed here, then fit its limit, then reach
// its minimum length.
void MessageReader::beginMessage(std::uint16_t code, std::uint32_t length, MessageHandler& handler) {
    if (code == 0) {
        throw WireError::invalidMessageKind(0);
    }
    const auto kind = messageKind(code);
    if (!kind) {
        if (length > limits_.maximumUnknownLength) {
            throw WireError::messageTooLarge(code, length, limits_.maximumUnknownLength);
        }
        remaining_ = length;
        // An empty body goes straight to the next envelope: a step runs only when there is input,
        // so skipping would otherwise last until the next message's first byte.
        state_ = length == 0 ? State::envelope : State::skipping;
        handler(MessageEvent{MessageEvent::Skipped{code, length}});
        return;
    }
    if (!channel_ || !travelsHere(*kind, *channel_, role_)) {
        throw WireError::unexpectedMessage(code);
    }
    // Checked before any gathering, so body_ never has to collect more than the kind allows. The
    // limit is looked up afresh for each message.
    const std::uint32_t limit = limits_.maximumBodyLength(*kind);
    if (length > limit) {
        throw WireError::messageTooLarge(code, length, limit);
    }
    kind_ = *kind;
    length_ = length;
    switch (*kind) {
        case MessageKind::videoFrame:
            if (length < FrameHeader::encodedLength) throw WireError::frameLengthMismatch(length, FrameHeader::encodedLength);
            state_ = State::frameHeader;
            return;
        case MessageKind::soundPacket:
        case MessageKind::microphonePacket:
            if (length < SoundPacketHeader::encodedLength) {
                throw WireError::soundLengthMismatch(length, SoundPacketHeader::encodedLength);
            }
            state_ = State::soundPacket;
            return;
        case MessageKind::cameraFrame:
            if (length < FrameHeader::encodedLength) throw WireError::frameLengthMismatch(length, FrameHeader::encodedLength);
            state_ = State::cameraFrame;
            return;
        case MessageKind::fileContent:
            // 17 is the 16-byte chunk header and at least one byte of data.
            if (length < 17) throw WireError::invalidFileContent(FileContentFault::length);
            state_ = State::fileContent;
            return;
        case MessageKind::clipboardData:
            if (length < 17) throw WireError::invalidClipboardData(ClipboardDataFault::length);
            state_ = State::controlBody;
            return;
        default:
            if (length == 0) {
                state_ = State::envelope;
                handler(MessageEvent{MessageEvent::Control{*kind, {}}});
                return;
            }
            state_ = State::controlBody;
            return;
    }
}

void MessageReader::beginFrame(const DecodedFrameHeader& decoded) {
    const FrameHeader& header = decoded.header;
    // The envelope's length must match exactly: a 128-byte header with a 1,000-byte payload needs
    // 1,128. After this check the header's own lengths decide where the message ends.
    const std::uint64_t expected = decoded.encodedLength + header.payloadLength();
    if (length_ != expected) {
        throw WireError::frameLengthMismatch(length_, expected);
    }
    if (const auto* update = header.content.as<WireTileUpdate>()) {
        if (!limits_.tiles || !limits_.tiles->admits(update->width, update->height)) {
            throw WireError::invalidTiles(TileFault::notTiled());
        }
    }
    header_ = header;
    const std::size_t extension = decoded.encodedLength - FrameHeader::encodedLength;
    if (extension == 0) {
        state_ = header.content.as<WireTileUpdate>() ? State::tileDescriptor : State::frameBody;
    } else if (header.content.as<CompressedPicture>() && limits_.tiles) {
        // length_ has served the check above and now holds the extension's size for gather. The
        // extension is decoded only for a compressed picture when tile limits are set; otherwise
        // it is passed over unread.
        length_ = extension;
        state_ = State::tileHeaderExtension;
    } else {
        remaining_ = extension;
        state_ = State::frameHeaderExtension;
    }
}

void MessageReader::startFrameBody(MessageHandler& handler) {
    // A tile update is not announced yet: its FrameStarted waits for the descriptor.
    if (header_.content.as<WireTileUpdate>()) {
        state_ = State::tileDescriptor;
        return;
    }
    firstSectionLength_ = static_cast<std::size_t>(header_.content.firstSectionLength());
    totalLength_ = static_cast<std::size_t>(header_.payloadLength());
    position_ = 0;
    state_ = State::frameBody;
    handler(MessageEvent{MessageEvent::FrameStarted{&header_}});
}

}  // namespace ov::wire
