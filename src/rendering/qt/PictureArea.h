#pragma once

#include "rendering/geometry/ViewRect.h"

#include <QRectF>

#include <optional>

class QObject;
class QWidget;

namespace ov::rendering {

/// Where a video view's picture lies inside its widget, published on the widget as a dynamic
/// property, so that what is laid over the widget (the stage's overlays) keeps to the picture and
/// not to the letterbox beside it. Publishing sends the widget a `QDynamicPropertyChangeEvent`
/// naming `propertyName`, which an event filter of the overlay's owner can watch. Main thread only.
namespace PictureArea {

inline constexpr const char* propertyName = "ovPictureArea";

/// Publishes `area` (in the widget's own coordinates) on `widget`; none while no picture shows.
void publish(QWidget& widget, const std::optional<ViewRect>& area);

/// The area last published on `widget`; none when none was, or while no picture shows.
std::optional<QRectF> of(const QObject& widget);

} // namespace PictureArea

} // namespace ov::rendering
