#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/input/NormalizedPoint.h"
#include "core/input/StageVector.h"

#include <optional>
#include <string_view>

namespace ov {

/// A rectangle of the stage, in points.
struct StageRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double maxX() const noexcept { return x + width; }
    constexpr double maxY() const noexcept { return y + height; }

    /// A stage position as a point of this rectangle, each coordinate clamped to 0...1; a
    /// coordinate that is not finite (a zero-sized rectangle) becomes 0.5.
    NormalizedPoint normalized(double px, double py) const noexcept;
    /// A stage movement as fractions of this rectangle, each clamped to -1...1; non-finite gives 0.
    PictureDelta fraction(StageVector vector) const noexcept;

    /// The overlap of two rectangles; none when they do not overlap (touching edges included).
    constexpr std::optional<StageRect> intersection(const StageRect& other) const noexcept {
        const double left = x > other.x ? x : other.x;
        const double top = y > other.y ? y : other.y;
        const double right = maxX() < other.maxX() ? maxX() : other.maxX();
        const double bottom = maxY() < other.maxY() ? maxY() : other.maxY();
        if (left < right && top < bottom) {
            return StageRect{left, top, right - left, bottom - top};
        }
        return std::nullopt;
    }
    /// The stage point at fractions (fx, fy) of the rectangle.
    constexpr StageVector pointAtFraction(double fx, double fy) const noexcept {
        return StageVector{x + fx * width, y + fy * height};
    }

    bool operator==(const StageRect&) const = default;
};

/// What a computer may request for its stage window.
enum class StagePlacement { fullScreen, pictureInPicture };

template <>
struct EnumTokens<StagePlacement> {
    static constexpr std::array<std::string_view, 2> tokens{"fullScreen", "pictureInPicture"};
};

} // namespace ov

template <>
struct std::hash<ov::StageRect> {
    std::size_t operator()(const ov::StageRect& r) const noexcept {
        return ov::hashValues(r.x, r.y, r.width, r.height);
    }
};
