#pragma once

#include "core/settings/EnumTokens.h"
#include "core/workspace/ShortcutKey.h"

#include <cstdint>

// The small vocabulary of the computer role's window shortcuts: directions, snap positions, the
// display tools and the outcomes they report.
namespace ov {

enum class MoveDirection : std::uint8_t { left, right, up, down };
OV_DECLARE_ENUM_TOKENS(MoveDirection)

enum class SnapPosition : std::uint8_t { leftHalf, rightHalf, topLeft, topRight, bottomLeft, bottomRight, fill, back };
OV_DECLARE_ENUM_TOKENS(SnapPosition)
ShortcutKey key(SnapPosition position) noexcept;

enum class WindowSnapOutcome : std::uint8_t { snapped, cannotMove, noEarlierFrame };
OV_DECLARE_ENUM_TOKENS(WindowSnapOutcome)

enum class DisplayTool : std::uint8_t { pictureInPicture, desktopControl };
OV_DECLARE_ENUM_TOKENS(DisplayTool)
ShortcutKey key(DisplayTool tool) noexcept;

enum class WindowShortcutOutcome : std::uint8_t { moved, noScreenThatWay, cannotMove };
OV_DECLARE_ENUM_TOKENS(WindowShortcutOutcome)

} // namespace ov
