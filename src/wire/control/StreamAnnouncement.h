#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/common/HashCombine.h"
#include "wire/control/WireQualityLevel.h"
#include "wire/framing/MessageKind.h"
#include "wire/media/WireCodec.h"
#include "wire/media/WireColourTags.h"
#include "wire/media/WirePixelLayout.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;
struct WireTileUpdate;
struct WireTileInvalidation;

/// The block-compressed tile layer that accompanies a compressed stream. Only the size and
/// the two flags are stored; the tile size, grid counts and compression travel as checks.
struct WireTileBlock {
    static constexpr std::uint32_t tileSide = 64;
    static constexpr std::uint32_t minimumSide = 2;
    static constexpr std::uint32_t maximumSide = 16384;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// The layer replaces the picture (the tile-layer mode `full`; `layer` otherwise).
    bool skip = false;
    /// The tiles are presented over the picture.
    bool overlay = false;

    std::uint16_t columns() const noexcept;
    std::uint16_t rows() const noexcept;

    /// True when the update's picture has exactly this block's size.
    bool admits(const WireTileUpdate& update) const noexcept;
    /// True when the invalidation's grid is exactly this block's grid.
    bool admits(const WireTileInvalidation& invalidation) const noexcept;

    void write(ObjectFields& fields) const;
    static WireTileBlock read(FieldReader& reader);
    friend constexpr bool operator==(const WireTileBlock&, const WireTileBlock&) = default;
};

/// The computer announces every new stream generation: its encoding, size, colour,
/// quality, rates, how many video connections and stripes it uses, and its tile layer.
/// A decoded announcement always has stripes ≤ streams, a compressed codec only with
/// NV12, tiles only on a compressed stream and even sizes with NV12.
struct StreamAnnouncement {
    static constexpr MessageKind kind = MessageKind::streamAnnouncement;
    static constexpr std::uint32_t maximumSide = 16384;
    static constexpr std::uint32_t maximumFrameRateCap = 1000;
    static constexpr std::uint8_t maximumStreams = 16;

    std::uint32_t generation = 0;
    WireCodec codec = WireCodec::raw;
    WirePixelLayout layout = WirePixelLayout::bgra;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    WireColourTags colour{};
    WireQualityLevel quality = WireQualityLevel::highest;
    std::optional<std::uint32_t> frameRateCap;
    std::optional<std::uint64_t> bitRate;
    std::uint8_t videoStreams = 1;
    std::uint8_t stripes = 1;
    std::optional<WireTileBlock> tiles;

    /// The largest video frame body this stream can give rise to, capped at 1 GiB.
    std::uint32_t maximumFrameLength() const noexcept;

    void write(ObjectFields& fields) const;
    static StreamAnnouncement read(FieldReader& reader);
    friend bool operator==(const StreamAnnouncement&, const StreamAnnouncement&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WireTileBlock> {
    std::size_t operator()(const ov::wire::WireTileBlock& b) const noexcept {
        return ov::hashValues(b.width, b.height, b.skip, b.overlay);
    }
};
