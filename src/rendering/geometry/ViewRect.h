#pragma once

#include <algorithm>
#include <cmath>

namespace ov::rendering {

/// A point in view, layer or screen coordinates, in points.
struct ViewPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ViewPoint&) const = default;
};

/// A rectangle in view, layer or screen coordinates, in points. Any values are held; a negative
/// width or height counts from the other edge until `standardized()` turns it around.
struct ViewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const noexcept { return std::min(x, x + width); }
    double maxX() const noexcept { return std::max(x, x + width); }
    double minY() const noexcept { return std::min(y, y + height); }
    double maxY() const noexcept { return std::max(y, y + height); }
    double midX() const noexcept { return x + width / 2; }
    double midY() const noexcept { return y + height / 2; }

    /// Width and height made non-negative, covering the same area.
    ViewRect standardized() const noexcept { return {minX(), minY(), std::abs(width), std::abs(height)}; }
    /// No area (either side zero or not a number).
    bool isEmpty() const noexcept { return !(std::abs(width) > 0) || !(std::abs(height) > 0); }
    bool contains(ViewPoint p) const noexcept { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }

    bool operator==(const ViewRect&) const = default;
};

} // namespace ov::rendering
