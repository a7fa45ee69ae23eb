/*
 * Puts runs of a plane's wire bytes where the destination's row layout wants them, by copying or
 * by naming the destination bytes to read into. Both ways leave out the padding after the last
 * row's visible bytes, which the destination need not have.
 */
#include "video/raw/StridedPlaneCopy.h"

#include <algorithm>
#include <cstring>

namespace ov::video {

void StridedPlaneCopy::copy(std::span<const std::uint8_t> bytes, std::int64_t sourceOffset,
                            std::uint8_t* destination) const noexcept {
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (length == 0 || destination == nullptr) {
        return;
    }
    if (sourceBytesPerRow == destinationBytesPerRow) {
        auto end = sourceOffset + length;
        if (rows > 0) {
            // With strides of 64, 40 visible bytes and 3 rows, the end is clipped to 64 * 2 + 40 =
            // 168, although the wire sends 192 bytes.
            end = std::min(end, sourceBytesPerRow * (rows - 1) + visibleRowBytes);
        }
        // Bytes already read into place are skipped, since memcpy must not get overlapping ranges.
        if (end > sourceOffset && destination + sourceOffset != bytes.data()) {
            std::memcpy(destination + sourceOffset, bytes.data(), static_cast<std::size_t>(end - sourceOffset));
        }
        return;
    }
    if (sourceBytesPerRow <= 0) {
        return;
    }
    std::int64_t consumed = 0;
    // A run may start mid-row: with a source stride of 10 and 8 visible bytes, offset 25 gives row
    // 2, column 5, and of that row's remaining 5 bytes 3 are copied.
    auto row = sourceOffset / sourceBytesPerRow;
    auto column = sourceOffset % sourceBytesPerRow;
    while (consumed < length) {
        const auto piece = std::min(length - consumed, sourceBytesPerRow - column);
        if (column < visibleRowBytes) {
            const auto run = std::min(visibleRowBytes - column, piece);
            std::memcpy(destination + row * destinationBytesPerRow + column, bytes.data() + consumed,
                        static_cast<std::size_t>(run));
        }
        consumed += piece;
        ++row;
        column = 0;
    }
}

std::span<std::uint8_t> StridedPlaneCopy::inPlaceRun(std::int64_t sourceOffset, std::int64_t length,
                                                     std::uint8_t* destination) const noexcept {
    if (destination == nullptr || sourceBytesPerRow != destinationBytesPerRow || rows <= 0 || sourceOffset < 0 || length <= 0) {
        return {};
    }
    const auto end = std::min(sourceOffset + length, sourceBytesPerRow * (rows - 1) + visibleRowBytes);
    if (end <= sourceOffset) {
        return {};
    }
    return {destination + sourceOffset, static_cast<std::size_t>(end - sourceOffset)};
}

} // namespace ov::video
