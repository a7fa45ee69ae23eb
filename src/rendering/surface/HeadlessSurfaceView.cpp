/*
 * Gives the in-memory view its frame and window state, and draws its layers into an image the view
 * keeps, so the next draw overwrites what the returned reference shows.
 */
#include "rendering/surface/HeadlessSurfaceView.h"

namespace ov::rendering {

void HeadlessSurfaceView::setFrame(ViewRect frameOnStage, double scale) {
    const bool moved = !inWindow_;
    frame_ = frameOnStage;
    scale_ = scale;
    inWindow_ = !frameOnStage.isEmpty();
    // Only a view that had no window and now gains an area reports the move.
    if (moved && inWindow_) {
        didMoveToWindow();
    } else {
        frameSizeDidChange();
    }
}

const BgraImage& HeadlessSurfaceView::render() {
    renderer_.render(layers(), bounds(), scale_, image_);
    if (reportsPaints_) {
        pictureWasPainted(layers().picture.pictureRevision());
    }
    return image_;
}

} // namespace ov::rendering
