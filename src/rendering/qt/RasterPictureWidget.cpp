#include "rendering/qt/RasterPictureWidget.h"

#include "rendering/picture/PictureGeometry.h"
#include "rendering/surface/ColourConversion.h"
#include "rendering/surface/SurfaceLayers.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

namespace ov::rendering {

RasterPictureWidget::RasterPictureWidget(GlSurfaceView& view, SurfaceLayers& layers)
    : SurfaceWidget(view), layers_(layers) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Picture"));
}

void RasterPictureWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const PictureLayer& layer = layers_.picture;
    const auto& picture = layer.picture();
    const auto fit = picture && !layer.hidden ? PictureGeometry::aspectFitRect(picture->size(), layer.frame) : std::nullopt;
    if (!fit) {
        painter.fillRect(rect(), Qt::black);
        if (!picture) {
            // The picture was taken away (its computer left or sleeps): its converted copy, the
            // size of a whole picture, goes too; a picture that comes back is converted afresh.
            converted_ = BgraImage{};
            convertedRevision_ = ~std::uint64_t{0};
        }
    } else {
        if (layer.pictureRevision() != convertedRevision_) {
            convertToBgra(*picture, converted_);
            convertedRevision_ = layer.pictureRevision();
        }
        const QRectF target = qrectOf(*fit);
        // Only the letterbox is cleared: the picture covers the rest, once.
        for (const QRect& band : QRegion(rect()).subtracted(QRegion(target.toAlignedRect()))) {
            painter.fillRect(band, Qt::black);
        }
        // Opaque like the OpenGL path, which ignores a picture's alpha.
        const QImage image(converted_.pixels.data(), static_cast<int>(converted_.size.width),
                           static_cast<int>(converted_.size.height), static_cast<qsizetype>(converted_.stride()),
                           QImage::Format_RGB32);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, image);
    }
    paintLayersAbovePicture(painter, layers_, readout(), scratch_);
    painter.end();
    paintReachedWindow(layer.pictureRevision());
}

bool RasterPictureWidget::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    propertyChanged(*this, *event);
    return handled;
}

void RasterPictureWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    surfaceResized();
}

void RasterPictureWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    surfaceShown(*this);
}

void RasterPictureWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    pointerEntered(*this);
}

} // namespace ov::rendering
