#pragma once

#include "ports/frame/FrameRecords.h"
#include "rendering/surface/SurfaceLayers.h"

#include <optional>

namespace ov::rendering {

/// Keeps a surface's tile overlay in its layers: a container framed to the picture with one layer
/// per region, or one whole-picture layer, both above the picture and below the cursor. Region
/// layers are made once per index and reused; an overlay of the same drawable size touches only the
/// regions it lists, a new drawable size re-frames every region. Main thread only.
class OverlayLayerController {
public:
    explicit OverlayLayerController(SurfaceLayers& layers) : layers_(layers) {}

    void apply(const std::optional<OverlayPicture>& picture);
    void layout(const ViewRect& bounds, std::optional<ViewRect> pictureRect);
    void close();

    const std::optional<PixelSize>& drawable() const noexcept { return drawable_; }

private:
    void showRegions(const std::vector<OverlayRegion>& regions, PixelSize drawable);
    void showWhole(const std::shared_ptr<FrameLease>& lease);
    void relayout();
    ViewRect regionFrame(const PixelRect& rect) const;
    void remove();

    SurfaceLayers& layers_;
    std::map<std::int64_t, PixelRect> rects_;
    std::optional<PixelSize> drawable_;
    ViewRect bounds_;
    std::optional<ViewRect> pictureRect_;
};

} // namespace ov::rendering
