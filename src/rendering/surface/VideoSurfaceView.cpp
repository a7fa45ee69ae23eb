/*
 * Keeps the picture rectangle and the layer frames in step with the picture size, the bounds and
 * the window, and converts picture positions to stage coordinates. Changes of size, bounds or
 * window all end in `layoutLayers`, which stores the new rectangle before it tells the platform
 * hook and the controller. The geometry getters read that stored rectangle, so they give nothing
 * until a layout has run with a picture size set.
 */
#include "rendering/surface/VideoSurfaceView.h"

#include "rendering/picture/PictureGeometry.h"

namespace ov::rendering {

void VideoSurfaceView::setPictureSize(std::optional<PixelSize> size) {
    if (size == pictureSize_) {
        return;
    }
    // True only on the step from no picture to a picture; a later change, say 1920 to 1280 wide,
    // leaves the pointer alone.
    const bool first = !pictureSize_ && size;
    pictureSize_ = size;
    if (first && hasWindow() && isMouseOver()) {
        hidePointerUntilMouseMoves();
    }
    layoutLayers();
}

void VideoSurfaceView::layoutLayers() {
    const ViewRect b = bounds();
    layers_.picture.frame = b;
    if (layers_.wholePicture) {
        layers_.wholePicture->frame = b;
    }
    pictureRect_ = pictureSize_ ? PictureGeometry::aspectFitRect(*pictureSize_, b) : std::nullopt;
    layers_.markChanged();
    pictureRectDidLayout();
    if (pictureRectDidChange) {
        pictureRectDidChange(pictureRect_);
    }
}

void VideoSurfaceView::frameSizeDidChange() {
    layoutLayers();
    // During a live resize only the layout follows; the controller is not told of each
    // intermediate size.
    if (!inLiveResize() && environmentDidChange) {
        environmentDidChange();
    }
}

void VideoSurfaceView::didMoveToWindow() {
    layoutLayers();
    if (environmentDidChange) {
        environmentDidChange();
    }
    // A picture size set before the view had a window could not hide the pointer then, so it is
    // done here.
    if (pictureSize_ && hasWindow() && isMouseOver()) {
        hidePointerUntilMouseMoves();
    }
}

void VideoSurfaceView::setPointerIfOver(bool throttled) {
    const double now = uptimeSeconds();
    if (throttled && now - lastPointerSet_ < 0.1) {
        return;
    }
    if (!hasWindow() || !isMouseOver()) {
        return;
    }
    // Stored only when the shape is really set, so a throttled call made while the mouse is
    // elsewhere does not use up the 0.1 s.
    lastPointerSet_ = now;
    setPointerShape(showsLocalPointer);
}

std::optional<StageRect> VideoSurfaceView::stageRect(const ViewRect& rect) const {
    const auto topLeft = toStage({rect.minX(), rect.minY()});
    if (!topLeft) {
        return std::nullopt;
    }
    return StageRect{topLeft->x, topLeft->y, rect.standardized().width, rect.standardized().height};
}

std::optional<KeyboardMouseTileGeometry> VideoSurfaceView::globalGeometry() const {
    if (!hasWindow() || !pictureRect_) {
        return std::nullopt;
    }
    const auto frame = stageRect(bounds());
    const auto picture = stageRect(*pictureRect_);
    if (!frame || !picture) {
        return std::nullopt;
    }
    return KeyboardMouseTileGeometry{*frame, *picture};
}

std::optional<StageVector> VideoSurfaceView::globalPoint(NormalizedPoint point) const {
    if (!hasWindow() || !pictureRect_) {
        return std::nullopt;
    }
    const ViewRect& r = *pictureRect_;
    // No clamping: with a rectangle at x 100 and 800 wide, 0.5 gives 500 and 1.5 gives 1300.
    return toStage({r.minX() + r.width * point.x, r.minY() + r.height * point.y});
}

void VideoSurfaceView::stopObserving() {
    environmentDidChange = nullptr;
    fullScreenTransitionDidChange = nullptr;
    pictureRectDidChange = nullptr;
}

} // namespace ov::rendering
