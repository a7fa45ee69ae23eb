/*
 * Turns an encoded picture into an outbound frame: a header plus one buffer that holds the
 * parameter sets followed by the access unit. `package` makes two passes over the length-prefixed
 * units: `scanUnits` checks and measures them, then `writeUnits` copies them without checking
 * again, so the first must succeed before the second runs. The header is built from the same scan
 * and tested for room before the buffer passes to the lease. Bad input comes back as a status with
 * no frame.
 */
#include "video/encoder/EncodedFramePackager.h"

#include "ports/frame/FrameRecords.h"
#include "video/colour/ColourAttachments.h"
#include "wire/media/CameraFrame.h"

#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace ov::video::EncodedFramePackager {

namespace {

/// Owns a pooled buffer until it is handed to a lease; gives it back on every early return.
class HeldBuffer {
public:
    // Without a pool the buffer's weak pointer is empty, so `give` deletes it instead of keeping
    // it.
    explicit HeldBuffer(EncodedBufferPool* pool) : buffer_(pool != nullptr ? pool->take() : new EncodedBufferPool::Buffer) {}
    ~HeldBuffer() { EncodedBufferPool::give(buffer_); }
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;

    std::vector<std::uint8_t>& bytes() noexcept { return buffer_->bytes; }
    // Leaves null behind, which `give` ignores, so the destructor does not return the buffer a
    // second time.
    EncodedBufferPool::Buffer* release() noexcept { return std::exchange(buffer_, nullptr); }

private:
    EncodedBufferPool::Buffer* buffer_;
};

// Reads a big-endian length: 00 00 01 2C is 300. The caller must make sure that four bytes are
// there.
std::size_t unitLength(std::span<const std::uint8_t> units, std::size_t position) {
    return (std::size_t{units[position]} << 24) | (std::size_t{units[position + 1]} << 16) |
           (std::size_t{units[position + 2]} << 8) | units[position + 3];
}

} // namespace

bool isWritable(const wire::FrameHeader& header, const std::optional<wire::WireTileInvalidation>& room) {
    // The copy carries the largest invalidation the stream can attach later; the bitmap is copied
    // only for streams with a tile grid.
    auto widest = header;
    widest.tileInvalidation = room;
    const auto length = widest.encodedHeaderLength();
    try {
        // An ordinary header is tried in a stack array; one made longer by its invalidation gets a
        // heap buffer of the exact length. The written bytes are thrown away, since what counts is
        // whether `write` throws.
        if (length <= wire::FrameHeader::maximumEncodedLength) {
            std::array<std::uint8_t, wire::FrameHeader::maximumEncodedLength> scratch;
            widest.write(std::span(scratch).first(length));
        } else {
            std::vector<std::uint8_t> scratch(length);
            widest.write(scratch);
        }
    } catch (...) {
        return false;
    }
    return true;
}

