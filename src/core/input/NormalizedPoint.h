#pragma once

#include "core/common/HashCombine.h"

namespace ov {

/// A point of a computer's picture as fractions of its width and height, 0 at the picture's
/// origin corner and 1 at the opposite edges.
struct NormalizedPoint {
    double x = 0;
    double y = 0;
    bool operator==(const NormalizedPoint&) const = default;
};

/// A relative movement as fractions of the picture's width and height.
struct PictureDelta {
    double dx = 0;
    double dy = 0;
    bool operator==(const PictureDelta&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::NormalizedPoint> {
    std::size_t operator()(const ov::NormalizedPoint& p) const noexcept { return ov::hashValues(p.x, p.y); }
};
template <>
struct std::hash<ov::PictureDelta> {
    std::size_t operator()(const ov::PictureDelta& d) const noexcept { return ov::hashValues(d.dx, d.dy); }
};
