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
            end = std::min(end, sourceBytesPerRow * (rows - 1) + visibleRowBytes);
        }
        if (end > sourceOffset) {
            std::memcpy(destination + sourceOffset, bytes.data(), static_cast<std::size_t>(end - sourceOffset));
        }
        return;
    }
    if (sourceBytesPerRow <= 0) {
        return;
    }
    std::int64_t consumed = 0;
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

} // namespace ov::video
