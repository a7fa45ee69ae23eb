/*
 * Works out where a zoomed picture lies in the area it is seen through, by turning a viewport into
 * a frame, doing arithmetic on that frame and turning its origin and scale back into a viewport.
 * Results that must respect the limits go through placed, while moved and pinched return raw
 * viewports that may lie past them. resisted turns such a raw viewport into the one to show,
 * unresisted goes the other way, and released gives the resting place. Nothing is kept between
 * calls except area and fitted, so the progress of a gesture lives only in the viewports passed in
 * and returned.
 */
#include "computer/touch/ViewportPolicy.h"

#include "core/common/StoredForm.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

constexpr double bandStretch = 0.55;
// The shown scale stays less than this far above the maximum, and less than scaleBandBelow under
// the minimum, however far the fingers go.
constexpr double scaleBandAbove = 1.5;
constexpr double scaleBandBelow = 0.5;
// Keeps the inverse of the band finite when a shown value sits at the band's limit.
constexpr double bandInverseCap = 0.99;
constexpr double edgePanPointsPerSecond = 600.0;

/// The resistance of an excess `d` against a limit `limit`: grows with |d| and never reaches the limit.
double rubberBand(double d, double limit) {
    // With a limit of 400, an excess of 100 gives 400 * (1 - 1 / 1.1375), about 48.4. The limit is
    // a divisor, so it must not be zero.
    const double magnitude = limit * (1.0 - 1.0 / (std::fabs(d) * bandStretch / limit + 1.0));
    return std::copysign(magnitude, d);
}

/// The excess that `rubberBand` turned into a shown overshoot of `shown` against `limit`.
double unbanded(double shown, double limit) {
    // The formula divides by 1 - t, which is zero when the overshoot equals the limit. Capped at
    // 0.99, the answer is at most 180 times the limit.
    const double t = std::min(bandInverseCap, std::fabs(shown) / limit);
    return std::copysign((limit / bandStretch) * t / (1.0 - t), shown);
}

/// Where a frame of `length` starting at `start` may start in an area from `a` of `areaLength`:
/// covering the area when it is at least as long, centred otherwise.
double placedStart(double a, double areaLength, double start, double length) {
    // For an area from 0 to 400 and a length of 1000, the start is kept within -600...0, so
    // neither end leaves a gap. A length of 300 is centred at 50, whatever start was asked for.
    if (length >= areaLength) {
        return std::min(a, std::max(start, a + areaLength - length));
    }
    return a + (areaLength - length) / 2.0;
}

/// The scale limited to the zoom range; a scale that is not a number counts as fitted.
double limitedScale(double scale) {
    // std::clamp would hand a NaN straight back, because its comparisons with NaN are false.
    if (std::isnan(scale)) {
        return PictureViewport::minimumScale;
    }
    return std::clamp(scale, PictureViewport::minimumScale, PictureViewport::maximumScale);
}

// The width of the margin at either end of a stretch. Below 80 points it shrinks to half the
// length, so the two margins meet in the middle instead of overlapping: a length of 60 gives 30.
double band(double length) {
    const double half = length / 2.0;
    return half >= ViewportPolicy::edgeMargin ? ViewportPolicy::edgeMargin : half;
}

/// The movement that brings `p` into the band [lo + m, hi - m].
double shift(double p, double lo, double hi) {
    const double m = band(hi - lo);
    if (p < lo + m) {
        return (lo + m) - p;
    }
    if (p > hi - m) {
        return (hi - m) - p;
    }
    return 0.0;
}

// How strongly a point near an end pushes the picture, growing linearly through the margin. In an
// area from 0 to 400, 20 gives 0.5 and 390 gives -0.75; points beyond the area stop at 1 or -1.
double push(double p, double a, double length) {
    const double half = length / 2.0;
    // An empty length would make the margin zero and the divisions below meaningless; the negated
    // test catches NaN as well.
    if (!(half > 0)) {
        return 0.0;
    }
    const double m = band(length);
    if (p < a + m) {
        return std::min(1.0, (a + m - p) / m);
    }
    if (p > a + length - m) {
        return -std::min(1.0, (p - (a + length - m)) / m);
    }
    return 0.0;
}

} // namespace

