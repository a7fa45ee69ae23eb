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
