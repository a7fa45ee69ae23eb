#pragma once

#include <cstdint>
#include <vector>

#include "wire/media/FrameHeader.h"
#include "wire/media/SoundPacketHeader.h"
#include "wire/media/WireTileDescriptor.h"

namespace ov::wire::fixtures {

inline FrameHeader header(FrameContent content, FrameFlags flags = FrameFlags::standsAlone()) {
    FrameHeader h;
    h.content = std::move(content);
    h.sequence = 7;
    h.captureGeneration = 2;
    h.connectionGeneration = 3;
    h.flags = flags;
    h.stamps = {1, 2, 3, 4, 5, 6};
    return h;
}

inline FrameHeader bgra(std::uint32_t w, std::uint32_t h, std::uint32_t bytesPerRow = 0) {
    return header({RawPicture::make(WirePixelLayout::bgra, w, h, std::nullopt, bytesPerRow ? bytesPerRow : 4 * w, 0, {})});
}

inline FrameHeader nv12(std::uint32_t w, std::uint32_t h) {
    return header({RawPicture::make(WirePixelLayout::nv12VideoRange, w, h, std::nullopt, w, w, {})});
}

inline FrameHeader compressed(WireCodec codec, std::uint32_t parameterSetsLength, std::uint32_t accessUnitLength,
                              std::uint8_t sets = 1) {
    CompressedPicture p{codec, 1920, 1080, 4, sets, parameterSetsLength, accessUnitLength, {}};
    const bool alone = parameterSetsLength > 0;
    return header({p}, alone ? FrameFlags::standsAlone() | FrameFlags::carriesParameterSets() : FrameFlags{});
}

/// A tile update of a w × h picture whose every tile changed, in one band.
inline std::pair<FrameHeader, WireTileDescriptor> tiles(std::uint32_t w, std::uint32_t h, std::uint32_t bandLength = 10) {
    const WireTileGrid grid(w, h);
    std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(grid.bitmapBytes()), 0);
    for (std::uint64_t t = 0; t < grid.tileCount(); ++t) {
        bitmap[t / 8] |= static_cast<std::uint8_t>(1u << (t % 8));
    }
    auto descriptor = WireTileDescriptor::make(w, h, WireTileTier::fast, {}, std::move(bitmap), {bandLength});
    auto frame = header({tileUpdate(w, h, {}, descriptor)}, FrameFlags::standsAlone());
    return {frame, descriptor};
}

inline SoundPacketHeader pcm(std::uint32_t frames = 480, std::uint8_t channels = 2) {
    SoundPacketHeader h;
    h.format = WireSampleFormat::signed16LittleEndian;
    h.channels = channels;
    h.sampleRate = 48000;
    h.frameCount = frames;
    h.generation = 1;
    h.sequence = 9;
    return h;
}

}  // namespace ov::wire::fixtures
