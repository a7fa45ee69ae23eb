#pragma once

#include "rendering/qt/SurfaceWidget.h"

#include <QWidget>

#include <cstdint>

namespace ov::rendering {

/// The surface widget for machines whose OpenGL is a software renderer: there every OpenGL paint
/// of a widget costs several full-window passes on the processor, so each new picture is instead
/// converted to BGRA once, at the paint that shows it, and drawn straight into the window's backing
/// store, which Qt then flushes to the window (shared memory under X). The overlays, the readout
/// picture and the cursor are painted above it in the same pass; a picture replaced before a paint
/// is never converted. Each paint is reported to the view with the picture revision it drew, as it
/// is flushed next.
class RasterPictureWidget final : public QWidget, public SurfaceWidget {
public:
    RasterPictureWidget(GlSurfaceView& view, SurfaceLayers& layers);

    std::size_t keptPictureBytes() const noexcept override {
        return converted_.pixels.capacity() + scratch_.pixels.capacity();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    SurfaceLayers& layers_;
    BgraImage converted_;
    std::uint64_t convertedRevision_ = ~std::uint64_t{0};
    BgraImage scratch_;
};

} // namespace ov::rendering
