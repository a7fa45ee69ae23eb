#pragma once

#include <QImage>
#include <QMetaType>
#include <QPointF>

#include <optional>

class QObject;
class QWidget;

namespace ov::rendering {

/// A picture that what lies over a video view (the stage's statistics panel) hands to the view to
/// draw above the computer's picture and its overlays but beneath the computer's pointer, so that
/// the pointer is never hidden under it. Published on the view's widget as a dynamic property, the
/// other way round from `PictureArea`: publishing sends the widget a `QDynamicPropertyChangeEvent`
/// naming `propertyName`, on which the surface widgets take the picture (a shared, never copied
/// image) for their paints. The image carries its device pixel ratio; `at` is its top left corner
/// in the widget's own coordinates. Main thread only.
struct ReadoutPicture {
    static constexpr const char* propertyName = "ovReadoutPicture";

    QImage image;
    QPointF at;

    /// Publishes `readout` on `widget`; none (or an empty image) takes the last one away.
    static void publish(QWidget& widget, const std::optional<ReadoutPicture>& readout);
    /// The picture last published on `widget`; none when none was, or it was taken away.
    static std::optional<ReadoutPicture> of(const QObject& widget);
};

} // namespace ov::rendering

Q_DECLARE_METATYPE(ov::rendering::ReadoutPicture)
