#pragma once

#include "computer/core/capture/MarkupStyle.h"
#include "computer/core/placement/PointRect.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ov::computer {

/// One thing drawn on a capture. Boxed tools (text, rectangle, oval, pixelate) read their first
/// and last points as opposite corners, a step badge its first point as its centre, and the rest
/// their points as the stroke's path.
struct Mark {
    std::int64_t id = 0;
    MarkupTool tool = MarkupTool::pencil;
    std::vector<PointLocation> points;
    MarkupStyle style;
    std::string text;

    bool hasBox() const noexcept;
    /// (0, 0, 0, 0) without points.
    PointRect box() const noexcept;
    double halfWidth() const noexcept;
    /// Where the mark may paint.
    PointRect bounds() const noexcept;
    std::vector<PointLocation> handles() const;
    bool contains(const PointLocation& point, double tolerance) const noexcept;
    Mark moved(double dx, double dy) const;
    /// Unchanged for a handle the mark does not have.
    Mark dragging(std::int64_t handle, const PointLocation& to, bool constrained) const;

    friend bool operator==(const Mark&, const Mark&) = default;
};

/// The step badges numbered 1, 2, 3... in list order, by mark id.
std::unordered_map<std::int64_t, std::int64_t> stepNumbers(std::span<const Mark> marks);
/// The topmost (latest) mark under the point.
const Mark* markAt(std::span<const Mark> marks, const PointLocation& point, double tolerance) noexcept;

} // namespace ov::computer
