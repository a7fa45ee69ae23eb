#pragma once

#include "rendering/surface/SceneRenderer.h"
#include "rendering/surface/VideoSurfaceView.h"

namespace ov::rendering {

/// A surface view without a window system: it draws the surface's layers into memory when asked,
/// lies at a settable place on a virtual stage, and offers a refresh source that the owner ticks.
/// The presenter stack above it is the one the window uses.
class HeadlessSurfaceView final : public VideoSurfaceView {
public:
    explicit HeadlessSurfaceView(SurfaceLayers& layers, ViewRect frameOnStage = {0, 0, 0, 0})
        : VideoSurfaceView(layers), frame_(frameOnStage) {}

    ViewRect bounds() const override { return {0, 0, frame_.width, frame_.height}; }
    double backingScale() const override { return scale_; }
    bool hasWindow() const override { return inWindow_; }
    std::optional<StageVector> toStage(ViewPoint point) const override {
        return StageVector{frame_.x + point.x, frame_.y + point.y};
    }
    void layersChanged() override { ++changes_; }
    RefreshSourceMaker refreshSourceMaker() override { return makeSource; }
    std::optional<std::string> screenID() const override { return inWindow_ ? std::optional<std::string>("memory") : std::nullopt; }

    /// Moves and resizes the view on the stage; a window is assumed once it has an area.
    void setFrame(ViewRect frameOnStage, double scale = 1);
    /// Draws the layers as they are now; a view that reports its paints reports this one.
    const BgraImage& render();
    /// Makes the view act like the window's: pictures count as shown only once `render` drew them.
    void setReportsPaints(bool reports) noexcept { reportsPaints_ = reports; }
    bool reportsPaints() const override { return reportsPaints_; }
    std::size_t changeCount() const noexcept { return changes_; }

    RefreshSourceMaker makeSource;

private:
    ViewRect frame_;
    double scale_ = 1;
    bool inWindow_ = false;
    bool reportsPaints_ = false;
    std::size_t changes_ = 0;
    SceneRenderer renderer_;
    BgraImage image_;
};

} // namespace ov::rendering
