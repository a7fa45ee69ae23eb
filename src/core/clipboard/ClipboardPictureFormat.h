#pragma once

#include "core/clipboard/ClipboardKind.h"
#include "core/common/EnumTokens.h"

#include <array>
#include <string_view>

namespace ov {

/// A picture format found on the local clipboard. Declared in order of preference: the choice of
/// what to offer takes the first one present.
enum class ClipboardPictureFormat { png, jpeg, heic, other };

template <>
struct EnumTokens<ClipboardPictureFormat> {
    static constexpr std::array<std::string_view, 4> tokens{"png", "jpeg", "heic", "other"};
};

/// The kind the picture travels as: lossy sources go as JPEG, everything else as PNG.
constexpr ClipboardKind sentKind(ClipboardPictureFormat format) noexcept {
    switch (format) {
        case ClipboardPictureFormat::jpeg:
        case ClipboardPictureFormat::heic: return ClipboardKind::jpeg;
        case ClipboardPictureFormat::png:
        case ClipboardPictureFormat::other: break;
    }
    return ClipboardKind::png;
}

} // namespace ov

template <>
struct std::hash<ov::ClipboardPictureFormat> : ov::TokenHash<ov::ClipboardPictureFormat> {};
