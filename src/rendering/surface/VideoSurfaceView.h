#pragma once

#include "core/input/KeyboardMouseRouter.h"
#include "core/input/NormalizedPoint.h"
#include "core/input/StageRect.h"
#include "rendering/geometry/ViewRect.h"
#include "rendering/refresh/RefreshSource.h"
#include "rendering/surface/SurfaceLayers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {
class BlockTileSurface;
}

namespace ov::rendering {

/// The view a stage window hosts for one computer's surface: it draws the surface's layers (the
/// picture aspect-fit, the overlays above it and the cursor on top), keeps the picture rectangle,
/// converts picture points to stage coordinates and tells its controller when its size, backing,
/// window or screen changed. The layout and geometry live here; a platform view (the OpenGL
/// widget, or the headless view that draws into memory) supplies the hooks. Main thread only.
class VideoSurfaceView {
public:
    explicit VideoSurfaceView(SurfaceLayers& layers) : layers_(layers) {}
    virtual ~VideoSurfaceView() = default;
    VideoSurfaceView(const VideoSurfaceView&) = delete;
    VideoSurfaceView& operator=(const VideoSurfaceView&) = delete;

    // Platform hooks.
    /// The view's bounds in points, origin at its top left, y downwards.
    virtual ViewRect bounds() const = 0;
    virtual double backingScale() const = 0;
    virtual bool hasWindow() const = 0;
    virtual bool inLiveResize() const { return false; }
    /// A view point in stage coordinates (origin at the top left of the primary screen).
    virtual std::optional<StageVector> toStage(ViewPoint point) const = 0;
    /// Draw the layers again soon.
    virtual void layersChanged() = 0;
    /// The picture rectangle was laid out anew (none while no picture shows); a platform view tells
    /// what lies over it.
    virtual void pictureRectDidLayout() {}
    virtual RefreshSourceMaker refreshSourceMaker() = 0;
    virtual std::optional<std::string> screenID() const = 0;
    virtual bool isWindowHidden() const { return false; }
    /// The mouse lies over this very view.
    virtual bool isMouseOver() const { return false; }
    virtual void setPointerShape(bool arrow) { (void)arrow; }
    virtual void hidePointerUntilMouseMoves() {}
    /// The platform's seconds since start, for the pointer-image throttle.
    virtual double uptimeSeconds() const { return 0; }
    /// Whether a picture handed to the layers now reaches the screen only at the view's next paint,
    /// which the view then reports through `pictureWasPainted`. False for a view that shows what
    /// it is handed at once, or that does not paint at present (no window, hidden, minimised):
    /// pictures handed to it count as shown when handed over.
    virtual bool reportsPaints() const { return false; }
    /// The view's own drawing of BC7 tiles, made with the view; none: tiles reach it as pixels.
    virtual std::shared_ptr<BlockTileSurface> blockTileSurface() const { return nullptr; }

    /// Platform views call it once a paint that drew the picture layer at `pictureRevision`
    /// reached the window's surface.
    void pictureWasPainted(std::uint64_t pictureRevision) {
        if (pictureDidPaint) {
            pictureDidPaint(pictureRevision);
        }
    }
    std::function<void(std::uint64_t pictureRevision)> pictureDidPaint;

    std::function<void()> environmentDidChange;
    std::function<void(bool started)> fullScreenTransitionDidChange;
    std::function<void(std::optional<ViewRect>)> pictureRectDidChange;

    std::optional<PixelSize> pictureSize() const noexcept { return pictureSize_; }
    void setPictureSize(std::optional<PixelSize> size);
    std::optional<ViewRect> pictureRect() const noexcept { return pictureRect_; }
    bool showsLocalPointer = false;

    void setPointerIfOver(bool throttled);
    std::optional<KeyboardMouseTileGeometry> globalGeometry() const;
    std::optional<StageVector> globalPoint(NormalizedPoint point) const;
    void stopObserving();

    /// Lays the layers out for the current bounds; platform views call it after a resize.
    void layoutLayers();
    /// Platform views call these on their events.
    void frameSizeDidChange();
    void didMoveToWindow();

    SurfaceLayers& layers() noexcept { return layers_; }

private:
    std::optional<StageRect> stageRect(const ViewRect& rect) const;

    SurfaceLayers& layers_;
    std::optional<PixelSize> pictureSize_;
    std::optional<ViewRect> pictureRect_;
    double lastPointerSet_ = -1e300;
};

} // namespace ov::rendering
