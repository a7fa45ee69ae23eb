/*
 * Turns a display panel and a scale option into the mode of a virtual display, then derives the
 * smaller mode that display starts with. `desktop` chooses HiDPI or standard from the panel's
 * backing scale, scales the surface size, applies the size limits and drops to `standardFallback`
 * when the HiDPI sizes it tries are refused. `previews` runs the same path once per option, and
 * `sizing` takes a finished mode. Sizes are in points until multiplied by the scale's factor, and
 * the limits are compared in pixels. Nothing is kept between calls: the caller passes the refusals
 * in.
 */
#include "core/desktop/CanvasSizing.h"

#include "core/common/StoredForm.h"
#include "core/display/DisplayPanel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov {

OV_DEFINE_STORED_ENUM(ScaleOption)

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

std::int64_t saturatingProduct(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) {
        // An overflow means that neither operand is zero, so the signs alone tell which limit the
        // true product passed.
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : int64Max;
    }
    return result;
}

/// A side of a standard desktop: at least 2 and even, rounding down.
constexpr std::int64_t evenSide(std::int64_t side) noexcept {
    if (side < 3) {
        return 2;
    }
    return side - side % 2;
}

constexpr PointSize evenSides(PointSize size) noexcept {
    return {evenSide(size.width), evenSide(size.height)};
}

/// Any side of at least one point is at least two pixels on a HiDPI desktop.
constexpr PointSize atLeastOne(PointSize size) noexcept {
    // Zero and negative sides become 1 too.
    return {size.width < 2 ? 1 : size.width, size.height < 2 ? 1 : size.height};
}

VirtualDisplayMode modeAt60Hertz(PointSize size, DesktopScale scale) {
    return VirtualDisplayMode{size, scale, RefreshRate::sixtyHertz};
}

} // namespace

PixelSize pixelSize(PointSize size, DesktopScale scale) noexcept {
    const auto f = factor(scale);
    return {saturatingProduct(size.width, f), saturatingProduct(size.height, f)};
}

PhysicalSize nominalPhysicalSize(const VirtualDisplayMode& mode) noexcept {
    // These are 25.4 mm divided by 218 and by 109. A 2560 by 1440 standard mode comes to about 597
    // by 336 mm, and a HiDPI mode of the same point size to the same, with twice the pixels at
    // half the pitch.
    const double millimetresPerPixel =
        mode.scale == DesktopScale::hiDPI ? 0.1165137614678899 : 0.2330275229357798;
    const auto pixels = mode.pixelSize();
    return {static_cast<double>(pixels.width) * millimetresPerPixel,
            static_cast<double>(pixels.height) * millimetresPerPixel};
}

