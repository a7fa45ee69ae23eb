#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "wire/media/FrameContent.h"

namespace ov::wire {

/// The bitmap of 64-pixel tiles that changed in a compressed picture, carried as an
/// extension record of the frame header. An absent bitmap means every tile.
struct WireTileInvalidation {
    static constexpr std::size_t maximumBitmapBytes = 884;
    static constexpr std::uint16_t recordType = 1;
    static constexpr std::size_t recordPrefixLength = 12;

    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::optional<std::vector<std::uint8_t>> bitmap;

    static WireTileInvalidation everyTile(std::uint16_t columns, std::uint16_t rows) { return {columns, rows, std::nullopt}; }
    bool coversEveryTile() const noexcept { return !bitmap.has_value(); }
    /// 12, or 12 plus the bitmap when it is written as one (at most 884 bytes).
    std::size_t encodedLength() const noexcept;

    /// Writes this value's record at `offset` (the caller sized the buffer) and returns its length.
    std::size_t store(std::span<std::uint8_t> out, std::size_t offset) const;

    /// Appends a record to an already written video frame message prefix (envelope and a
    /// 128-byte compressed header) and returns the new prefix length.
    static std::size_t stamp(std::uint16_t columns, std::uint16_t rows, std::optional<std::span<const std::uint8_t>> bitmap,
                             std::span<std::uint8_t> messagePrefix);

    friend bool operator==(const WireTileInvalidation&, const WireTileInvalidation&) = default;
};

struct DecodedFrameHeader;

/// The 128-byte header at the start of every video and camera frame body. Writers validate
/// with the reader's own rules before they write a byte, so nothing is sent that a reader refuses.
struct FrameHeader {
    static constexpr std::size_t encodedLength = 128;
    static constexpr std::size_t maximumEncodedLength = 1024;
    static constexpr std::size_t messagePrefixLength = 134;
    static constexpr std::size_t maximumMessagePrefixLength = 1030;
    static constexpr std::uint32_t maximumRasterDimension = 16384;
    static constexpr std::uint32_t maximumStripes = 16;
    static constexpr std::uint32_t maximumBytesPerRowPadding = 4096;
    static constexpr std::uint8_t maximumParameterSets = 16;
    static constexpr std::array<std::uint8_t, 4> magic{'O', 'V', 'V', 'F'};

    FrameContent content;
    std::uint64_t sequence = 0;
    std::uint32_t captureGeneration = 0;
    std::uint32_t connectionGeneration = 0;
    FrameFlags flags;
    FrameStamps stamps;
    std::optional<WireTileInvalidation> tileInvalidation;

    std::size_t encodedHeaderLength() const noexcept;
    std::size_t messagePrefixByteCount() const noexcept { return encodedHeaderLength() + 6; }
    std::uint64_t payloadLength() const noexcept { return content.firstSectionLength() + content.secondSectionLength(); }
    std::uint64_t messageBodyLength() const noexcept { return encodedHeaderLength() + payloadLength(); }
    bool standsAlone() const noexcept;
    bool coversEveryTile() const noexcept;

    std::size_t write(std::span<std::uint8_t> out) const;
    std::vector<std::uint8_t> encoded() const;
    /// The `videoFrame` envelope prefix followed by the header and its record.
    std::size_t writeMessagePrefix(std::span<std::uint8_t> out) const;
    std::vector<std::uint8_t> messagePrefix() const;
    /// The `cameraFrame` envelope prefix followed by the 128-byte header; no extension record.
    std::size_t writeCameraMessagePrefix(std::span<std::uint8_t> out) const;
    std::array<std::uint8_t, messagePrefixLength> cameraMessagePrefix() const;
    /// Compressed H.264 content of at most 2 MiB of body.
    void validateAsCameraFrame() const;

    /// Reads and validates bytes 0 to 127; the extension area is the caller's.
    static DecodedFrameHeader decode(std::span<const std::uint8_t> bytes);
    /// Scans an extension area; the tile invalidation when a type-1 record is present.
    static std::optional<WireTileInvalidation> decodeTileInvalidation(std::span<const std::uint8_t> extensionBytes);

    friend bool operator==(const FrameHeader&, const FrameHeader&) = default;
};

struct DecodedFrameHeader {
    FrameHeader header;
    /// The header length read, 128 to 1024: where the first section begins in the body.
    std::size_t encodedLength = 0;
    friend bool operator==(const DecodedFrameHeader&, const DecodedFrameHeader&) = default;
};

}  // namespace ov::wire
