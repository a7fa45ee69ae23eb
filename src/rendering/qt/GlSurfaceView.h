#pragma once

#include "rendering/qt/BlockPathReports.h"
#include "rendering/qt/SurfacePainter.h"
#include "rendering/surface/VideoSurfaceView.h"

#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <memory>

class QWidget;

namespace ov::rendering {

class SurfaceWidget;

/// The on-screen surface view: a widget that paints the picture aspect-fit, overlays, the readout
/// picture published on it (`ReadoutPicture`) and the cursor above it, each new picture once, at
/// the paint that shows it. With OpenGL in hardware it is a Qt OpenGL widget that converts NV12 in
/// a shader (`GlPictureWidget`); with a software renderer a raster widget that converts on the
/// processor straight into the window's backing store (`RasterPictureWidget`),
/// `surfacePainterForThisMachine` deciding. The view reports its paints, so a picture counts as
/// shown once a paint that drew it reached the window. The stage window hosts `widget()`; the view
/// owns the widget unless the window deleted it first. Refreshes come from a timer at the screen's
/// rate. Main thread only.
class GlSurfaceView final : public VideoSurfaceView {
public:
    /// `blockPath` makes the OpenGL widget's block path (and says where it fails).
    explicit GlSurfaceView(SurfaceLayers& layers, SurfacePainter painter = surfacePainterForThisMachine(),
                           BlockPathOptions blockPath = {});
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
    /// While the widget is on screen in a window that is not minimised.
    bool reportsPaints() const override;
    std::shared_ptr<BlockTileSurface> blockTileSurface() const override;

    SurfacePainter painter() const noexcept { return painter_; }
    /// Paints of the widget that reached the window's surface so far (buffer swaps, or
    /// backing-store flushes).
    std::uint64_t swapCount() const;
    /// Bytes the widget keeps sized for pictures (see `SurfaceWidget::keptPictureBytes`).
    std::size_t keptPictureBytes() const;

private:
    SurfaceWidget* surfaceWidget() const;

    SurfacePainter painter_;
    QPointer<QWidget> widget_;
};

} // namespace ov::rendering
