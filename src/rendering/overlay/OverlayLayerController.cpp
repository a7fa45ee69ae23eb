/*
 * Turns an overlay picture into layers: region overlays go into a container with one layer per
 * index, whole ones into a single picture layer. The region rectangles and the drawable size are
 * remembered in pixels, so a later layout can work out the frames again without a new overlay.
 * Applying, laying out and closing end by marking the layers changed.
 */
#include "rendering/overlay/OverlayLayerController.h"

#include "core/common/Overloaded.h"
#include "ports/tiles/BlockTileSurface.h"
#include "rendering/picture/PictureGeometry.h"

namespace ov::rendering {

void OverlayLayerController::apply(const std::optional<OverlayPicture>& picture) {
    if (!picture) {
        remove();
    } else {
        std::visit(Overloaded{[&](const OverlayContent::Regions& r) { showRegions(r.regions, picture->size); },
                              [&](const OverlayContent::Whole& w) { showWhole(w.lease); }},
                   picture->content.value);
    }
    layers_.markChanged();
}

void OverlayLayerController::showWhole(const std::shared_ptr<FrameLease>& lease) {
    if (!layers_.wholePicture) {
        // Made on first use and hidden until it has a drawable buffer. It starts with the last
        // bounds, as no layout call need follow.
        layers_.wholePicture = std::make_unique<PictureLayer>([this] { layers_.markChanged(); });
        layers_.wholePicture->hidden = true;
        layers_.wholePicture->frame = bounds_;
    }
    PictureLayer& whole = *layers_.wholePicture;
    const auto& buffer = lease ? lease->pixelBuffer() : nullptr;
    if (buffer && isDrawable(*buffer)) {
        whole.show(buffer);
        whole.hidden = false;
    } else {
        // A missing lease, a missing buffer or one that can't be drawn also flushes the layer, so
        // the previous picture doesn't linger.
        whole.hidden = true;
        whole.flush(true);
    }
}

ViewRect OverlayLayerController::regionFrame(const PixelRect& rect) const {
    // An empty drawable would make the divisions below divide by zero.
    if (!drawable_ || drawable_->isEmpty() || !layers_.overlay) {
        return {};
    }
    const ViewRect& container = layers_.overlay->frame;
    // Scales drawable pixels to container points. With a drawable 1920 wide in a container 960
    // wide, sx is 0.5 and a region at x 200 lands at 100. The container's own origin isn't added,
    // so the frame is relative to the container.
    const double sx = container.width / static_cast<double>(drawable_->width);
    const double sy = container.height / static_cast<double>(drawable_->height);
    return {static_cast<double>(rect.x) * sx, static_cast<double>(rect.y) * sy, static_cast<double>(rect.width) * sx,
            static_cast<double>(rect.height) * sy};
}

void OverlayLayerController::showRegions(const std::vector<OverlayRegion>& regions, PixelSize drawable) {
    if (!layers_.overlay) {
        layers_.overlay.emplace();
    }
    // Must be compared before the next line overwrites the remembered size.
    const bool sameDrawable = drawable_ && *drawable_ == drawable;
    drawable_ = drawable;
    for (const OverlayRegion& region : regions) {
        auto& layer = layers_.overlay->regions[region.index];
        const auto* buffer = region.contents ? region.contents->pixelBuffer().get() : nullptr;
        // Hides the size parameter of the same name; from here to the end of the loop body it
        // tells whether this buffer can be drawn.
        const bool drawable = buffer != nullptr &&
                              (isDrawable(*buffer) || dynamic_cast<const BlockTileDrawing*>(buffer) != nullptr);
        // An undrawable region loses its lease but keeps its layer and rectangle, so a later
        // overlay can fill it again.
        layer.lease = drawable ? region.contents : nullptr;
        rects_[region.index] = region.rect;
        if (sameDrawable) {
            layer.frame = regionFrame(region.rect);
        }
    }
    // On a new size the container is framed first and then all its regions, including those this
    // overlay doesn't list. A first overlay takes this path too, since no size is remembered yet.
    if (!sameDrawable) {
        relayout();
    }
}

void OverlayLayerController::layout(const ViewRect& bounds, std::optional<ViewRect> pictureRect) {
    bounds_ = bounds;
    pictureRect_ = pictureRect;
    relayout();
    if (layers_.wholePicture) {
        layers_.wholePicture->frame = bounds;
    }
    layers_.markChanged();
}

void OverlayLayerController::relayout() {
    if (!layers_.overlay || !drawable_) {
        return;
    }
    layers_.overlay->frame = pictureRect_ ? *pictureRect_
                                          : PictureGeometry::aspectFitRect(*drawable_, bounds_).value_or(ViewRect{});
    for (auto& [index, layer] : layers_.overlay->regions) {
        // The lookup finds an entry for each layer, because showRegions stores the rectangle
        // whenever it makes or reuses one.
        layer.frame = regionFrame(rects_[index]);
    }
}

void OverlayLayerController::remove() {
    layers_.overlay.reset();
    rects_.clear();
    // Forgetting the size makes the next region overlay count as a new one, which is what gives
    // its fresh container a frame.
    drawable_.reset();
    if (layers_.wholePicture) {
        layers_.wholePicture->flush(true);
        layers_.wholePicture.reset();
    }
}

void OverlayLayerController::close() {
    remove();
    layers_.markChanged();
}

} // namespace ov::rendering
