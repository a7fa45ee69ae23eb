/*
 * Builds the inputs shared by the raw video tests: a stream profile, a frame header, repeatable
 * picture bytes and a body cut into chunks. The header describes the row lengths, patternBytes
 * supplies bytes to match them, and writeSection feeds those to any type with a suitable write.
 */
#pragma once

#include "core/concurrency/ManualClock.h"
#include "core/stream/StreamProfile.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/FrameHeader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ov::videotest {

inline StreamProfile rawProfile(PixelLayout layout, PixelSize raster, ColourTags colour = ColourTags::desktop) {
    return StreamProfile::make(QualityLevel::high, raster, colour, StreamEncoding::raw(layout));
}

/// A whole-picture raw frame header with the given bytes per row.
inline wire::FrameHeader rawHeader(PixelLayout layout, std::uint32_t width, std::uint32_t height, std::uint32_t primaryBytesPerRow,
                                   std::uint32_t secondaryBytesPerRow, std::uint32_t generation = 1,
                                   wire::WireColourTags colour = {}) {
    wire::FrameHeader header;
    // Any layout other than BGRA is described as video-range NV12.
    header.content.value = wire::RawPicture::make(
        layout == PixelLayout::bgra ? wire::WirePixelLayout::bgra : wire::WirePixelLayout::nv12VideoRange, width, height,
        std::nullopt, primaryBytesPerRow, secondaryBytesPerRow, colour);
    header.captureGeneration = generation;
    header.flags = wire::FrameFlags::standsAlone();
    header.sequence = 7;
    return header;
}

/// Deterministic bytes that differ from row to row and column to column.
inline std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits, so the same seed gives the same bytes everywhere.
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

/// Hands a section to a sink in chunks of the given length.
template <class Sink>
void writeSection(Sink& sink, int section, std::span<const std::uint8_t> bytes, std::size_t chunkLength) {
    // The chunk length must be above 0 or the loop never advances. For 1000 bytes in chunks of 300
    // the offsets are 0, 300, 600 and 900, the last chunk holding 100.
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunkLength) {
        const auto length = std::min(chunkLength, bytes.size() - offset);
        sink.write(wire::FrameBodyChunk{section, offset, bytes.subspan(offset, length)});
    }
}

} // namespace ov::videotest
