#pragma once

#include "core/desktop/DesktopGeometry.h"
#include "core/workspace/SavedWorkspaces.h"

namespace ov::computer {

/// Saved window frames as fractions of their screen, so that a workspace fits screens of another
/// size. Going back, a frame never exceeds the screen and is moved inside it; unit values that are
/// not finite count as 0 and are held to ±16 screens, so no saved value can overflow a coordinate.
namespace WorkspaceGeometry {

/// A screen narrower or lower than 2 points divides by 1 on that axis.
UnitRect unitRect(const DesktopRect& window, const DesktopRect& screen) noexcept;
DesktopRect frame(const UnitRect& unit, const DesktopRect& screen) noexcept;

} // namespace WorkspaceGeometry

} // namespace ov::computer
