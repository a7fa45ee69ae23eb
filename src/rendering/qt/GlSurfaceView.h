#pragma once

#include "rendering/surface/VideoSurfaceView.h"

#include <QPointer>

#include <cstdint>

#include <memory>

class QWidget;

namespace ov::rendering {

class GlSurfaceWidget;

/// The on-screen surface view: a Qt OpenGL widget that uploads each NV12 picture as two textures
/// (luma, interleaved chroma) and converts it in a shader with the matrix its colour tags ask for,
/// or uploads a BGRA picture as it is; overlays and the cursor are drawn above the picture. The
/// stage window hosts `widget()`; the view owns the widget unless the window deleted it first.
/// Refreshes come from a timer at the screen's rate. Main thread only.
class GlSurfaceView final : public VideoSurfaceView {
public:
    explicit GlSurfaceView(SurfaceLayers& layers);
    ~GlSurfaceView() override;

    QWidget* widget() const;

    ViewRect bounds() const override;
    double backingScale() const override;
    bool hasWindow() const override;
    std::optional<StageVector> toStage(ViewPoint point) const override;
    void layersChanged() override;
    /// Publishes the picture's rectangle on the widget (see `PictureArea`).
    void pictureRectDidLayout() override;
    RefreshSourceMaker refreshSourceMaker() override;
    std::optional<std::string> screenID() const override;
    bool isWindowHidden() const override;
    bool isMouseOver() const override;
    void setPointerShape(bool arrow) override;
    void hidePointerUntilMouseMoves() override;
    double uptimeSeconds() const override;

    /// Buffer swaps of the widget so far: every paint that reached the window's surface.
    std::uint64_t swapCount() const noexcept { return swaps_; }

private:
    std::uint64_t swaps_ = 0;
    QPointer<GlSurfaceWidget> widget_;
};

} // namespace ov::rendering
