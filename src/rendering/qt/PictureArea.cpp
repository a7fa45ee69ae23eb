/*
 * Carries the picture's rectangle from the view to what is laid over it, through a dynamic
 * property that publish writes and of reads back.
 */
#include "rendering/qt/PictureArea.h"

#include <QVariant>
#include <QWidget>

namespace ov::rendering::PictureArea {

void publish(QWidget& widget, const std::optional<ViewRect>& area) {
    if (!area || area->isEmpty()) {
        // An invalid value removes the property: readers see no picture.
        widget.setProperty(propertyName, QVariant());
        return;
    }
    const ViewRect r = area->standardized();
    widget.setProperty(propertyName, QRectF(r.x, r.y, r.width, r.height));
}

std::optional<QRectF> of(const QObject& widget) {
    const QVariant value = widget.property(propertyName);
    // A missing property reads as an invalid QVariant, which fails this test.
    if (!value.canConvert<QRectF>()) {
        return std::nullopt;
    }
    const QRectF area = value.toRectF();
    if (area.isEmpty()) {
        return std::nullopt;
    }
    return area;
}

} // namespace ov::rendering::PictureArea
