#pragma once

#include "core/blockvideo/PixelRect.h"
#include "core/common/HashCombine.h"

#include <cstdint>
#include <optional>

// Fractional desktop geometry for the screenshot, markup and recording tool and the window
// switcher. Selections and window frames are measured in points with fractions; capture and
// encoding work on whole pixels, so the conversions here take every partly covered pixel.
namespace ov::computer {

/// A point in desktop points; y grows downwards.
struct PointLocation {
    double x = 0;
    double y = 0;

    /// The Euclidean distance.
    double distance(const PointLocation& other) const noexcept;
    constexpr PointLocation offset(double dx, double dy) const noexcept { return {x + dx, y + dy}; }

    friend constexpr bool operator==(const PointLocation&, const PointLocation&) = default;
};

struct PointExtent {
    double width = 0;
    double height = 0;

    friend constexpr bool operator==(const PointExtent&, const PointExtent&) = default;
};

/// A rectangle in desktop points. Equality is per component as doubles: a NaN never matches and
/// 0.0 equals -0.0.
struct PointRect {
    PointLocation origin;
    PointExtent size;

    /// The rectangle spanned by two opposite corners, whichever is passed first.
    static PointRect spanning(const PointLocation& corner, const PointLocation& opposite) noexcept;

    constexpr double maxX() const noexcept { return origin.x + size.width; }
    constexpr double maxY() const noexcept { return origin.y + size.height; }
    constexpr double midX() const noexcept { return origin.x + size.width * 0.5; }
    constexpr double midY() const noexcept { return origin.y + size.height * 0.5; }
    constexpr bool isEmpty() const noexcept { return !(size.width > 0) || !(size.height > 0); }
    /// Half-open on both axes: the left and top edges belong to the rectangle, the far edges not.
    constexpr bool contains(const PointLocation& p) const noexcept {
        return p.x >= origin.x && p.x < origin.x + size.width && p.y >= origin.y && p.y < origin.y + size.height;
    }
    constexpr PointRect offsetBy(double dx, double dy) const noexcept { return {origin.offset(dx, dy), size}; }
    /// Where the two do not meet, an empty rectangle at the larger of the two origins.
    PointRect intersection(const PointRect& other) const noexcept;
    /// A positive inset stops at the centre, never giving a negative size; a negative one grows
    /// the rectangle in full.
    PointRect insetBy(double amount) const noexcept;

    friend constexpr bool operator==(const PointRect&, const PointRect&) = default;
};

/// The smallest pixel rectangle covering `rect` at a backing scale: near edges floored, far edges
/// ceiled, a negative extent giving 0. None when an edge is not finite or leaves the signed 64-bit
/// range, so no out-of-range double is ever turned into an integer.
std::optional<PixelRect> coveringPixels(const PointRect& rect, double scale) noexcept;

/// The part of `rect` inside a width × height area whose origin is (0, 0); none when nothing of it
/// lies inside (an empty result is never a zero-sized rectangle). Far edges saturate.
std::optional<PixelRect> clamped(const PixelRect& rect, std::int64_t width, std::int64_t height) noexcept;

} // namespace ov::computer

template <> struct std::hash<ov::computer::PointLocation> {
    std::size_t operator()(const ov::computer::PointLocation& p) const noexcept { return ov::hashValues(p.x, p.y); }
};
template <> struct std::hash<ov::computer::PointExtent> {
    std::size_t operator()(const ov::computer::PointExtent& e) const noexcept {
        return ov::hashValues(e.width, e.height);
    }
};
template <> struct std::hash<ov::computer::PointRect> {
    std::size_t operator()(const ov::computer::PointRect& r) const noexcept {
        return ov::hashValues(r.origin, r.size);
    }
};