namespace {

/// What the first pass found in an encoded picture's length-prefixed units: the parameter sets
/// (where they lie) and the lengths of the section they make and of the access unit without them.
struct UnitScan {
    std::array<std::span<const std::uint8_t>, wire::FrameHeader::maximumParameterSets> sets{};
    std::size_t setCount = 0;
    bool tooManySets = false;
    std::size_t sectionLength = 0;
    std::size_t accessUnitLength = 0;
};

bool isParameterSet(std::uint8_t unitHeader) {
    // The low five bits of an H.264 NAL unit header are its type: 7 is a sequence parameter set
    // and 8 a picture parameter set. A header byte of 0x67 gives 7, and 0x65 gives 5, which is
    // picture data.
    const auto type = unitHeader & 0x1F;
    return type == 7 || type == 8;
}

/// Checks every length prefix and finds the parameter sets, without copying; false where a prefix
/// runs past the units.
bool scanUnits(std::span<const std::uint8_t> units, UnitScan& scan) {
    for (std::size_t position = 0; position < units.size();) {
        if (units.size() - position < 4) {
            return false;
        }
        const std::size_t length = unitLength(units, position);
        // A zero length is refused because `unit[0]` is read below. The comparison subtracts from
        // the size instead of adding to the length, so it cannot overflow: with 10 bytes left and
        // a length of 7, 7 > 10 - 4 and the scan fails.
        if (length == 0 || length > units.size() - position - 4) {
            return false;
        }
        const auto unit = units.subspan(position + 4, length);
        if (isParameterSet(unit[0])) {
            if (scan.setCount == scan.sets.size() || length > wire::ParameterSetSection::maximumSetLength) {
                // Also set for a single set that is too long. The scan goes on, because `package`
                // treats this as an error for key frames and not for other pictures.
                scan.tooManySets = true;
            } else {
                scan.sets[scan.setCount++] = unit;
                scan.sectionLength += wire::ParameterSetSection::lengthPrefixSize + length;
            }
        } else {
            scan.accessUnitLength += 4 + length;
        }
        position += 4 + length;
    }
    return true;
}

/// The section (a key frame's parameter sets, each with its two-byte length), then the access unit.
void writeUnits(std::span<const std::uint8_t> units, const UnitScan& scan, bool isKeyFrame, std::vector<std::uint8_t>& bytes) {
    // A key frame with sets of 20 and 4 bytes and a 1,000-byte slice needs (2 + 20) + (2 + 4) = 28
    // bytes of section and 4 + 1,000 of access unit, 1,032 in all.
    bytes.resize(scan.sectionLength + scan.accessUnitLength);
    std::size_t written = 0;
    if (isKeyFrame) {
        for (std::size_t index = 0; index < scan.setCount; ++index) {
            const auto set = scan.sets[index];
            // The low byte goes first, unlike the big-endian prefixes of the units: a 300-byte set
            // starts with 2C 01.
            bytes[written++] = static_cast<std::uint8_t>(set.size());
            bytes[written++] = static_cast<std::uint8_t>(set.size() >> 8);
            std::memcpy(bytes.data() + written, set.data(), set.size());
            written += set.size();
        }
    }
    for (std::size_t position = 0; position < units.size();) {
        const std::size_t length = unitLength(units, position);
        // Parameter sets are left out of the access unit in every picture, key frame or not. The
        // other units keep their four-byte prefix, which is what `unitLengthSize` announces.
        if (!isParameterSet(units[position + 4])) {
            std::memcpy(bytes.data() + written, units.data() + position, 4 + length);
            written += 4 + length;
        }
        position += 4 + length;
    }
}

wire::FrameHeader frameHeader(const EncodedPicture& picture, const CompressionSettings& settings, const CapturedFrame& frame,
                              const EncodeRequest& request, MonotonicInstant packedAt, const UnitScan& scan) {
    wire::CompressedPicture content;
    content.codec = settings.codec == CompressedCodec::h264 ? wire::WireCodec::h264 : wire::WireCodec::hevc;
    content.width = static_cast<std::uint32_t>(settings.raster.width);
    content.height = static_cast<std::uint32_t>(settings.raster.height);
    content.unitLengthSize = 4;
    content.parameterSetCount = picture.isKeyFrame ? static_cast<std::uint8_t>(scan.setCount) : 0;
    content.parameterSetsLength = static_cast<std::uint32_t>(scan.sectionLength);
    content.accessUnitLength = static_cast<std::uint32_t>(scan.accessUnitLength);
    content.colour = wireColourTags(settings.colourTags, wire::WireChromaLocation::left);
    wire::FrameHeader header;
    header.content.value = content;
    header.sequence = frame.sequence.value();
    header.captureGeneration = static_cast<std::uint32_t>(frame.generation.value());
    header.connectionGeneration = static_cast<std::uint32_t>(request.connectionGeneration.value());
    auto flags = picture.isKeyFrame ? wire::FrameFlags::standsAlone() | wire::FrameFlags::carriesParameterSets() : wire::FrameFlags{};
    if (request.isReplay) {
        flags = flags | wire::FrameFlags::replay();
    }
    if (frame.carriesColourSpace) {
        flags = flags | wire::FrameFlags::captureColourAttachment();
    }
    header.flags = flags;
    // An instant that was not recorded is written as 0, so a reader of the header cannot tell it
    // from a real instant of 0.
    const auto at = [](const std::optional<MonotonicInstant>& instant) { return instant ? instant->nanoseconds() : 0; };
    header.stamps = {at(request.stamps.composited), at(request.stamps.captured), at(request.stamps.admitted), 0,
                     packedAt.nanoseconds(), at(request.stamps.sendStarted)};
    return header;
}

} // namespace

Packaged package(const EncodedPicture& picture, const CompressionSettings& settings, const CapturedFrame& frame,
                 const EncodeRequest& request, MonotonicInstant packedAt, EncodedBufferPool* pool) {
    const auto units = picture.lengthPrefixedUnits;
    UnitScan scan;
    // Empty input passes the scan with no units at all and is caught by the zero access unit
    // length, as is a picture made of parameter sets alone. The upper bound keeps the 32-bit cast
    // in `frameHeader` from losing bits.
    if (!scanUnits(units, scan) || scan.accessUnitLength == 0 ||
        scan.accessUnitLength > std::numeric_limits<std::uint32_t>::max()) {
        return {std::nullopt, EncoderStatus::notContiguous};
    }
    if (picture.isKeyFrame && (scan.setCount == 0 || scan.tooManySets)) {
        return {std::nullopt, EncoderStatus::invalidSettings};
    }
    // `writeUnits` copies no sets for such a picture. A length left over from the scan would make
    // the buffer too long and put the split between section and access unit in the wrong place.
    if (!picture.isKeyFrame) {
        scan.sectionLength = 0;
    }
    // Second pass: the section, then the access unit, into one pooled buffer.
    HeldBuffer held(pool);
    auto& bytes = held.bytes();
    writeUnits(units, scan, picture.isKeyFrame, bytes);
    const auto header = frameHeader(picture, settings, frame, request, packedAt, scan);
    // Tested while `held` still owns the buffer, so a refusal here returns it to the pool.
    if (!isWritable(header, settings.largestTileInvalidation)) {
        return {std::nullopt, EncoderStatus::invalidSettings};
    }
    const std::span<const std::uint8_t> whole(bytes);
    // From here the lease's callback is what gives the buffer back. Both spans point into its
    // bytes, so the vector must not be resized while the lease is in use.
    auto* buffer = held.release();
    auto lease = std::make_shared<FrameLease>(nullptr, whole.first(scan.sectionLength), whole.subspan(scan.sectionLength),
                                              [buffer]() noexcept { EncodedBufferPool::give(buffer); });
    return {OutboundFrame{header, std::move(lease)}, 0};
}

} // namespace ov::video::EncodedFramePackager
