#pragma once

#include "computer/core/placement/PointRect.h"
#include "core/common/EnumTokens.h"

#include <cstdint>

namespace ov::computer {

/// The eight handles of a capture area; each drags one or two edges.
enum class SelectionHandle : std::uint8_t { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

constexpr bool movesLeft(SelectionHandle h) noexcept {
    return h == SelectionHandle::topLeft || h == SelectionHandle::bottomLeft || h == SelectionHandle::left;
}
constexpr bool movesRight(SelectionHandle h) noexcept {
    return h == SelectionHandle::topRight || h == SelectionHandle::right || h == SelectionHandle::bottomRight;
}
constexpr bool movesTop(SelectionHandle h) noexcept {
    return h == SelectionHandle::topLeft || h == SelectionHandle::top || h == SelectionHandle::topRight;
}
constexpr bool movesBottom(SelectionHandle h) noexcept {
    return h == SelectionHandle::bottomLeft || h == SelectionHandle::bottom || h == SelectionHandle::bottomRight;
}

enum class NudgeDirection : std::uint8_t { left, right, up, down };

/// The arithmetic of dragging out, moving, nudging and resizing a capture area: every result stays
/// inside the caller's bounds, a resize never takes a side below one point, and a square or a fixed
/// aspect ratio can be kept.
namespace SelectionGeometry {

inline constexpr double nudge = 1.0;
inline constexpr double largeNudge = 10.0;

PointLocation clamp(const PointLocation& point, const PointRect& bounds) noexcept;
PointRect dragged(const PointLocation& from, const PointLocation& to, bool square, const PointRect& bounds) noexcept;
PointRect moved(const PointRect& rect, double dx, double dy, const PointRect& bounds) noexcept;
PointRect nudged(const PointRect& rect, NudgeDirection direction, bool large, const PointRect& bounds) noexcept;
PointRect resized(const PointRect& rect, SelectionHandle handle, const PointLocation& to, bool keepsAspect,
                  const PointRect& bounds) noexcept;

} // namespace SelectionGeometry

} // namespace ov::computer

template <> struct ov::EnumTokens<ov::computer::SelectionHandle> {
    static constexpr std::array<std::string_view, 8> tokens{"topLeft",     "top",    "topRight",   "right",
                                                            "bottomRight", "bottom", "bottomLeft", "left"};
};
template <> struct ov::EnumTokens<ov::computer::NudgeDirection> {
    static constexpr std::array<std::string_view, 4> tokens{"left", "right", "up", "down"};
};
