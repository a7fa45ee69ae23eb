/*
 * Passes a widget's resize, show, enter and paint events on to its view, and draws the layers that
 * lie above the picture. After `detach` the calls to the view fall away, while paints are still
 * counted and readout changes still taken. The layer painting is a free function that works from
 * the layers, the readout and a scratch image lent by the caller.
 */
#include "rendering/qt/SurfaceWidget.h"

#include "ports/tiles/BlockTileSurface.h"
#include "rendering/picture/PictureGeometry.h"
#include "rendering/qt/GlSurfaceView.h"
#include "rendering/surface/ColourConversion.h"
#include "rendering/surface/SurfaceLayers.h"

#include <QDynamicPropertyChangeEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QScreen>
#include <QWindow>

namespace ov::rendering {

void SurfaceWidget::surfaceResized() {
    if (view_ != nullptr) {
        view_->frameSizeDidChange();
    }
}

void SurfaceWidget::surfaceShown(QWidget& widget) {
    if (view_ == nullptr) {
        return;
    }
    // A native window handle may not exist yet, so the connection waits for a show that finds one.
    // Once connected, `screenWatch_` keeps later shows from adding a second connection. With
    // `widget` as its context, Qt drops the connection when the widget is destroyed.
    if (widget.window()->windowHandle() != nullptr && !screenWatch_) {
        screenWatch_ = QObject::connect(widget.window()->windowHandle(), &QWindow::screenChanged, &widget, [this] {
            // The view is looked up when the signal comes, since it may have been detached since
            // the connection was made.
            if (view_ != nullptr && view_->environmentDidChange) {
                view_->environmentDidChange();
            }
        });
    }
    view_->didMoveToWindow();
}

void SurfaceWidget::pointerEntered(QWidget& widget) {
    if (view_ != nullptr) {
        // Read at each entry, so a change of `showsLocalPointer` takes effect here only when the
        // pointer next enters.
        widget.setCursor(view_->showsLocalPointer ? Qt::ArrowCursor : Qt::BlankCursor);
    }
}

void SurfaceWidget::propertyChanged(QWidget& widget, const QEvent& event) {
    // The type test must come first: the cast is valid only for a dynamic property change.
    if (event.type() != QEvent::DynamicPropertyChange ||
        static_cast<const QDynamicPropertyChangeEvent&>(event).propertyName() != ReadoutPicture::propertyName) {
        return;
    }
    readout_ = ReadoutPicture::of(widget);
    widget.update();
}

void SurfaceWidget::paintReachedWindow(std::uint64_t pictureRevision) {
    ++swaps_;
    if (view_ != nullptr) {
        view_->pictureWasPainted(pictureRevision);
    }
}

QImage qimageOf(const BgraImage& image) {
    // The QImage borrows the bytes, so `image` must outlive it with its buffer unmoved.
    return QImage(image.pixels.data(), static_cast<int>(image.size.width), static_cast<int>(image.size.height),
                  static_cast<qsizetype>(image.stride()), QImage::Format_ARGB32_Premultiplied);
}

QRectF qrectOf(const ViewRect& r) { return QRectF(r.x, r.y, r.width, r.height); }

// One scratch image serves every converted picture, so each is drawn before the next conversion
// overwrites it.
void paintLayersAbovePicture(QPainter& painter, const SurfaceLayers& layers, const std::optional<ReadoutPicture>& readout,
                             BgraImage& scratch) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    bool converted = false;
    if (layers.overlay) {
        const ViewRect& container = layers.overlay->frame;
        painter.save();
        // Cuts off regions that reach beyond the container; the restore after the loop lifts the
        // clip for the layers that follow.
        painter.setClipRect(qrectOf(container));
        for (const auto& [index, region] : layers.overlay->regions) {
            // Block drawings are drawn by the OpenGL surface before this painter runs.
            if (!region.lease || !region.lease->pixelBuffer() ||
                dynamic_cast<const BlockTileDrawing*>(region.lease->pixelBuffer().get()) != nullptr) {
                continue;
            }
            convertToBgra(*region.lease->pixelBuffer(), scratch);
            converted = true;
            // Region frames are relative to the container: with the container at (100, 50), a
            // region at (20, 10) is drawn at (120, 60).
            painter.drawImage(qrectOf({container.x + region.frame.x, container.y + region.frame.y, region.frame.width,
                                       region.frame.height}),
                              qimageOf(scratch));
        }
        painter.restore();
    }
    if (layers.wholePicture && !layers.wholePicture->hidden && layers.wholePicture->picture()) {
        const auto& picture = *layers.wholePicture->picture();
        if (const auto fit = PictureGeometry::aspectFitRect(picture.size(), layers.wholePicture->frame)) {
            convertToBgra(picture, scratch);
            converted = true;
            painter.drawImage(qrectOf(*fit), qimageOf(scratch));
        }
    }
    if (!converted && !scratch.pixels.empty()) {
        // The overlays are gone: their pictures' room goes with them.
        scratch = BgraImage{};
    }
    if (readout) {
        // Above the picture and its overlays, beneath the pointer.
        painter.drawImage(readout->at, readout->image);
    }
    if (!layers.cursor.hidden && layers.cursor.image) {
        // The cursor image is BGRA already, so it needs no conversion and leaves the scratch image
        // alone.
        painter.drawImage(qrectOf(layers.cursor.frame), qimageOf(*layers.cursor.image));
    }
}

} // namespace ov::rendering