namespace CanvasSizing {

std::int64_t roundedInteger(double value, Rounding rule) noexcept {
    const double rounded = rule == Rounding::down ? std::floor(value) : std::round(value);
    // NaN and out-of-range values must be caught before the cast, which is undefined for them.
    if (std::isnan(rounded)) {
        return 0;
    }
    // The bound is 2 to the 63rd, which a double holds exactly; the largest 64-bit integer itself
    // has no exact double.
    if (rounded >= 9223372036854775808.0) {
        return int64Max;
    }
    if (rounded <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(rounded);
}

DesktopScale scale(BackingScale backing) noexcept {
    // A NaN factor fails the comparison and counts as standard.
    return backing.factor >= hiDPIPanelScale ? DesktopScale::hiDPI : DesktopScale::standard;
}

DesktopScale scale(const DisplayPanel& panel) noexcept {
    return scale(panel.scale);
}

PointSize raisedToHiDPIMinimum(PointSize size) noexcept {
    const auto shortSide = std::min(size.width, size.height);
    // An empty size is returned as it is, which also keeps the division below away from zero.
    if (shortSide < 1 || shortSide >= smallestHiDPIShortSide) {
        return size;
    }
    const auto longSide = std::max(size.width, size.height);
    // The long side grows in proportion: 400 by 300 gives 400 * 526 / 300 = 701.33, so 701 by 526.
    const auto raisedLong =
        roundedInteger(static_cast<double>(longSide) * static_cast<double>(smallestHiDPIShortSide) /
                           static_cast<double>(shortSide),
                       Rounding::toNearestOrAwayFromZero);
    if (size.width < size.height) {
        return {smallestHiDPIShortSide, raisedLong};
    }
    return {raisedLong, smallestHiDPIShortSide};
}

PointSize cappedToLargestSide(PointSize size, DesktopScale desktopScale) noexcept {
    const auto f = factor(desktopScale);
    // Measured in pixels, so a HiDPI side is limited to 4096 points: 5000 by 3000 has a largest
    // side of 10000 pixels and becomes 4096 by 2457.
    const auto largest =
        std::max(saturatingProduct(size.width, f), saturatingProduct(size.height, f));
    if (largest <= largestPixelSide) {
        return size;
    }
    PointSize capped{
        roundedInteger(static_cast<double>(size.width) * static_cast<double>(largestPixelSide) /
                           static_cast<double>(largest),
                       Rounding::down),
        roundedInteger(static_cast<double>(size.height) * static_cast<double>(largestPixelSide) /
                           static_cast<double>(largest),
                       Rounding::down),
    };
    // Rounding down can take a very thin side to zero, so the minimum is restored here. Doubling
    // makes HiDPI pixels even; standard sides have to be made even.
    return desktopScale == DesktopScale::hiDPI ? atLeastOne(capped) : evenSides(capped);
}

std::optional<VirtualDisplayMode> standardFallback(const DisplayPanel& panel) {
    if (!panel.isUsable()) {
        return std::nullopt;
    }
    // Surface pixels are taken as points at factor 1, giving one desktop pixel per surface pixel
    // before the cap.
    const PointSize surface{panel.surfacePixelSize.width, panel.surfacePixelSize.height};
    return modeAt60Hertz(cappedToLargestSide(evenSides(surface), DesktopScale::standard),
                         DesktopScale::standard);
}

std::optional<VirtualDisplayMode> desktop(const DisplayPanel& panel, ScaleOption option,
                                          const HiDPIRefusals& refusals) {
    if (!panel.isUsable()) {
        return std::nullopt;
    }
    const bool hiDPI = scale(panel) == DesktopScale::hiDPI;
    const PointSize base = hiDPI ? atLeastOne(panel.surfaceSize) : evenSides(panel.surfaceSize);
    const double f = desktopFactor(option);
    const PointSize scaled{
        roundedInteger(static_cast<double>(base.width) * f, Rounding::toNearestOrAwayFromZero),
        roundedInteger(static_cast<double>(base.height) * f, Rounding::toNearestOrAwayFromZero),
    };
    if (!hiDPI) {
        // Scaling can make an even side odd again: 1366 * 0.8 = 1092.8 rounds to 1093, then drops
        // to 1092.
        return modeAt60Hertz(cappedToLargestSide(evenSides(scaled), DesktopScale::standard),
                             DesktopScale::standard);
    }
    // The cap comes last and wins: a very long surface may end with a short side below the HiDPI
    // minimum.
    const auto size =
        cappedToLargestSide(raisedToHiDPIMinimum(atLeastOne(scaled)), DesktopScale::hiDPI);
    if (!refusals.contains(size)) {
        return modeAt60Hertz(size, DesktopScale::hiDPI);
    }
    // A refused odd size gets one more try with even sides, such as 1370 by 1028 for 1371 by 1029.
    // An even size would only repeat the refused one.
    const PointSize even{size.width - size.width % 2, size.height - size.height % 2};
    if (even != size && !refusals.contains(even)) {
        return modeAt60Hertz(even, DesktopScale::hiDPI);
    }
    // The option plays no part in the fallback, so several options can end at the same size.
    return standardFallback(panel);
}

std::vector<ScaleOptionPreview> previews(const DisplayPanel& panel, const HiDPIRefusals& refusals) {
    std::vector<ScaleOptionPreview> result;
    for (const auto option : allCases<ScaleOption>()) {
        // An unusable panel gives no mode for the options, so the list stays empty.
        if (const auto mode = desktop(panel, option, refusals)) {
            result.push_back({option, mode->size});
        }
    }
    return result;
}

std::optional<DesktopSizing> sizing(const VirtualDisplayMode& mode) noexcept {
    const auto f = factor(mode.scale);
    std::int64_t w = 0;
    std::int64_t h = 0;
    // Overflow is rejected here instead of saturated, since a clipped side would no longer match
    // the mode.
    if (__builtin_mul_overflow(mode.size.width, f, &w) ||
        __builtin_mul_overflow(mode.size.height, f, &h)) {
        return std::nullopt;
    }
    // With factor 2 the pixels are even, so the parity test only turns away standard modes with an
    // odd side.
    if (w < smallestPixelSide || h < smallestPixelSide || w % 2 != 0 || h % 2 != 0) {
        return std::nullopt;
    }
    const auto pixelCeiling = std::max({largestPixelSide, w, h});
    // The envelope is in pixels and turns with the desktop; a square uses the landscape form.
    const PointSize envelope = w >= h ? startEnvelope : startEnvelope.transposed();
    if (w <= envelope.width && h <= envelope.height) {
        return DesktopSizing{mode, mode, pixelCeiling};
    }
    // Shrink by the side that meets the envelope first; a tie takes the width.
    const bool widthLimits = static_cast<double>(envelope.width) * static_cast<double>(h) <=
                             static_cast<double>(envelope.height) * static_cast<double>(w);
    const double p = static_cast<double>(widthLimits ? envelope.width : envelope.height);
    const double q = static_cast<double>(widthLimits ? w : h);
    // A 2560 by 1440 HiDPI mode has 5120 by 2880 pixels, a tie, so p / q is 3200 / 5120 and the
    // start is 1600 by 900 points, exactly 3200 by 1800 pixels.
    PointSize start{
        roundedInteger(static_cast<double>(mode.size.width) * p / q, Rounding::down),
        roundedInteger(static_cast<double>(mode.size.height) * p / q, Rounding::down),
    };
    start = mode.scale == DesktopScale::hiDPI ? atLeastOne(start) : evenSides(start);
    return DesktopSizing{mode, VirtualDisplayMode{start, mode.scale, mode.refreshRate},
                         pixelCeiling};
}

} // namespace CanvasSizing
} // namespace ov
