#pragma once

#include "rendering/geometry/ViewRect.h"
#include "rendering/qt/ReadoutPicture.h"
#include "rendering/surface/BgraImage.h"

#include <QMetaObject>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <optional>

class QEvent;
class QImage;
class QPainter;
class QWidget;

namespace ov::rendering {

class GlSurfaceView;
class SurfaceLayers;

/// What both on-screen surface widgets (the OpenGL one and the raster one) share: the link to
/// their view, which they tell about size, window, screen and paints, the count of paints that
/// reached the window, and the `ReadoutPicture` published on the widget, taken once when it is
/// published (never looked up by a paint). A widget outlives its view only after `detach`. Main
/// thread only.
class SurfaceWidget {
public:
    explicit SurfaceWidget(GlSurfaceView& view) : view_(&view) {}
    virtual ~SurfaceWidget() = default;
    SurfaceWidget(const SurfaceWidget&) = delete;
    SurfaceWidget& operator=(const SurfaceWidget&) = delete;

    void detach() noexcept { view_ = nullptr; }
    /// Paints that reached the window's surface so far (buffer swaps, or backing-store flushes).
    std::uint64_t swapCount() const noexcept { return swaps_; }
    /// Bytes the widget keeps sized for pictures (converted copies, textures): none once it has
    /// painted without a picture, so a computer that left holds nothing here.
    virtual std::size_t keptPictureBytes() const noexcept = 0;
    /// The readout picture the widget draws beneath the pointer; none while none is published.
    const std::optional<ReadoutPicture>& readout() const noexcept { return readout_; }

protected:
    /// The widget's event handlers call these after their base class's.
    void surfaceResized();
    void surfaceShown(QWidget& widget);
    void pointerEntered(QWidget& widget);
    /// Takes the readout picture published on `widget` when `event` says it changed, and paints
    /// again.
    void propertyChanged(QWidget& widget, const QEvent& event);
    /// A paint that drew the picture layer at `pictureRevision` reached the window.
    void paintReachedWindow(std::uint64_t pictureRevision);

private:
    GlSurfaceView* view_;
    std::uint64_t swaps_ = 0;
    std::optional<ReadoutPicture> readout_;
    QMetaObject::Connection screenWatch_;
};

/// A BGRA image as a QImage over the same bytes (no copy); premultiplied alpha.
QImage qimageOf(const BgraImage& image);
QRectF qrectOf(const ViewRect& rect);

/// Paints what lies above the picture: the overlay (regions in their container, or one whole
/// picture), the readout picture and the cursor, in that order. `scratch` holds converted overlay
/// pictures between calls, and is given back when the paint had none to convert.
void paintLayersAbovePicture(QPainter& painter, const SurfaceLayers& layers, const std::optional<ReadoutPicture>& readout,
                             BgraImage& scratch);

} // namespace ov::rendering
