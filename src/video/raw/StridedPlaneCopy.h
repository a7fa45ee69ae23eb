#pragma once

#include <cstdint>
#include <span>

namespace ov::video {

/// How one plane travels from the wire's row layout to a surface's: the visible bytes of each row
/// are copied to the destination row, the sender's padding is dropped. Equal strides copy a whole
/// run at once, clipped so nothing is written past the last row's picture bytes.
struct StridedPlaneCopy {
    std::int64_t visibleRowBytes = 0;
    std::int64_t sourceBytesPerRow = 0;
    std::int64_t destinationBytesPerRow = 0;
    std::int64_t rows = 0;

    /// Bytes of the plane in the wire's layout.
    std::int64_t sourceLength() const noexcept { return sourceBytesPerRow * rows; }

    /// Copies a run that starts `sourceOffset` bytes into the plane's wire layout. The caller checked
    /// that the run lies within `sourceLength()`. A run already at its place (read straight into the
    /// destination) is left as it is.
    void copy(std::span<const std::uint8_t> bytes, std::int64_t sourceOffset, std::uint8_t* destination) const noexcept;

    /// The bytes from `sourceOffset` on (at most `length`) that the wire layout places exactly where
    /// `destination`'s layout does, so they can be read there directly: the same row strides, clipped
    /// as `copy` clips. Empty for unequal strides and past the last visible byte.
    std::span<std::uint8_t> inPlaceRun(std::int64_t sourceOffset, std::int64_t length, std::uint8_t* destination) const noexcept;

    friend bool operator==(const StridedPlaneCopy&, const StridedPlaneCopy&) = default;
};

} // namespace ov::video
