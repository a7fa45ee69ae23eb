#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "wire/media/FrameHeader.h"

namespace ov::wire {

enum class WireTileTier : std::uint8_t { fast = 1, better = 2 };

struct WireTileDescriptorFlags {
    std::uint8_t rawValue = 0;
    static constexpr WireTileDescriptorFlags receiptRequested() noexcept { return {1}; }
    constexpr bool contains(WireTileDescriptorFlags o) const noexcept { return (rawValue & o.rawValue) == o.rawValue; }
    friend constexpr bool operator==(const WireTileDescriptorFlags&, const WireTileDescriptorFlags&) = default;
};

/// One band of a tile update, derived from the descriptor.
struct WireTileBand {
    std::int64_t firstTile = 0;
    std::int64_t tileCount = 0;
    std::uint32_t uncompressedLength = 0;
    std::uint32_t compressedOffset = 0;
    std::uint32_t compressedLength = 0;
    friend constexpr bool operator==(const WireTileBand&, const WireTileBand&) = default;
};

/// The first section of a tile-update frame: which tiles changed and how long each of the
/// one to four LZ4 bands of the second section is.
struct WireTileDescriptor {
    static constexpr std::size_t prefixLength = 16;
    static constexpr std::size_t flagsOffset = 6;
    static constexpr std::size_t maximumBands = 4;

    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    WireTileTier tier = WireTileTier::fast;
    WireTileDescriptorFlags flags;
    std::uint32_t uncompressedLength = 0;
    std::uint32_t tileCount = 0;
    std::vector<std::uint8_t> bitmap;
    std::vector<std::uint32_t> bandLengths;

    /// Columns and rows from the grid, the tile count and uncompressed length from the bitmap.
    static WireTileDescriptor make(std::uint32_t width, std::uint32_t height, WireTileTier tier,
                                   WireTileDescriptorFlags flags, std::vector<std::uint8_t> bitmap,
                                   std::vector<std::uint32_t> bandLengths);

    static constexpr std::size_t encodedLength(std::size_t bitmapBytes, std::size_t bands) noexcept {
        return prefixLength + bitmapBytes + 4 * bands;
    }
    std::size_t encodedLength() const noexcept { return encodedLength(bitmap.size(), bandLengths.size()); }

    std::vector<std::uint32_t> changedTiles() const;
    static std::vector<std::int64_t> bandTileCounts(std::int64_t tiles, std::int64_t bands);
    std::vector<WireTileBand> bands(std::uint32_t width, std::uint32_t height) const;
    static constexpr std::uint64_t compressedBound(std::uint64_t uncompressedLength) noexcept {
        return uncompressedLength + uncompressedLength / 64 + 1024;
    }

    void validate(const FrameHeader& header) const;
    std::size_t write(std::span<std::uint8_t> out, const FrameHeader& header) const;
    std::vector<std::uint8_t> encoded(const FrameHeader& header) const;
    static WireTileDescriptor decode(std::span<const std::uint8_t> bytes, const FrameHeader& header);

    friend bool operator==(const WireTileDescriptor&, const WireTileDescriptor&) = default;
};

/// A tile update's header content sized from its descriptor (saturating at 32 bits).
WireTileUpdate tileUpdate(std::uint32_t width, std::uint32_t height, WireColourTags colour,
                          const WireTileDescriptor& descriptor) noexcept;

}  // namespace ov::wire
