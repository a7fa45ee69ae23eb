#include "computer/core/placement/PointRect.h"

#include "core/time/Saturating.h"

#include <algorithm>
#include <cmath>

namespace ov::computer {

namespace {
// 2^63 is exactly representable; an edge at or above it does not fit.
constexpr double pointRectTwoTo63 = 9223372036854775808.0;

std::optional<std::int64_t> wholeEdge(double value) noexcept {
    if (!std::isfinite(value) || value >= pointRectTwoTo63 || value < -pointRectTwoTo63) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

double notNegative(double value) noexcept {
    return value > 0 ? value : 0; // a NaN also becomes 0
}
} // namespace

double PointLocation::distance(const PointLocation& other) const noexcept {
    return std::hypot(other.x - x, other.y - y);
}

PointRect PointRect::spanning(const PointLocation& corner, const PointLocation& opposite) noexcept {
    return {{std::min(corner.x, opposite.x), std::min(corner.y, opposite.y)},
            {std::abs(opposite.x - corner.x), std::abs(opposite.y - corner.y)}};
}

PointRect PointRect::intersection(const PointRect& other) const noexcept {
    const PointLocation near{std::max(origin.x, other.origin.x), std::max(origin.y, other.origin.y)};
    const double farX = std::min(maxX(), other.maxX());
    const double farY = std::min(maxY(), other.maxY());
    return {near, {notNegative(farX - near.x), notNegative(farY - near.y)}};
}

PointRect PointRect::insetBy(double amount) const noexcept {
    const double dx = std::min(amount, size.width * 0.5);
    const double dy = std::min(amount, size.height * 0.5);
    return {{origin.x + dx, origin.y + dy}, {size.width - 2 * dx, size.height - 2 * dy}};
}

std::optional<PixelRect> coveringPixels(const PointRect& rect, double scale) noexcept {
    const auto left = wholeEdge(std::floor(rect.origin.x * scale));
    const auto top = wholeEdge(std::floor(rect.origin.y * scale));
    const auto right = wholeEdge(std::ceil((rect.origin.x + rect.size.width) * scale));
    const auto bottom = wholeEdge(std::ceil((rect.origin.y + rect.size.height) * scale));
    if (!left || !top || !right || !bottom) {
        return std::nullopt;
    }
    return PixelRect{*left, *top, std::max<std::int64_t>(0, subtractingSaturating(*right, *left)),
                     std::max<std::int64_t>(0, subtractingSaturating(*bottom, *top))};
}

std::optional<PixelRect> clamped(const PixelRect& rect, std::int64_t width, std::int64_t height) noexcept {
    const auto left = std::max<std::int64_t>(0, rect.x);
    const auto top = std::max<std::int64_t>(0, rect.y);
    const auto right = std::min(addingSaturating(rect.x, rect.width), width);
    const auto bottom = std::min(addingSaturating(rect.y, rect.height), height);
    const auto clampedWidth = subtractingSaturating(right, left);
    const auto clampedHeight = subtractingSaturating(bottom, top);
    if (clampedWidth <= 0 || clampedHeight <= 0) {
        return std::nullopt;
    }
    return PixelRect{left, top, clampedWidth, clampedHeight};
}

} // namespace ov::computer
