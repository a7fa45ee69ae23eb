/*
 * Ties the window shortcut enumerators to their text tokens and to their keys. Each table is a
 * compile-time list of enumerator and token pairs, handed to OV_DEFINE_ENUM_TOKENS near the end.
 * Snap positions take one more step: a single list holds position, token and key together, the
 * token table is built from it, and the key lookup indexes it directly.
 */
#include "core/workspace/WindowShortcuts.h"

namespace ov {

namespace {

// The digit keys have the bare digit as their token, so digit1 is "1" and not "digit1". The size
// is spelled out: a row too many does not compile, while a missing one leaves an empty entry at
// the end.
constexpr tokens::Table<ShortcutKey, 20> shortcutKeyTokens{{
    {ShortcutKey::leftArrow, "leftArrow"}, {ShortcutKey::rightArrow, "rightArrow"},
    {ShortcutKey::upArrow, "upArrow"},     {ShortcutKey::downArrow, "downArrow"},
    {ShortcutKey::u, "u"},                 {ShortcutKey::i, "i"},
    {ShortcutKey::j, "j"},                 {ShortcutKey::k, "k"},
    {ShortcutKey::p, "p"},                 {ShortcutKey::q, "q"},
    {ShortcutKey::tab, "tab"},             {ShortcutKey::digit1, "1"},
    {ShortcutKey::digit2, "2"},            {ShortcutKey::digit3, "3"},
    {ShortcutKey::digit4, "4"},            {ShortcutKey::digit5, "5"},
    {ShortcutKey::digit6, "6"},            {ShortcutKey::digit7, "7"},
    {ShortcutKey::digit8, "8"},            {ShortcutKey::digit9, "9"},
}};

constexpr tokens::Table<MoveDirection, 4> moveDirectionTokens{{
    {MoveDirection::left, "left"}, {MoveDirection::right, "right"}, {MoveDirection::up, "up"}, {MoveDirection::down, "down"},
}};

struct SnapEntry {
    SnapPosition position;
    std::string_view token;
    ShortcutKey key;
};
// Rows must stand in the order of SnapPosition, because key() uses the enumerator's value as the
// index: topLeft is 2, and row 2 gives u. A misplaced row would keep its token but give its key to
// another position.
constexpr std::array<SnapEntry, 8> snapEntries{{
    {SnapPosition::leftHalf, "leftHalf", ShortcutKey::leftArrow},
    {SnapPosition::rightHalf, "rightHalf", ShortcutKey::rightArrow},
    {SnapPosition::topLeft, "topLeft", ShortcutKey::u},
    {SnapPosition::topRight, "topRight", ShortcutKey::i},
    {SnapPosition::bottomLeft, "bottomLeft", ShortcutKey::j},
    {SnapPosition::bottomRight, "bottomRight", ShortcutKey::k},
    {SnapPosition::fill, "fill", ShortcutKey::upArrow},
    {SnapPosition::back, "back", ShortcutKey::downArrow},
}};
// Filled from snapEntries at compile time, so a new position needs its row there and both array
// sizes raised.
constexpr auto snapPositionTokens = [] {
    tokens::Table<SnapPosition, 8> table{};
    for (std::size_t i = 0; i < snapEntries.size(); ++i) {
        table[i] = {snapEntries[i].position, snapEntries[i].token};
    }
    return table;
}();

constexpr tokens::Table<WindowSnapOutcome, 3> windowSnapOutcomeTokens{{
    {WindowSnapOutcome::snapped, "snapped"},
    {WindowSnapOutcome::cannotMove, "cannotMove"},
    {WindowSnapOutcome::noEarlierFrame, "noEarlierFrame"},
}};

constexpr tokens::Table<DisplayTool, 2> displayToolTokens{{
    {DisplayTool::pictureInPicture, "pictureInPicture"},
    {DisplayTool::desktopControl, "desktopControl"},
}};

constexpr tokens::Table<WindowShortcutOutcome, 3> windowShortcutOutcomeTokens{{
    {WindowShortcutOutcome::moved, "moved"},
    {WindowShortcutOutcome::noScreenThatWay, "noScreenThatWay"},
    {WindowShortcutOutcome::cannotMove, "cannotMove"},
}};

} // namespace

OV_DEFINE_ENUM_TOKENS(ShortcutKey, shortcutKeyTokens)
OV_DEFINE_ENUM_TOKENS(MoveDirection, moveDirectionTokens)
OV_DEFINE_ENUM_TOKENS(SnapPosition, snapPositionTokens)
OV_DEFINE_ENUM_TOKENS(WindowSnapOutcome, windowSnapOutcomeTokens)
OV_DEFINE_ENUM_TOKENS(DisplayTool, displayToolTokens)
OV_DEFINE_ENUM_TOKENS(WindowShortcutOutcome, windowShortcutOutcomeTokens)

ShortcutKey key(SnapPosition position) noexcept {
    return snapEntries[static_cast<std::size_t>(position)].key;
}

// The key k also belongs to SnapPosition::bottomRight, so a key alone does not tell a tool from a
// snap.
ShortcutKey key(DisplayTool tool) noexcept {
    return tool == DisplayTool::pictureInPicture ? ShortcutKey::p : ShortcutKey::k;
}

} // namespace ov
