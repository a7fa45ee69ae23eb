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
    /// that the run lies within `sourceLength()`.
    void copy(std::span<const std::uint8_t> bytes, std::int64_t sourceOffset, std::uint8_t* destination) const noexcept;

    friend bool operator==(const StridedPlaneCopy&, const StridedPlaneCopy&) = default;
};

} // namespace ov::video
