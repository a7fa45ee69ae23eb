/*
 * Computes frames for a small floating window from plain numbers; the only state is the Drag that
 * the caller passes in and dragged updates. A wished width first goes through fitted, which
 * settles the size, and clampedInside then settles the place. That order matters because the
 * limits of the clamp depend on the size. edges yields its bits in the form that dragged reads
 * from the Drag.
 */
#include "presentation/stage/PictureInPictureGeometry.h"

#include <algorithm>
#include <cmath>

namespace ov::presentation::PictureInPictureGeometry {

namespace {

ShellRect clampedInside(double x, double y, ShellSize size, const ShellRect& v) {
    x = std::min(std::max(x, v.minX()), v.maxX() - size.width);
    y = std::min(std::max(y, v.minY()), v.maxY() - size.height);
    return {x, y, size.width, size.height};
}

} // namespace

ShellSize fitted(double width, ShellSize a, const ShellRect& r) {
    if (!(a.width > 0) || !(a.height > 0)) {
        return {};
    }
    // The cap is applied after the minimum, so it wins on a small screen. In a 1440 by 900 frame
    // with a 1600 by 900 aspect the cap is min(1600, 720) = 720, and a wished width of 100 becomes
    // 240 by 135.
    const double cap = std::min(r.height * a.width / a.height, r.width * 0.5);
    const double w = std::min(cap, std::max(width, smallestWidth));
    const double h = a.height * w / a.width;
    return {std::round(w), std::round(h)};
}

ShellRect defaultStartFrame(const ShellRect& v, ShellSize aspect) {
    const ShellSize size = fitted(v.width * 0.25, aspect, v);
    return {v.maxX() - margin - size.width, v.minY() + margin, size.width, size.height};
}

ShellRect startFrame(const std::optional<ShellRect>& kept, const ShellRect& v, ShellSize aspect,
                     const std::vector<ShellRect>& others) {
    ShellRect base;
    if (kept) {
        base = *kept;
    } else {
        const ShellRect candidate = defaultStartFrame(v, aspect);
        if (!(candidate.width > 0) || !(candidate.height > 0)) {
            return candidate;
        }
        // In a 1440 by 900 frame at the origin, a 360 by 203 candidate is tried at x 1064, 688 and
        // 312, each with y 16, 235, 454 and 673.
        for (double x = candidate.minX(); x >= v.minX(); x -= candidate.width + margin) {
            for (double y = v.minY() + margin; y + candidate.height <= v.maxY(); y += candidate.height + margin) {
                const ShellRect place{x, y, candidate.width, candidate.height};
                if (std::none_of(others.begin(), others.end(), [&](const ShellRect& o) { return place.intersects(o); })) {
                    return place;
                }
            }
        }
        const double shift = margin * static_cast<double>(others.size());
        base = {candidate.x - shift, candidate.y + shift, candidate.width, candidate.height};
    }
    return clampedInside(base.minX(), base.minY(), fitted(base.width, aspect, v), v);
}

int edges(ShellPoint p, ShellSize size) {
    int result = none;
    if (p.x < edgeBand) {
        result |= left;
    }
    if (p.x > size.width - edgeBand) {
        result |= right;
    }
    if (p.y < edgeBand) {
        result |= bottom;
    }
    if (p.y > size.height - edgeBand) {
        result |= top;
    }
    return result;
}

std::optional<ShellRect> dragged(Drag& drag, ShellPoint mouse, const ShellRect& v, ShellSize aspect) {
    const double dx = mouse.x - drag.start.x;
    const double dy = mouse.y - drag.start.y;
    // The farthest distance is kept, so a drag past the threshold stays a drag when the pointer
    // returns to its start.
    drag.travelled = std::max(drag.travelled, std::hypot(dx, dy));
    if (drag.travelled < dragThreshold) {
        return std::nullopt;
    }
    const ShellRect& f = drag.frame;
    if (drag.edges == none) {
        const ShellSize size = fitted(f.width, aspect, v);
        return clampedInside(f.minX() + dx, f.minY() + dy, size, v);
    }
    ShellSize size;
    double x = f.minX();
    // A left or right bit decides the width alone, so at a corner the vertical travel does not
    // affect the size.
    if (drag.edges & right) {
        size = fitted(f.width + dx, aspect, v);
        x = (drag.edges & left) ? f.maxX() - size.width : f.minX();
    } else if (drag.edges & left) {
        size = fitted(f.width - dx, aspect, v);
        x = f.maxX() - size.width;
    } else {
        double wished = f.width;
        if (aspect.height > 0) {
            // Pulling the top of a 320 by 180 frame up by 45 at 16:9 wishes a width of 225 * 16 /
            // 9 = 400.
            wished = (f.height + ((drag.edges & top) ? dy : -dy)) * aspect.width / aspect.height;
        }
        size = fitted(wished, aspect, v);
        x = f.minX();
    }
    const double y = (drag.edges & bottom) ? f.maxY() - size.height : f.minY();
    return clampedInside(x, y, fitted(size.width, aspect, v), v);
}

ShellRect refitted(const ShellRect& f, const ShellRect& v, ShellSize aspect) {
    return clampedInside(f.minX(), f.minY(), fitted(f.width, aspect, v), v);
}

std::optional<Zoom> zoom(const std::optional<ShellRect>& content, double viewWidth) {
    if (!content || !(content->width > 0) || !(viewWidth > 0)) {
        return std::nullopt;
    }
    // Content at x 100 and 800 wide in a 400 wide view gives scale 0.5 and dx -50, so x 100 maps
    // to 0 and 900 to 400.
    const double s = viewWidth / content->width;
    return Zoom{s, -content->x * s, -content->y * s};
}

} // namespace ov::presentation::PictureInPictureGeometry
