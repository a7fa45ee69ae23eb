/*
 * Names the keys of window shortcuts, gives each its token and groups the digit keys. The order of
 * the enumerators carries meaning, so a new key needs its token at the same position.
 */
#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <cstdint>

namespace ov {

/// The keys a window shortcut may use. The digit keys' tokens are the digits themselves.
enum class ShortcutKey : std::uint8_t {
    leftArrow,
    rightArrow,
    upArrow,
    downArrow,
    u,
    i,
    j,
    k,
    p,
    q,
    tab,
    digit1,
    digit2,
    digit3,
    digit4,
    digit5,
    digit6,
    digit7,
    digit8,
    digit9,
};

template <> struct EnumTokens<ShortcutKey> {
    // Tokens line up with the enumerator values: digit1 has value 11, and index 11 holds "1".
    static constexpr std::array<std::string_view, 20> tokens{
        "leftArrow", "rightArrow", "upArrow", "downArrow", "u", "i", "j", "k", "p", "q",
        "tab",       "1",          "2",       "3",         "4", "5", "6", "7", "8", "9",
    };
};

// Digit n sits at index n - 1.
inline constexpr std::array<ShortcutKey, 9> shortcutDigitKeys{
    ShortcutKey::digit1, ShortcutKey::digit2, ShortcutKey::digit3,
    ShortcutKey::digit4, ShortcutKey::digit5, ShortcutKey::digit6,
    ShortcutKey::digit7, ShortcutKey::digit8, ShortcutKey::digit9,
};

constexpr bool isDigit(ShortcutKey key) noexcept {
    // Correct only while the nine digit enumerators stay consecutive.
    return key >= ShortcutKey::digit1 && key <= ShortcutKey::digit9;
}

} // namespace ov
