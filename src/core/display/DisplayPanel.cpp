/*
 * Tests a panel's sizes, turns format offers to the surface's orientation and picks the largest
 * raster a stream may have. The backing store enters through scaledBackingPixelSize, so both the
 * admission test and streamBound leave it out in native mode. losesSharpnessToScaledMode repeats
 * those two tests itself, because native mode and an unknown backing size need opposite answers
 * there. None of the other methods calls isUsable, so that question stays with the caller.
 */
#include "core/display/DisplayPanel.h"

#include "core/quality/QualityPolicy.h"

#include <algorithm>

namespace ov {

namespace {

constexpr std::int64_t side = DisplayPanel::smallestUsableSide;

/// The area of the largest backing raster that is measured as the uncompressed raster.
constexpr std::int64_t rawMeasuredArea =
    QualityPolicy::rawMeasuredRaster.width * QualityPolicy::rawMeasuredRaster.height;

bool hasUsableSides(PixelSize size) noexcept { return size.width >= side && size.height >= side; }
bool hasUsableSides(PointSize size) noexcept { return size.width >= side && size.height >= side; }

bool fitsEitherWay(PixelSize raster, PixelSize candidate) noexcept {
    return raster.fits(candidate) || raster.fits(candidate.transposed());
}

PixelSize sideWiseMinimum(PixelSize a, PixelSize b) noexcept {
    return {std::min(a.width, b.width), std::min(a.height, b.height)};
}

} // namespace

bool DisplayPanel::isUsable() const noexcept {
    // A missing physical size is accepted, but one that is present and unusable refuses the whole
    // panel. The surface must fit the native raster without turning: 1080×1920 on a native
    // 1920×1080 fails.
    return hasUsableSides(surfacePixelSize) && hasUsableSides(surfaceSize) && hasUsableSides(desktopSize) &&
           notchPixelHeight >= 0 && surfacePixelSize.fits(nativePixelSize) && scale.isValid() &&
           refreshRate.hertz() > 0 && (!physicalSize || physicalSize->isUsable());
}

std::optional<PixelSize> DisplayPanel::scaledBackingPixelSize() const noexcept {
    if (isNativeModeActive || !surfaceBackingPixelSize || !hasUsableSides(*surfaceBackingPixelSize)) {
        return std::nullopt;
    }
    return surfaceBackingPixelSize;
}

std::vector<FormatOffer> DisplayPanel::oriented(const std::vector<FormatOffer>& offers) const {
    if (!isPortrait()) {
        return offers;
    }
    std::vector<FormatOffer> turned = offers;
    for (auto& offer : turned) {
        const auto& maximum = offer.limits.maximumSize;
        // Square and portrait maximums are left alone and keep their hardware promise. A maximum
        // of 3840×2160 becomes 2160×3840 and loses it.
        if (maximum && maximum->width > maximum->height) {
            offer.limits.maximumSize = maximum->transposed();
            offer.decodesMaximumSizeInHardware = false;
        }
    }
    return turned;
}

bool DisplayPanel::admitsAnnouncedRaster(PixelSize raster) const noexcept {
    if (raster.width <= 0 || raster.height <= 0) {
        return false;
    }
    if (fitsEitherWay(raster, nativePixelSize)) {
        return true;
    }
    const auto backing = scaledBackingPixelSize();
    return backing && fitsEitherWay(raster, *backing);
}

PixelSize DisplayPanel::streamBound(std::optional<PixelSize> bound,
                                    const std::function<bool(PixelSize)>& admitsBacking) const {
    if (const auto backing = scaledBackingPixelSize()) {
        // One side cut by the bound is enough to give up the backing size. With a backing of
        // 2880×1800, a surface of 2560×1600 and a bound of 2000×3000, the width is cut and the
        // result is 2000×1600: each side is limited by itself, so the aspect ratio may change.
        if (bound && (bound->width < backing->width || bound->height < backing->height)) {
            return sideWiseMinimum(*bound, surfacePixelSize);
        }
        // An empty function counts as consent; it must be tested first, since calling it would
        // throw.
        if (!admitsBacking || admitsBacking(*backing)) {
            return *backing;
        }
    }
    return bound ? sideWiseMinimum(surfacePixelSize, *bound) : surfacePixelSize;
}

bool DisplayPanel::losesSharpnessToScaledMode(std::optional<PixelSize> streaming) const noexcept {
    if (isNativeModeActive) {
        return false;
    }
    if (!surfaceBackingPixelSize || !hasUsableSides(*surfaceBackingPixelSize)) {
        return true;
    }
    const PixelSize backing = *surfaceBackingPixelSize;
    PixelSize compared = surfacePixelSize;
    if (streaming) {
        compared = *streaming;
    } else {
        std::int64_t area = 0;
        // Without a streamed raster, the backing size stands in for it up to the measured area. A
        // product that overflows counts as too large, and the comparison stays with the surface
        // size.
        if (!__builtin_mul_overflow(backing.width, backing.height, &area) && area <= rawMeasuredArea) {
            compared = backing;
        }
    }
    return compared != backing;
}

} // namespace ov
