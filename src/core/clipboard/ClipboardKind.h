#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <string_view>

namespace ov {

/// The kind of a clipboard item that travels between a computer and a display.
enum class ClipboardKind { text, url, png, jpeg };

template <>
struct EnumTokens<ClipboardKind> {
    static constexpr std::array<std::string_view, 4> tokens{"text", "url", "png", "jpeg"};
};

constexpr bool isPicture(ClipboardKind kind) noexcept {
    return kind == ClipboardKind::png || kind == ClipboardKind::jpeg;
}

} // namespace ov

template <>
struct std::hash<ov::ClipboardKind> : ov::TokenHash<ov::ClipboardKind> {};
