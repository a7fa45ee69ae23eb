#pragma once

#include "core/common/EnumTokens.h"
#include "core/workspace/ShortcutKey.h"
#include "core/workspace/ShortcutModifiers.h"

#include <array>
#include <string_view>

namespace ov {

/// The fixed key action that closes the display application: Control-Option-Command-Q.
enum class DisplayAppCloseKey { close };

template <>
struct EnumTokens<DisplayAppCloseKey> {
    static constexpr std::array<std::string_view, 1> tokens{"close"};
};

constexpr ShortcutKey key(DisplayAppCloseKey) noexcept { return ShortcutKey::q; }
inline ShortcutModifiers modifiers(DisplayAppCloseKey) noexcept {
    return ShortcutModifiers::control | ShortcutModifiers::option | ShortcutModifiers::command;
}

} // namespace ov

template <>
struct std::hash<ov::DisplayAppCloseKey> : ov::TokenHash<ov::DisplayAppCloseKey> {};
