#pragma once

#include <algorithm>
#include <cmath>

namespace ov::presentation {

/// Points in the stage's own screen coordinates: x grows to the right, y grows upwards and a
/// rectangle's minimum y is its bottom edge. The Qt windows flip to and from the toolkit's
/// top-down coordinates at their boundary; every rule of the stage is written in these.
struct ShellPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ShellPoint&) const = default;
};

struct ShellSize {
    double width = 0;
    double height = 0;
    bool operator==(const ShellSize&) const = default;
};

struct ShellRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const noexcept { return x; }
    double minY() const noexcept { return y; }
    double maxX() const noexcept { return x + width; }
    double maxY() const noexcept { return y + height; }
    ShellSize size() const noexcept { return {width, height}; }
    /// Whether the two share any area (touching edges do not count).
    bool intersects(const ShellRect& other) const noexcept {
        return width > 0 && height > 0 && other.width > 0 && other.height > 0 && x < other.maxX() &&
               other.x < maxX() && y < other.maxY() && other.y < maxY();
    }
    bool contains(ShellPoint p) const noexcept { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool operator==(const ShellRect&) const = default;
};

} // namespace ov::presentation