std::optional<ViewportPolicy> ViewportPolicy::deriving(const StageRect& area, const StageRect& frame,
                                                       const PictureViewport& viewport) {
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(viewport.scale > 0) || !(frame.width > 0) || !(frame.height > 0)) {
        return std::nullopt;
    }
    // The scale is undone first because the offset counts in fitted sizes, not shown ones. A frame
    // at -100 that is 800 wide, with scale 2 and offset -0.25, gives a fitted width of 400
    // starting at 0.
    const double width = frame.width / viewport.scale;
    const double height = frame.height / viewport.scale;
    return ViewportPolicy{area, StageRect{frame.x - viewport.offset.x * width, frame.y - viewport.offset.y * height,
                                          width, height}};
}

// The inverse of frame: offsets are fractions of the fitted size, which is why an empty fitted
// rectangle has to be turned away before dividing. The scale is passed on without limiting.
PictureViewport ViewportPolicy::viewportOf(double originX, double originY, double scale) const {
    if (!isUsable()) {
        return PictureViewport::fit();
    }
    return PictureViewport{scale, StageVector{(originX - fitted.x) / fitted.width, (originY - fitted.y) / fitted.height}};
}

// The frame's size only decides the limits for its origin; the result takes its size from the
// scale. The two must therefore agree, with the frame being the fitted size times that scale.
PictureViewport ViewportPolicy::placed(const StageRect& frame, double scale) const {
    if (!isUsable()) {
        return PictureViewport::fit();
    }
    return viewportOf(placedStart(area.x, area.width, frame.x, frame.width),
                      placedStart(area.y, area.height, frame.y, frame.height), scale);
}

PictureViewport ViewportPolicy::moved(const PictureViewport& viewport, StageVector by) const {
    const StageRect f = frame(viewport);
    return viewportOf(f.x + by.x, f.y + by.y, viewport.scale);
}

PictureViewport ViewportPolicy::pinched(const PictureViewport& viewport, double factor, StageVector around,
                                        StageVector moved) const {
    // A factor that is zero, negative or not finite would spoil the viewport for later steps, so
    // such a pinch changes nothing.
    if (!std::isfinite(factor) || !(factor > 0)) {
        return viewport;
    }
    const StageRect f = frame(viewport);
    // The picture point under the fingers stays under them: with the frame at 0, fingers at 100
    // and a factor of 2, the origin becomes -100. Their own movement is added after the scaling.
    const double x = around.x - (around.x - f.x) * factor + moved.x;
    const double y = around.y - (around.y - f.y) * factor + moved.y;
    return viewportOf(x, y, viewport.scale * factor);
}

PictureViewport ViewportPolicy::zoomed(const PictureViewport& viewport, double to, StageVector around) const {
    if (!isUsable()) {
        return PictureViewport::fit();
    }
    const StageRect f = frame(viewport);
    const double ratio = to / viewport.scale;
    const double limited = limitedScale(to);
    const StageRect target{around.x - (around.x - f.x) * ratio, around.y - (around.y - f.y) * ratio,
                           fitted.width * limited, fitted.height * limited};
    return placed(target, limited);
}

// Limits the scale while keeping the frame's origin, then places it; released instead shrinks
// about a given point.
PictureViewport ViewportPolicy::clamped(const PictureViewport& viewport) const {
    if (!isUsable()) {
        return PictureViewport::fit();
    }
    const StageRect f = frame(viewport);
    const double limited = limitedScale(viewport.scale);
    return placed(StageRect{f.x, f.y, fitted.width * limited, fitted.height * limited}, limited);
}

PictureViewport ViewportPolicy::released(const PictureViewport& viewport, StageVector around) const {
    // Below the minimum scale, or with a NaN scale, the picture returns to the fitted viewport and
    // the point of the fingers plays no part.
    if (!(viewport.scale >= PictureViewport::minimumScale) || !isUsable()) {
        return PictureViewport::fit();
    }
    const StageRect f = frame(viewport);
    // An excessive scale is brought down about the fingers: with a maximum of 6, a scale of 8
    // gives a ratio of 0.75. A scale already within range gives 1, and only the placing can then
    // move the picture.
    const double ratio = std::min(viewport.scale, PictureViewport::maximumScale) / viewport.scale;
    const double limited = limitedScale(viewport.scale);
    return placed(StageRect{around.x - (around.x - f.x) * ratio, around.y - (around.y - f.y) * ratio,
                            fitted.width * limited, fitted.height * limited},
                  limited);
}

