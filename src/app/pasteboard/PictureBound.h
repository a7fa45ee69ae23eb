#pragma once

#include "core/clipboard/ClipboardCaps.h"
#include "core/display/PixelSize.h"

#include <algorithm>
#include <cstdint>

namespace ov::app {

/// How large the pictures the clipboard adapter decodes and draws may be. A drawn picture is at
/// most 4,096 pixels on its longest side and never enlarged; a picture is decoded whole only when
/// its decoded pixels fit `maximumDecodedBytes`, decided from its declared size before decoding.
struct PictureBound {
    PictureBound() = delete;

    static constexpr int longestSide = ClipboardCaps::downscaleLongestSide;
    /// 8,192 by 8,192 pixels of four bytes.
    static constexpr std::int64_t maximumDecodedBytes = std::int64_t{256} * 1024 * 1024;

    /// The size a picture of `source` pixels is drawn at: scaled by the smaller of 1 and 4,096
    /// over its longer side (a longer side below 1 counts as 1), truncated, each side at least 1.
    static constexpr PixelSize drawn(PixelSize source) noexcept {
        const std::int64_t longer = std::max<std::int64_t>({source.width, source.height, 1});
        const auto atLeastOne = [](std::int64_t side) { return std::max<std::int64_t>(side, 1); };
        if (longer <= longestSide) {
            return {atLeastOne(source.width), atLeastOne(source.height)};
        }
        // A side is held to 2^40 so that the product cannot overflow; no picture that decodes comes near.
        const auto scaled = [&](std::int64_t side) {
            return atLeastOne(std::min<std::int64_t>(side, std::int64_t{1} << 40) * longestSide / longer);
        };
        return {scaled(source.width), scaled(source.height)};
    }

    /// Whether a picture that declares `size` may be decoded whole.
    static constexpr bool decodes(PixelSize size) noexcept {
        if (size.width <= 0 || size.height <= 0) {
            return false;
        }
        return size.width <= maximumDecodedBytes / 4 / size.height;
    }
};

} // namespace ov::app
