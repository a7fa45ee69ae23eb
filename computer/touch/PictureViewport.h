#pragma once

#include "core/common/HashCombine.h"
#include "core/input/StageRect.h"
#include "core/input/StageVector.h"

#include <nlohmann/json_fwd.hpp>

namespace ov {

/// Where a zoomed picture lies in a touch display's viewer: its magnification over the fitted
/// picture (1 is fitted) and its origin's offset from the fitted picture's origin, as fractions of
/// the fitted width and height.
struct PictureViewport {
    static constexpr double minimumScale = 1.0;
    static constexpr double maximumScale = 6.0;

    double scale = 1.0;
    StageVector offset;

    static constexpr PictureViewport fit() noexcept { return PictureViewport{}; }
    bool isZoomed() const noexcept { return scale > 1.0; }

    /// The rectangle the zoomed picture is drawn in, given where the fitted picture lies.
    StageRect frame(const StageRect& fitted) const noexcept {
        return StageRect{fitted.x + offset.x * fitted.width, fitted.y + offset.y * fitted.height,
                         fitted.width * scale, fitted.height * scale};
    }

    bool operator==(const PictureViewport&) const = default;
};

/// A remembered zoom: its scale and the picture point (fractions of the picture) that lies in the
/// middle of the viewer. Stored under "scale", "centreX" and "centreY", each a number.
struct ViewPlace {
    double scale = 1.0;
    double centreX = 0.5;
    double centreY = 0.5;

    bool operator==(const ViewPlace&) const = default;
};
void to_json(nlohmann::json& json, const ViewPlace& place);
void from_json(const nlohmann::json& json, ViewPlace& place);

} // namespace ov

template <>
struct std::hash<ov::PictureViewport> {
    std::size_t operator()(const ov::PictureViewport& v) const noexcept { return ov::hashValues(v.scale, v.offset); }
};
template <>
struct std::hash<ov::ViewPlace> {
    std::size_t operator()(const ov::ViewPlace& p) const noexcept {
        return ov::hashValues(p.scale, p.centreX, p.centreY);
    }
};