bool ViewportPolicy::isSettled(const PictureViewport& viewport) const {
    const StageVector centre{area.x + area.width / 2.0, area.y + area.height / 2.0};
    const StageRect now = frame(viewport);
    const StageRect settled = frame(released(viewport, centre));
    // Differences under half a point count as settled. Height needs no test of its own, since one
    // scale sets both width and height.
    return std::fabs(now.x - settled.x) < 0.5 && std::fabs(now.y - settled.y) < 0.5 &&
           std::fabs(now.width - settled.width) < 0.5;
}

PictureViewport ViewportPolicy::resisted(const PictureViewport& viewport, StageVector around) const {
    if (!isUsable()) {
        return PictureViewport::fit();
    }
    const double scale = viewport.scale;
    double shown = scale;
    if (scale > PictureViewport::maximumScale) {
        // With a maximum of 6, a raw scale of 8 is 2 too far and shows as about 6.63.
        shown = PictureViewport::maximumScale + rubberBand(scale - PictureViewport::maximumScale, scaleBandAbove);
    } else if (scale < PictureViewport::minimumScale) {
        shown = PictureViewport::minimumScale - rubberBand(PictureViewport::minimumScale - scale, scaleBandBelow);
    }
    const StageRect f = frame(viewport);
    const double ratio = shown / scale;
    const StageRect scaled{around.x - (around.x - f.x) * ratio, around.y - (around.y - f.y) * ratio, f.width * ratio,
                           f.height * ratio};
    // Runs on the frame at its shown scale, because the permitted start depends on that size. The
    // area's length is the band's limit, so it must be positive; a picture smaller than the area
    // is resisted whenever it is off centre.
    const auto axis = [](double a, double length, double start, double size) {
        const double allowed = placedStart(a, length, start, size);
        const double overshoot = start - allowed;
        return overshoot != 0 && length > 0 ? allowed + rubberBand(overshoot, length) : allowed;
    };
    return viewportOf(axis(area.x, area.width, scaled.x, scaled.width), axis(area.y, area.height, scaled.y, scaled.height),
                      shown);
}

PictureViewport ViewportPolicy::unresisted(const PictureViewport& viewport, StageVector around) const {
    if (!isUsable()) {
        return PictureViewport::fit();
    }
    const StageRect f = frame(viewport);
    // Undoes the steps of resisted in reverse: position first, at the shown size, and then the
    // scale. The same point must be given as `around` to get the raw viewport back, and overshoots
    // past the inverse's cap are not fully recovered.
    const auto axis = [](double a, double length, double start, double size) {
        const double allowed = placedStart(a, length, start, size);
        const double overshoot = start - allowed;
        return overshoot != 0 && length > 0 ? allowed + unbanded(overshoot, length) : allowed;
    };
    const double x = axis(area.x, area.width, f.x, f.width);
    const double y = axis(area.y, area.height, f.y, f.height);
    const double shown = viewport.scale;
    double raw = shown;
    if (shown > PictureViewport::maximumScale) {
        raw = PictureViewport::maximumScale + unbanded(shown - PictureViewport::maximumScale, scaleBandAbove);
    } else if (shown < PictureViewport::minimumScale) {
        raw = PictureViewport::minimumScale - unbanded(PictureViewport::minimumScale - shown, scaleBandBelow);
    }
    const double ratio = raw / shown;
    return viewportOf(around.x - (around.x - x) * ratio, around.y - (around.y - y) * ratio, raw);
}

bool ViewportPolicy::canMove(const PictureViewport& viewport, StageVector toward) const {
    const StageRect f = frame(viewport);
    // Only the stronger direction is judged, and a tie counts as horizontal. A move to the right
    // needs picture hidden beyond the left side, by more than half a point so that rounding does
    // not count.
    if (std::fabs(toward.x) >= std::fabs(toward.y)) {
        return toward.x > 0 ? f.x < area.x - 0.5 : f.maxX() > area.maxX() + 0.5;
    }
    return toward.y > 0 ? f.y < area.y - 0.5 : f.maxY() > area.maxY() + 0.5;
}

StageVector ViewportPolicy::edgePush(StageVector point) const {
    return StageVector{push(point.x, area.x, area.width), push(point.y, area.y, area.height)};
}

