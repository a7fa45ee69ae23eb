#pragma once

#include "presentation/stage/ShellGeometry.h"

#include <QRect>
#include <QRectF>

class QScreen;

namespace ov::ui {

/// The one place where Qt's global coordinates (y downwards) become the stage's own (y upwards,
/// the primary screen's top as the reference, as the video surfaces read screens) and back.
namespace ShellCoordinates {

presentation::ShellRect fromQt(const QRectF& global);
QRect toQt(const presentation::ShellRect& rect);
presentation::ShellPoint pointFromQt(const QPointF& global);
/// The whole screen and the part of it that windows may use.
presentation::ShellRect frame(const QScreen& screen);
presentation::ShellRect visibleFrame(const QScreen& screen);

} // namespace ShellCoordinates

} // namespace ov::ui
