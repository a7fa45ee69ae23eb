#pragma once

#include "computer/touch/PictureViewport.h"
#include "core/common/HashCombine.h"
#include "core/input/NormalizedPoint.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// The geometry of a touch display's zoomable viewer: the area the picture is seen through and
/// where the picture lies unzoomed. A placed viewport either covers the whole area (a picture at
/// least as large as the area) or sits centred in it; while fingers drag past those limits the
/// picture follows with rubber-band resistance that never lets it go further than the area's own
/// length. Zoom stays within 1...6 once the fingers let go. Pure geometry: nothing is drawn and no
/// clock is read. Where the fitted picture has no area the answer is the fitted viewport.
struct ViewportPolicy {
    static constexpr double doubleTapScale = 2.5;
    static constexpr double edgeMargin = 40.0;

    StageRect area;
    StageRect fitted;

    /// The fitted rectangle that puts the picture in `frame` at `viewport`; none for a scale or a
    /// frame side that is not positive.
    static std::optional<ViewportPolicy> deriving(const StageRect& area, const StageRect& frame,
                                                  const PictureViewport& viewport);

    StageRect frame(const PictureViewport& viewport) const noexcept { return viewport.frame(fitted); }
    PictureViewport placed(const StageRect& frame, double scale) const;
    PictureViewport moved(const PictureViewport& viewport, StageVector by) const;
    PictureViewport pinched(const PictureViewport& viewport, double factor, StageVector around, StageVector moved) const;
    PictureViewport zoomed(const PictureViewport& viewport, double to, StageVector around) const;
    PictureViewport clamped(const PictureViewport& viewport) const;
    PictureViewport released(const PictureViewport& viewport, StageVector around) const;
    bool isSettled(const PictureViewport& viewport) const;
    PictureViewport resisted(const PictureViewport& viewport, StageVector around) const;
    PictureViewport unresisted(const PictureViewport& viewport, StageVector around) const;
    bool canMove(const PictureViewport& viewport, StageVector toward) const;
    /// Per axis in -1...1: positive near the area's start, negative near its end.
    StageVector edgePush(StageVector point) const;
    bool isNearEdge(StageVector point) const { return !(edgePush(point) == StageVector{}); }
    /// A finger resting at the very edge pans 600 points per second; only while zoomed.
    PictureViewport edgePanned(const PictureViewport& viewport, StageVector finger, TimeSpan over) const;
    PictureViewport following(const PictureViewport& viewport, NormalizedPoint cursor) const;
    /// Where a pointer must move to stay visible; none when it need not.
    std::optional<NormalizedPoint> carried(NormalizedPoint point, const PictureViewport& viewport) const;
    ViewPlace place(const PictureViewport& viewport) const;
    PictureViewport viewport(const ViewPlace& place) const;

    bool operator==(const ViewportPolicy&) const = default;

private:
    bool isUsable() const noexcept { return fitted.width > 0 && fitted.height > 0; }
    PictureViewport viewportOf(double originX, double originY, double scale) const;
};

} // namespace ov

template <>
struct std::hash<ov::ViewportPolicy> {
    std::size_t operator()(const ov::ViewportPolicy& p) const noexcept { return ov::hashValues(p.area, p.fitted); }
};