PictureViewport ViewportPolicy::edgePanned(const PictureViewport& viewport, StageVector finger, TimeSpan over) const {
    if (!(viewport.scale > 1.0) || over.nanoseconds() <= 0) {
        return viewport;
    }
    const StageVector p = edgePush(finger);
    // A finger halfway into a 40-point margin pushes at 0.5, so 0.1 s moves the picture 30 points.
    const double distance = over.seconds() * edgePanPointsPerSecond;
    const StageVector displacement{p.x * distance, p.y * distance};
    // Returning early leaves the viewport exactly as it was; placing it would also pull back a
    // picture that lies past its limits.
    if (displacement == StageVector{}) {
        return viewport;
    }
    const StageRect f = frame(viewport);
    return placed(StageRect{f.x + displacement.x, f.y + displacement.y, f.width, f.height}, viewport.scale);
}

PictureViewport ViewportPolicy::following(const PictureViewport& viewport, NormalizedPoint cursor) const {
    if (!(viewport.scale > 1.0)) {
        return viewport;
    }
    const StageRect f = frame(viewport);
    // With an area from 0 to 400 and a frame at -600 that is 1000 wide, a cursor at 0.61 lies at
    // 10 and moves the picture by 30. One at 0.98 asks for -20, but placed holds the frame at
    // -600, so the cursor may stay inside the margin at the picture's own edge.
    const double dx = shift(f.x + cursor.x * f.width, area.x, area.maxX());
    const double dy = shift(f.y + cursor.y * f.height, area.y, area.maxY());
    if (dx == 0 && dy == 0) {
        return viewport;
    }
    return placed(StageRect{f.x + dx, f.y + dy, f.width, f.height}, viewport.scale);
}

std::optional<NormalizedPoint> ViewportPolicy::carried(NormalizedPoint point, const PictureViewport& viewport) const {
    const StageRect f = frame(viewport);
    if (!(f.width > 0) || !(f.height > 0)) {
        return std::nullopt;
    }
    const double x = f.x + point.x * f.width;
    const double y = f.y + point.y * f.height;
    // Here the point moves and the picture stays, the reverse of following. An axis on which the
    // picture fits in the area is left alone, since nothing is hidden there. In a frame at -600
    // that is 1000 wide, seen through 0 to 400, 0.61 becomes 0.64.
    const double movedX = f.width > area.width ? x + shift(x, area.x, area.maxX()) : x;
    const double movedY = f.height > area.height ? y + shift(y, area.y, area.maxY()) : y;
    // The positions are compared in points, with a tolerance that keeps rounding from being
    // reported as a move.
    if (std::fabs(movedX - x) < 1e-9 && std::fabs(movedY - y) < 1e-9) {
        return std::nullopt;
    }
    return NormalizedPoint{(movedX - f.x) / f.width, (movedY - f.y) / f.height};
}

// Records which point of the picture lies at the area's centre, as a fraction of the frame. This
// does not depend on the area's size, so viewport can restore it under another layout: a frame at
// -600, 1000 wide, in an area from 0 to 400 gives 0.8.
ViewPlace ViewportPolicy::place(const PictureViewport& viewport) const {
    const StageRect f = frame(viewport);
    return ViewPlace{viewport.scale, (area.x + area.width / 2.0 - f.x) / f.width,
                     (area.y + area.height / 2.0 - f.y) / f.height};
}

PictureViewport ViewportPolicy::viewport(const ViewPlace& place) const {
    // This starting value never reaches the caller: without a usable fitted rectangle, clamped
    // answers with the fitted viewport whatever it is given.
    PictureViewport unplaced{1.0, StageVector{}};
    if (isUsable()) {
        const double x = area.x + area.width / 2.0 - place.centreX * place.scale * fitted.width;
        const double y = area.y + area.height / 2.0 - place.centreY * place.scale * fitted.height;
        unplaced = viewportOf(x, y, place.scale);
    }
    return clamped(unplaced);
}

void to_json(nlohmann::json& json, const ViewPlace& place) {
    json = nlohmann::json{{"scale", place.scale}, {"centreX", place.centreX}, {"centreY", place.centreY}};
}

// The keys must match those written by to_json. Values are taken as read, and a scale outside the
// zoom range is limited only when viewport is asked for the place.
void from_json(const nlohmann::json& json, ViewPlace& place) {
    place = ViewPlace{stored::readKey<double>(json, "scale"), stored::readKey<double>(json, "centreX"),
                      stored::readKey<double>(json, "centreY")};
}

} // namespace ov
