#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "wire/media/WireCodec.h"
#include "wire/media/WireColourTags.h"
#include "wire/media/WirePixelLayout.h"
#include "wire/media/WireTileGrid.h"

namespace ov::wire {

/// The rows of a raw picture one frame carries.
struct FrameStripe {
    std::uint8_t index = 0;
    std::uint8_t count = 1;
    std::uint32_t firstRow = 0;
    std::uint32_t rowCount = 0;

    static constexpr FrameStripe whole(std::uint32_t height) noexcept { return {0, 1, 0, height}; }
    friend constexpr bool operator==(const FrameStripe&, const FrameStripe&) = default;
};

/// An uncompressed picture, or one stripe of it.
struct RawPicture {
    WirePixelLayout layout = WirePixelLayout::bgra;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    FrameStripe stripe;
    std::uint32_t primaryBytesPerRow = 0;
    std::uint32_t secondaryBytesPerRow = 0;
    WireColourTags colour;

    /// `stripe` absent means the whole picture.
    static constexpr RawPicture make(WirePixelLayout layout, std::uint32_t width, std::uint32_t height,
                                     std::optional<FrameStripe> stripe, std::uint32_t primaryBytesPerRow,
                                     std::uint32_t secondaryBytesPerRow, WireColourTags colour) noexcept {
        return {layout, width, height, stripe.value_or(FrameStripe::whole(height)), primaryBytesPerRow,
                secondaryBytesPerRow, colour};
    }

    constexpr std::uint64_t primaryPlaneLength() const noexcept { return std::uint64_t{stripe.rowCount} * primaryBytesPerRow; }
    /// Chroma rows are half the luma rows in NV12; BGRA has no second plane.
    constexpr std::uint32_t secondaryRowCount() const noexcept {
        return layout == WirePixelLayout::nv12VideoRange ? stripe.rowCount / 2 : 0;
    }
    constexpr std::uint64_t secondaryPlaneLength() const noexcept {
        return std::uint64_t{secondaryRowCount()} * secondaryBytesPerRow;
    }
    friend constexpr bool operator==(const RawPicture&, const RawPicture&) = default;
};

/// One compressed access unit with its parameter sets.
struct CompressedPicture {
    WireCodec codec = WireCodec::hevc;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t unitLengthSize = 4;
    std::uint8_t parameterSetCount = 0;
    std::uint32_t parameterSetsLength = 0;
    std::uint32_t accessUnitLength = 0;
    WireColourTags colour;
    friend constexpr bool operator==(const CompressedPicture&, const CompressedPicture&) = default;
};

/// Filler bytes of a speed test.
struct SpeedTestPayload {
    std::uint32_t test = 0;
    std::uint32_t length = 0;
    friend constexpr bool operator==(const SpeedTestPayload&, const SpeedTestPayload&) = default;
};

/// What a frame body holds after its header: two sections whose lengths depend on the content.
struct FrameContent {
    std::variant<RawPicture, CompressedPicture, SpeedTestPayload, WireTileUpdate> value;

    /// The header's content kind code: 1 raw, 2 compressed, 3 speed test, 4 tile update.
    constexpr std::uint8_t kindCode() const noexcept { return static_cast<std::uint8_t>(value.index() + 1); }

    constexpr std::uint64_t firstSectionLength() const noexcept {
        switch (value.index()) {
            case 0: return std::get<0>(value).primaryPlaneLength();
            case 1: return std::get<1>(value).parameterSetsLength;
            case 2: return std::get<2>(value).length;
            default: return std::get<3>(value).descriptorLength;
        }
    }
    constexpr std::uint64_t secondSectionLength() const noexcept {
        switch (value.index()) {
            case 0: return std::get<0>(value).secondaryPlaneLength();
            case 1: return std::get<1>(value).accessUnitLength;
            case 2: return 0;
            default: return std::get<3>(value).bandsLength;
        }
    }

    template <class T>
    constexpr const T* as() const noexcept { return std::get_if<T>(&value); }

    friend constexpr bool operator==(const FrameContent&, const FrameContent&) = default;
};

/// The frame's option bits; all 32 travel unchanged.
struct FrameFlags {
    std::uint32_t rawValue = 0;

    static constexpr FrameFlags standsAlone() noexcept { return {1}; }
    static constexpr FrameFlags carriesParameterSets() noexcept { return {2}; }
    static constexpr FrameFlags zeroCopy() noexcept { return {4}; }
    static constexpr FrameFlags replay() noexcept { return {8}; }
    static constexpr FrameFlags captureColourAttachment() noexcept { return {16}; }

    constexpr bool contains(FrameFlags other) const noexcept { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr FrameFlags operator|(FrameFlags other) const noexcept { return {rawValue | other.rawValue}; }
    constexpr FrameFlags operator&(FrameFlags other) const noexcept { return {rawValue & other.rawValue}; }
    friend constexpr bool operator==(const FrameFlags&, const FrameFlags&) = default;
};

/// The sender's six timing stamps, nanoseconds of its monotonic clock; 0 when not stamped.
struct FrameStamps {
    std::uint64_t displayed = 0;
    std::uint64_t captured = 0;
    std::uint64_t admitted = 0;
    std::uint64_t locked = 0;
    std::uint64_t packed = 0;
    std::uint64_t sendStarted = 0;
    friend constexpr bool operator==(const FrameStamps&, const FrameStamps&) = default;
};

}  // namespace ov::wire
