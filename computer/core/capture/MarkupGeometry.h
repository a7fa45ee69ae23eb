#pragma once

#include "computer/core/placement/PointRect.h"

#include <span>
#include <vector>

namespace ov::computer {

/// The plane geometry of screenshot marks: bounding boxes, the distance to a stroke, square and
/// 45-degree drags, arrow outlines and the smoothing of freehand strokes.
namespace MarkupGeometry {

/// (0, 0, 0, 0) for no points.
PointRect boundingBox(std::span<const PointLocation> points) noexcept;
/// Infinite for no points.
double distanceToPolyline(const PointLocation& point, std::span<const PointLocation> polyline) noexcept;
PointLocation squared(const PointLocation& from, const PointLocation& to) noexcept;
PointLocation snapped45(const PointLocation& from, const PointLocation& to) noexcept;
constexpr double arrowHeadLength(double stroke) noexcept {
    return 4.5 * stroke + 6;
}
/// The seven corners of the filled arrow; none when tail and tip coincide.
std::vector<PointLocation> arrowOutline(const PointLocation& tail, const PointLocation& tip, double stroke);
/// Points closer than 2 to the last kept one are dropped, the stroke still ends where the pointer
/// did, and the kept points are joined by Catmull-Rom spans of `segments` points each. A segment
/// count below 1 returns the kept points unsmoothed.
std::vector<PointLocation> smoothed(std::span<const PointLocation> points, int segments);

} // namespace MarkupGeometry

} // namespace ov::computer
