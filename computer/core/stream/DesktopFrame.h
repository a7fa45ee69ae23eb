#pragma once

#include "core/common/HashCombine.h"
#include "core/desktop/DesktopGeometry.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace ov {

/// A point-precise rectangle on the desktop (the frame of a focused text field or its caret), with a hit
/// test that allows a margin and clipping that keeps a zero-width caret.
struct DesktopFrame {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    static DesktopFrame from(const DesktopRect& rect) noexcept {
        return {static_cast<double>(rect.origin.x), static_cast<double>(rect.origin.y),
                static_cast<double>(rect.size.width), static_cast<double>(rect.size.height)};
    }

    /// Both ranges are closed; a frame narrower than minus twice the margin contains nothing.
    bool contains(double pointX, double pointY, double margin) const noexcept {
        return pointX >= x - margin && pointX <= x + width + margin && pointY >= y - margin &&
               pointY <= y + height + margin;
    }

    std::optional<DesktopFrame> clipped(const DesktopFrame& bounds) const noexcept {
        const double left = std::max(x, bounds.x);
        const double top = std::max(y, bounds.y);
        const double right = std::min(x + width, bounds.x + bounds.width);
        const double bottom = std::min(y + height, bounds.y + bounds.height);
        const bool keepsWidth = right > left || (width == 0.0 && right == left);
        if (!(bottom > top) || !keepsWidth) {
            return std::nullopt;
        }
        return DesktopFrame{left, top, right - left, bottom - top};
    }

    friend bool operator==(const DesktopFrame&, const DesktopFrame&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::DesktopFrame> {
    std::size_t operator()(const ov::DesktopFrame& f) const noexcept { return ov::hashValues(f.x, f.y, f.width, f.height); }
};
