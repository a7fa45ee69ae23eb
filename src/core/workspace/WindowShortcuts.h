/*
 * Defines the enums for moving and snapping windows and for the display tools, puts the text
 * tokens beside each enum, and looks up the shortcut key of a snap position or tool at compile
 * time where possible. The token arrays and the array of snap keys do not name the enumerators
 * they belong to, so their order has to follow the enum's.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/workspace/ShortcutKey.h"

#include <cstdint>

// The small vocabulary of the computer role's window shortcuts: directions, snap positions, the
// display tools and the outcomes they report.
namespace ov {

enum class MoveDirection : std::uint8_t { left, right, up, down };
template <> struct EnumTokens<MoveDirection> {
    static constexpr std::array<std::string_view, 4> tokens{"left", "right", "up", "down"};
};

// The order matters: the tokens below and the keys in key() are laid out by it, so a value added
// or moved here has to be added or moved in both.
enum class SnapPosition : std::uint8_t {
    leftHalf,
    rightHalf,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    fill,
    back
};
template <> struct EnumTokens<SnapPosition> {
    static constexpr std::array<std::string_view, 8> tokens{"leftHalf", "rightHalf",  "topLeft",
                                                            "topRight", "bottomLeft", "bottomRight",
                                                            "fill",     "back"};
};

/// The shortcut key that snaps to a position.
constexpr ShortcutKey key(SnapPosition position) noexcept {
    constexpr std::array<ShortcutKey, 8> keys{
        ShortcutKey::leftArrow, ShortcutKey::rightArrow, ShortcutKey::u,
        ShortcutKey::i,         ShortcutKey::j,          ShortcutKey::k,
        ShortcutKey::upArrow,   ShortcutKey::downArrow,
    };
    // leftHalf is 0 and gives leftArrow; back is 7, the last index, and gives downArrow. The index
    // is not checked, so the position must be one of the declared values.
    return keys[static_cast<std::size_t>(position)];
}

enum class WindowSnapOutcome : std::uint8_t { snapped, cannotMove, noEarlierFrame };
template <> struct EnumTokens<WindowSnapOutcome> {
    static constexpr std::array<std::string_view, 3> tokens{"snapped", "cannotMove",
                                                            "noEarlierFrame"};
};

enum class DisplayTool : std::uint8_t { pictureInPicture, desktopControl };
template <> struct EnumTokens<DisplayTool> {
    static constexpr std::array<std::string_view, 2> tokens{"pictureInPicture", "desktopControl"};
};

// Whatever is not pictureInPicture gets k, so a third tool would get k too until it has a case of
// its own.
constexpr ShortcutKey key(DisplayTool tool) noexcept {
    return tool == DisplayTool::pictureInPicture ? ShortcutKey::p : ShortcutKey::k;
}

enum class WindowShortcutOutcome : std::uint8_t { moved, noScreenThatWay, cannotMove };
template <> struct EnumTokens<WindowShortcutOutcome> {
    static constexpr std::array<std::string_view, 3> tokens{"moved", "noScreenThatWay",
                                                            "cannotMove"};
};

} // namespace ov
