/*
 * Converts sound packet headers between their fields and a fixed 48-byte little-endian layout, and
 * checks that a payload's length agrees with its header. Every write path runs the same validation
 * before any byte is stored, and decoding runs it on what was read, so both directions accept the
 * same field ranges. Message prefixes add a six-byte envelope of body length and kind in front of
 * the header. On receipt, a packet is built by decoding the header first, then using the decoded
 * fields to decide how long the body must be.
 */
#include "wire/media/SoundPacketHeader.h"

#include <algorithm>

#include "wire/framing/ByteOrder.h"
#include "wire/text/WireError.h"

namespace ov::wire {

namespace {

[[noreturn]] void fault(SoundHeaderFault f) { throw WireError::invalidSoundHeader(f); }

// Does no checking of its own: callers must have validated the header and supplied at least 48
// bytes. The offsets leave no gaps, so bytes 0 to 47 are all overwritten.
void store(const SoundPacketHeader& h, std::span<std::uint8_t> b) {
    std::copy(SoundPacketHeader::magic.begin(), SoundPacketHeader::magic.end(), b.begin());
    bytes::storeLE16(b, 4, 1);
    bytes::storeLE16(b, 6, SoundPacketHeader::encodedLength);
    b[8] = static_cast<std::uint8_t>(h.format);
    b[9] = h.channels;
    bytes::storeLE16(b, 10, h.flags.rawValue);
    bytes::storeLE32(b, 12, h.sampleRate);
    bytes::storeLE32(b, 16, h.generation);
    bytes::storeLE32(b, 20, h.sequence);
    bytes::storeLE64(b, 24, h.firstFrameIndex);
    bytes::storeLE64(b, 32, h.captureTime);
    bytes::storeLE32(b, 40, h.frameCount);
    bytes::storeLE32(b, 44, h.reportedLatency);
}

}  // namespace

void SoundPacketHeader::validate() const {
    if (channels < 1 || channels > maximumChannels) fault(SoundHeaderFault::channels(channels));
    if (sampleRate < minimumSampleRate || sampleRate > maximumSampleRate) fault(SoundHeaderFault::sampleRate());
    if (frameCount < 1 || frameCount > maximumFrameCount) fault(SoundHeaderFault::frameCount());
    // Opus is held to one sample rate even when silent, but a silent packet may have a frame count
    // outside the Opus list, such as 1000, as long as it lies within 1 to 4096.
    if (format == WireSampleFormat::opus) {
        if (sampleRate != opusSampleRate) fault(SoundHeaderFault::sampleRate());
        if (!flags.contains(SoundPacketFlags::silence()) &&
            std::find(opusFrameCounts.begin(), opusFrameCounts.end(), frameCount) == opusFrameCounts.end()) {
            fault(SoundHeaderFault::frameCount());
        }
    }
    if (reportedLatency > maximumReportedLatency) fault(SoundHeaderFault::reportedLatency());
}

std::optional<std::size_t> SoundPacketHeader::sampleLength() const noexcept {
    if (flags.contains(SoundPacketFlags::silence())) {
        return 0;
    }
    if (format == WireSampleFormat::signed16LittleEndian) {
        // Widening frameCount first makes the product a size_t. For example, 480 frames of 2
        // channels at 2 bytes a sample give 1920 bytes.
        return std::size_t{frameCount} * channels * 2;
    }
    return std::nullopt;
}

// Turns a wished-for length into one the header allows. A fixed length wins over the wish;
// otherwise, for non-silent Opus, 0 becomes 1 and 2000 becomes 1276.
std::size_t SoundPacketHeader::admittedPayloadLength(std::size_t nearest) const noexcept {
    if (const auto fixed = sampleLength()) {
        return *fixed;
    }
    return std::clamp<std::size_t>(nearest, 1, maximumOpusPayloadLength);
}

std::size_t SoundPacketHeader::write(std::span<std::uint8_t> out) const {
    if (out.size() < encodedLength) {
        throw WireError::bufferTooSmall(static_cast<std::int64_t>(encodedLength), static_cast<std::int64_t>(out.size()));
    }
    // Runs before the first store, so a header that fails leaves the caller's buffer untouched.
    validate();
    store(*this, out);
    return encodedLength;
}

std::array<std::uint8_t, SoundPacketHeader::encodedLength> SoundPacketHeader::encoded() const {
    validate();
    std::array<std::uint8_t, encodedLength> out{};
    store(*this, out);
    return out;
}

// Payload length may be omitted only where the header fixes it, that is for silence or PCM. A
// length that is given must equal the fixed one, or lie within 1 to 1276 for non-silent Opus. All
// checks come before the first store.
std::size_t SoundPacketHeader::writeMessagePrefix(std::span<std::uint8_t> out, MessageKind kind,
                                                  std::optional<std::size_t> payloadLength) const {
    if (!carriesSoundPacket(kind)) {
        throw WireError::unexpectedMessage(rawValue(kind));
    }
    if (out.size() < messagePrefixLength) {
        throw WireError::bufferTooSmall(static_cast<std::int64_t>(messagePrefixLength), static_cast<std::int64_t>(out.size()));
    }
    validate();
    const bool silent = flags.contains(SoundPacketFlags::silence());
    std::size_t payload = 0;
    if (!payloadLength) {
        const auto fixed = sampleLength();
        if (!fixed) {
            // Opus with sound has no length to derive, so the error reports a 48-byte body where
            // at least 49 was needed.
            throw WireError::soundLengthMismatch(encodedLength, encodedLength + 1);
        }
        payload = *fixed;
    } else {
        const std::size_t given = *payloadLength;
        if (silent) {
            if (given != 0) throw WireError::soundLengthMismatch(given + encodedLength, encodedLength);
        } else if (format == WireSampleFormat::signed16LittleEndian) {
            // Dereferencing is sound here because PCM always yields a length.
            const std::size_t pcm = *sampleLength();
            if (given != pcm) throw WireError::soundLengthMismatch(given + encodedLength, pcm + encodedLength);
        } else if (given < 1) {
            throw WireError::soundLengthMismatch(given + encodedLength, encodedLength + 1);
        } else if (given > maximumOpusPayloadLength) {
            throw WireError::soundLengthMismatch(given + encodedLength, maximumOpusPayloadLength + encodedLength);
        }
        payload = given;
    }
    // The envelope length counts header and payload but not its own six bytes: 1920 bytes of PCM
    // are announced as 1968.
    bytes::storeLE32(out, 0, static_cast<std::uint32_t>(payload + encodedLength));
    bytes::storeLE16(out, 4, rawValue(kind));
    store(*this, out.subspan(6));
    return messagePrefixLength;
}

std::array<std::uint8_t, SoundPacketHeader::messagePrefixLength> SoundPacketHeader::messagePrefix(
    MessageKind kind, std::optional<std::size_t> payloadLength) const {
    std::array<std::uint8_t, messagePrefixLength> out{};
    writeMessagePrefix(out, kind, payloadLength);
    return out;
}

// Only the first 48 bytes are read. The stated header length may be up to 256, and whether the
// input really holds that many bytes is left to the caller.
DecodedSoundHeader SoundPacketHeader::decode(std::span<const std::uint8_t> in) {
    if (in.size() < encodedLength) {
        throw WireError::truncated(static_cast<std::int64_t>(encodedLength), static_cast<std::int64_t>(in.size()));
    }
    if (!std::equal(magic.begin(), magic.end(), in.begin())) fault(SoundHeaderFault::magic());
    const std::uint16_t version = bytes::loadLE16(in, 4);
    if (version != 1) fault(SoundHeaderFault::version(version));
    const std::uint16_t length = bytes::loadLE16(in, 6);
    if (length < encodedLength || length > maximumEncodedLength) fault(SoundHeaderFault::headerLength(length));
    const std::uint8_t format = in[8];
    // Checked before the cast, so the enum can only hold one of its two named values.
    if (format != 1 && format != 2) fault(SoundHeaderFault::sampleFormat(format));
    SoundPacketHeader h;
    h.format = static_cast<WireSampleFormat>(format);
    h.channels = in[9];
    h.flags = {bytes::loadLE16(in, 10)};
    h.sampleRate = bytes::loadLE32(in, 12);
    h.generation = bytes::loadLE32(in, 16);
    h.sequence = bytes::loadLE32(in, 20);
    h.firstFrameIndex = bytes::loadLE64(in, 24);
    h.captureTime = bytes::loadLE64(in, 32);
    h.frameCount = bytes::loadLE32(in, 40);
    h.reportedLatency = bytes::loadLE32(in, 44);
    h.validate();
    return {h, length};
}

// Computes the one body length the header permits, then compares. Throws if decoding fails or the
// lengths differ.
SoundPacket::SoundPacket(std::span<const std::uint8_t> body) {
    const DecodedSoundHeader decoded = SoundPacketHeader::decode(body);
    header = decoded.header;
    const std::uint64_t b = body.size();
    const std::uint64_t h = decoded.encodedLength;
    std::uint64_t expected = h;
    if (const auto fixed = header.sampleLength()) {
        expected = h + *fixed;
    } else if (b < h + 2) {
        // Also covers a body shorter than its stated header length.
        expected = h + 1;
    } else {
        // Capping the expectation makes an oversized Opus payload fail the comparison below: with
        // a 48-byte header, a 1400-byte body is measured against 1324. Within the cap, the
        // expected length is simply the body's own.
        expected = h + std::min<std::uint64_t>(b - h, SoundPacketHeader::maximumOpusPayloadLength);
    }
    if (b != expected) {
        throw WireError::soundLengthMismatch(b, expected);
    }
    // The equality above guarantees the body reaches past the stated header length, so the subspan
    // stays in bounds. Starting at the stated length rather than at 48 skips any extra header
    // bytes.
    samples = body.subspan(decoded.encodedLength);
}

}  // namespace ov::wire
