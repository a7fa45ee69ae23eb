#pragma once

#include "core/desktop/DesktopGeometry.h"
#include "core/display/PointSize.h"
#include "core/workspace/WindowShortcuts.h"

#include <optional>

namespace ov::computer {

/// Where a snapped window goes inside an area, and how a window is fitted onto another area.
namespace SnapGeometry {

/// The half, quarter or whole of the area; an odd extra point goes to the right or lower part.
/// None for `back`, which has no frame of its own.
std::optional<DesktopRect> frame(SnapPosition position, const DesktopRect& area) noexcept;

/// A window of `size` centred on `centre`, then pushed inside `within`; larger than `within`, it
/// starts at its origin.
DesktopRect fit(const PointSize& size, const DesktopRect& centre, const DesktopRect& within) noexcept;

} // namespace SnapGeometry

} // namespace ov::computer
