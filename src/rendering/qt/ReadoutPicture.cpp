/*
 * Keeps the readout picture on the widget as a dynamic property, with a missing property and a
 * null image both read as no readout.
 */
#include "rendering/qt/ReadoutPicture.h"

#include <QVariant>
#include <QWidget>

namespace ov::rendering {

void ReadoutPicture::publish(QWidget& widget, const std::optional<ReadoutPicture>& readout) {
    if (!readout || readout->image.isNull()) {
        // An invalid value removes the property: the widget draws none.
        widget.setProperty(propertyName, QVariant());
        return;
    }
    // Wrapping the struct relies on Q_DECLARE_METATYPE in the header; the copied QImage shares its
    // pixels.
    widget.setProperty(propertyName, QVariant::fromValue(*readout));
}

std::optional<ReadoutPicture> ReadoutPicture::of(const QObject& widget) {
    const QVariant value = widget.property(propertyName);
    if (!value.canConvert<ReadoutPicture>()) {
        return std::nullopt;
    }
    auto readout = value.value<ReadoutPicture>();
    if (readout.image.isNull()) {
        return std::nullopt;
    }
    return readout;
}

} // namespace ov::rendering
