#pragma once

#include "computer/core/windows/WindowRecords.h"
#include "core/workspace/WindowShortcuts.h"

#include <optional>
#include <span>

namespace ov::computer {

/// Which screen a window goes to when it is moved to the next screen in a direction. A screen
/// counts as lying that way when its facing edge is at most one point inside the start screen's
/// edge; of those, one sharing a stretch across the direction beats one that does not, then the
/// smaller gap, the longer shared stretch, the nearer centre and the earlier listing win.
namespace NeighbourScreen {

inline constexpr std::int64_t edgeTolerance = 1;

/// None when no other screen lies that way. Screens of the start screen's own display never count.
std::optional<ScreenArea> next(const ScreenArea& from, MoveDirection toward, std::span<const ScreenArea> among);

} // namespace NeighbourScreen

} // namespace ov::computer
