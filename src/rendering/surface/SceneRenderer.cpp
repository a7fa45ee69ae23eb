/*
 * Paints a surface's layers into one BGRA image on the CPU, from the bottom layer up, so each step
 * draws over what the earlier ones left. Video pictures are first converted to BGRA in a scratch
 * image, while the cursor is BGRA already; both then go through one nearest-pixel blitter that
 * places, clips and optionally blends. The scratch images are members that keep their memory
 * between calls, so one renderer must not run two renders at once.
 */
#include "rendering/surface/SceneRenderer.h"

#include "rendering/picture/PictureGeometry.h"
#include "rendering/surface/ColourConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ov::rendering {

void SceneRenderer::render(const SurfaceLayers& layers, const ViewRect& bounds, double scale, BgraImage& into) {
    // Sizes round to the nearest pixel: 100.5 points at scale 1.5 make 150.75, so 151 pixels. A
    // negative size becomes 0.
    const PixelSize size{std::max<std::int64_t>(0, std::llround(bounds.width * scale)),
                         std::max<std::int64_t>(0, std::llround(bounds.height * scale))};
    if (into.size != size) {
        into = BgraImage(size);
    }
    // The target is reused from call to call, so without this clear the bars beside an aspect-fit
    // picture would keep old pixels, and blending would start from them.
    for (std::size_t i = 0; i < into.pixels.size(); i += 4) {
        into.pixels[i] = 0;
        into.pixels[i + 1] = 0;
        into.pixels[i + 2] = 0;
        into.pixels[i + 3] = 255;
    }
    const auto drawLayer = [&](const PictureLayer& layer) {
        if (layer.hidden || !layer.picture()) {
            return;
        }
        if (const auto fit = PictureGeometry::aspectFitRect(layer.picture()->size(), layer.frame)) {
            drawPicture(*layer.picture(), *fit, scale, into);
        }
    };
    drawLayer(layers.picture);
    if (layers.overlay) {
        const ViewRect& container = layers.overlay->frame;
        for (const auto& [index, region] : layers.overlay->regions) {
            if (!region.lease || !region.lease->pixelBuffer()) {
                continue;
            }
            convertToBgra(*region.lease->pixelBuffer(), overlayScratch_);
            // Region frames count from the container's corner, so they are shifted into view
            // coordinates; the container is also the clip, which cuts off a region reaching past
            // the picture.
            const ViewRect frame{container.x + region.frame.x, container.y + region.frame.y, region.frame.width,
                                 region.frame.height};
            drawImage(overlayScratch_, frame, container, scale, into, true);
        }
    }
    if (layers.wholePicture) {
        drawLayer(*layers.wholePicture);
    }
    if (!layers.cursor.hidden && layers.cursor.image) {
        drawImage(*layers.cursor.image, layers.cursor.frame, std::nullopt, scale, into, true);
    }
}

void SceneRenderer::drawPicture(const PixelBuffer& picture, const ViewRect& fit, double scale, BgraImage& into) {
    convertToBgra(picture, converted_);
    drawImage(converted_, fit, std::nullopt, scale, into, false);
}

void SceneRenderer::drawImage(const BgraImage& image, const ViewRect& frame, std::optional<ViewRect> clip, double scale,
                              BgraImage& into, bool blends) {
    if (image.size.isEmpty() || frame.isEmpty()) {
        return;
    }
    ViewRect area = frame.standardized();
    double left = area.minX() * scale;
    double top = area.minY() * scale;
    double right = area.maxX() * scale;
    double bottom = area.maxY() * scale;
    // The unclipped edges are kept for sampling. An image 100 wide drawn over 0 to 200 and clipped
    // at 100 must still show its left half: x = 50 reads column 25. Measured against the clipped
    // width it would read column 50 and squeeze the whole image in.
    const double fullLeft = left;
    const double fullTop = top;
    const double fullWidth = right - left;
    const double fullHeight = bottom - top;
    if (clip) {
        left = std::max(left, clip->minX() * scale);
        top = std::max(top, clip->minY() * scale);
        right = std::min(right, clip->maxX() * scale);
        bottom = std::min(bottom, clip->maxY() * scale);
    }
    // Limits the area to the target. When nothing is left, the end is not above the start and the
    // loops do not run.
    const auto x0 = std::max<std::int64_t>(0, std::llround(left));
    const auto y0 = std::max<std::int64_t>(0, std::llround(top));
    const auto x1 = std::min<std::int64_t>(into.size.width, std::llround(right));
    const auto y1 = std::min<std::int64_t>(into.size.height, std::llround(bottom));
    const bool oneToOne = std::abs(fullWidth - static_cast<double>(image.size.width)) < 1e-9 &&
                          std::abs(fullHeight - static_cast<double>(image.size.height)) < 1e-9;
    for (std::int64_t y = y0; y < y1; ++y) {
        // Samples at the pixel's centre. The clamp matters at a fractional edge: 4 image rows over
        // a height of 7.5 round to 8 target rows, and row 7 gives 7.5 × 4 / 7.5 = 4, one past the
        // last row.
        const auto sy = std::clamp<std::int64_t>(
            static_cast<std::int64_t>((static_cast<double>(y) + 0.5 - fullTop) * static_cast<double>(image.size.height) / fullHeight),
            0, image.size.height - 1);
        std::uint8_t* out = into.pixel(x0, y);
        if (oneToOne && !blends) {
            // A frame starting at -10 has x0 = 0, so the copy starts at source column 10 and is
            // shortened to the columns that remain.
            const auto sx0 = std::clamp<std::int64_t>(x0 - std::llround(fullLeft), 0, image.size.width - 1);
            const auto count = std::min<std::int64_t>(x1 - x0, image.size.width - sx0);
            if (count > 0) {
                std::memcpy(out, image.pixel(sx0, sy), static_cast<std::size_t>(count) * 4);
            }
            continue;
        }
        for (std::int64_t x = x0; x < x1; ++x, out += 4) {
            const auto sx = std::clamp<std::int64_t>(
                static_cast<std::int64_t>((static_cast<double>(x) + 0.5 - fullLeft) * static_cast<double>(image.size.width) / fullWidth),
                0, image.size.width - 1);
            const std::uint8_t* in = image.pixel(sx, sy);
            if (!blends) {
                std::memcpy(out, in, 4);
                continue;
            }
            // Premultiplied source-over, with 127 added to round the division. Colour 64 at alpha
            // 128 over 200 gives 64 + (200 × 127 + 127) / 255 = 164. The minimum stops a colour
            // greater than its alpha from wrapping past 255.
            const unsigned inverse = 255U - in[3];
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(std::min(255U, in[c] + (out[c] * inverse + 127U) / 255U));
            }
            out[3] = 255;
        }
    }
}

} // namespace ov::rendering
