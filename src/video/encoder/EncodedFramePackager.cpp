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
    explicit HeldBuffer(EncodedBufferPool* pool) : buffer_(pool != nullptr ? pool->take() : new EncodedBufferPool::Buffer) {}
    ~HeldBuffer() { EncodedBufferPool::give(buffer_); }
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;

    std::vector<std::uint8_t>& bytes() noexcept { return buffer_->bytes; }
    EncodedBufferPool::Buffer* release() noexcept { return std::exchange(buffer_, nullptr); }

private:
    EncodedBufferPool::Buffer* buffer_;
};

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

Packaged package(const EncodedPicture& picture, const CompressionSettings& settings, const CapturedFrame& frame,
                 const EncodeRequest& request, MonotonicInstant packedAt, EncodedBufferPool* pool) {
    // First pass: check every length prefix and find the parameter sets, without copying.
    std::array<std::span<const std::uint8_t>, wire::FrameHeader::maximumParameterSets> sets{};
    std::size_t setCount = 0;
    bool tooManySets = false;
    std::size_t sectionLength = 0;
    std::size_t accessUnitLength = 0;
    const auto units = picture.lengthPrefixedUnits;
    for (std::size_t position = 0; position < units.size();) {
        if (units.size() - position < 4) {
            return {std::nullopt, EncoderStatus::notContiguous};
        }
        const std::size_t length = unitLength(units, position);
        if (length == 0 || length > units.size() - position - 4) {
            return {std::nullopt, EncoderStatus::notContiguous};
        }
        const auto unit = units.subspan(position + 4, length);
        const auto type = unit[0] & 0x1F;
        if (type == 7 || type == 8) {
            if (setCount == sets.size() || length > wire::ParameterSetSection::maximumSetLength) {
                tooManySets = true;
            } else {
                sets[setCount++] = unit;
                sectionLength += wire::ParameterSetSection::lengthPrefixSize + length;
            }
        } else {
            accessUnitLength += 4 + length;
        }
        position += 4 + length;
    }
    if (accessUnitLength == 0 || accessUnitLength > std::numeric_limits<std::uint32_t>::max()) {
        return {std::nullopt, EncoderStatus::notContiguous};
    }
    if (picture.isKeyFrame && (setCount == 0 || tooManySets)) {
        return {std::nullopt, EncoderStatus::invalidSettings};
    }
    if (!picture.isKeyFrame) {
        sectionLength = 0;
    }

    // Second pass: the section, then the access unit, into one pooled buffer.
    HeldBuffer held(pool);
    auto& bytes = held.bytes();
    bytes.resize(sectionLength + accessUnitLength);
    std::size_t written = 0;
    if (picture.isKeyFrame) {
        for (std::size_t index = 0; index < setCount; ++index) {
            const auto set = sets[index];
            bytes[written++] = static_cast<std::uint8_t>(set.size());
            bytes[written++] = static_cast<std::uint8_t>(set.size() >> 8);
            std::memcpy(bytes.data() + written, set.data(), set.size());
            written += set.size();
        }
    }
    for (std::size_t position = 0; position < units.size();) {
        const std::size_t length = unitLength(units, position);
        const auto type = units[position + 4] & 0x1F;
        if (type != 7 && type != 8) {
            std::memcpy(bytes.data() + written, units.data() + position, 4 + length);
            written += 4 + length;
        }
        position += 4 + length;
    }

    wire::CompressedPicture content;
    content.codec = settings.codec == CompressedCodec::h264 ? wire::WireCodec::h264 : wire::WireCodec::hevc;
    content.width = static_cast<std::uint32_t>(settings.raster.width);
    content.height = static_cast<std::uint32_t>(settings.raster.height);
    content.unitLengthSize = 4;
    content.parameterSetCount = picture.isKeyFrame ? static_cast<std::uint8_t>(setCount) : 0;
    content.parameterSetsLength = static_cast<std::uint32_t>(sectionLength);
    content.accessUnitLength = static_cast<std::uint32_t>(accessUnitLength);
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
    const auto at = [](const std::optional<MonotonicInstant>& instant) { return instant ? instant->nanoseconds() : 0; };
    header.stamps = {at(request.stamps.composited), at(request.stamps.captured), at(request.stamps.admitted), 0,
                     packedAt.nanoseconds(), at(request.stamps.sendStarted)};
    if (!isWritable(header, settings.largestTileInvalidation)) {
        return {std::nullopt, EncoderStatus::invalidSettings};
    }
    const std::span<const std::uint8_t> whole(bytes);
    auto* buffer = held.release();
    auto lease = std::make_shared<FrameLease>(nullptr, whole.first(sectionLength), whole.subspan(sectionLength),
                                              [buffer]() noexcept { EncodedBufferPool::give(buffer); });
    return {OutboundFrame{header, std::move(lease)}, 0};
}

} // namespace ov::video::EncodedFramePackager
