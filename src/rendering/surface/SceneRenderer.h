#pragma once

#include "rendering/surface/BgraImage.h"
#include "rendering/surface/SurfaceLayers.h"

namespace ov::rendering {

/// Draws a surface's layers into memory the way the OpenGL widget draws them on screen: black, the
/// picture aspect-fit in its layer, the overlay regions in their container (or the whole overlay
/// picture aspect-fit), then the cursor, blended with premultiplied alpha. Scaling samples the
/// nearest source pixel.
class SceneRenderer {
public:
    /// `into` takes the size of the bounds times the scale.
    void render(const SurfaceLayers& layers, const ViewRect& bounds, double scale, BgraImage& into);

private:
    void drawPicture(const PixelBuffer& picture, const ViewRect& fit, double scale, BgraImage& into);
    static void drawImage(const BgraImage& image, const ViewRect& frame, std::optional<ViewRect> clip, double scale,
                          BgraImage& into, bool blends);

    BgraImage converted_;
    BgraImage overlayScratch_;
};

} // namespace ov::rendering
