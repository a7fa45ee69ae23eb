#pragma once

#include "core/display/PixelSize.h"
#include "rendering/geometry/ViewRect.h"

#include <optional>

namespace ov::rendering::PictureGeometry {

/// The picture scaled to fit the rectangle, keeping its aspect ratio, centred; none for an empty
/// picture or an empty or non-finite rectangle.
std::optional<ViewRect> aspectFitRect(PixelSize size, const ViewRect& rect);

} // namespace ov::rendering::PictureGeometry
