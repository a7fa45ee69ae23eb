/*
 * Places a picture inside a view rectangle with one scale for both axes.
 */
#include "rendering/picture/PictureGeometry.h"

#include <algorithm>
#include <cmath>

namespace ov::rendering {

std::optional<ViewRect> PictureGeometry::aspectFitRect(PixelSize size, const ViewRect& rect) {
    if (size.width <= 0 || size.height <= 0 || !(rect.width > 0) || !(rect.height > 0) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height)) {
        return std::nullopt;
    }
    const double w = static_cast<double>(size.width);
    const double h = static_cast<double>(size.height);
    // The smaller ratio wins, so neither side overflows: 1920×1080 in 1000×1000 becomes
    // 1000×562.5, with 218.75 left above and below.
    const double scale = std::min(rect.width / w, rect.height / h);
    const double fitW = w * scale;
    const double fitH = h * scale;
    return ViewRect{rect.x + (rect.width - fitW) / 2, rect.y + (rect.height - fitH) / 2, fitW, fitH};
}

} // namespace ov::rendering
