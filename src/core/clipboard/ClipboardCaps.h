#pragma once

#include "core/clipboard/ClipboardKind.h"
#include "core/common/EnumTokens.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace ov {

/// The size caps of clipboard items and the rules for pictures that are too large to travel as
/// they are.
struct ClipboardCaps {
    ClipboardCaps() = delete;

    static constexpr std::int64_t maximumTextLength = 1'048'576;
    static constexpr std::int64_t maximumURLLength = 8'192;
    static constexpr std::int64_t maximumPictureLength = 8'388'608;
    /// The longer side, in pixels, of a downscaled picture.
    static constexpr int downscaleLongestSide = 4096;
    /// Compression quality (0 to 1) of a downscaled picture.
    static constexpr double downscaleQuality = 0.85;
    /// Compression quality (0 to 1) of a HEIC picture re-encoded to travel.
    static constexpr double heicQuality = 0.9;

    enum class Fit { fits, downscale, tooLarge };

    /// The largest length in bytes of an item of `kind`.
    static constexpr std::int64_t maximumLength(ClipboardKind kind) noexcept {
        switch (kind) {
            case ClipboardKind::text: return maximumTextLength;
            case ClipboardKind::url: return maximumURLLength;
            case ClipboardKind::png:
            case ClipboardKind::jpeg: break;
        }
        return maximumPictureLength;
    }

    /// Whether an item of `kind` and `length` bytes may travel. A picture gets one chance to be
    /// downscaled; text, links and pictures that are still too large once downscaled do not go.
    static constexpr Fit fit(ClipboardKind kind, std::int64_t length, bool isDownscaled) noexcept {
        if (length <= maximumLength(kind)) {
            return Fit::fits;
        }
        return isPicture(kind) && !isDownscaled ? Fit::downscale : Fit::tooLarge;
    }
};

template <>
struct EnumTokens<ClipboardCaps::Fit> {
    static constexpr std::array<std::string_view, 3> tokens{"fits", "downscale", "tooLarge"};
};

} // namespace ov

template <>
struct std::hash<ov::ClipboardCaps::Fit> : ov::TokenHash<ov::ClipboardCaps::Fit> {};
