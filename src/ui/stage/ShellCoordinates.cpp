/*
 * Turns rectangles and points from Qt's global coordinates into the stage's, whose y grows
 * upwards, and turns rectangles back. Incoming rectangles go through the screen reader's own
 * conversion, while points and the way back use primaryTop, so both must keep the same reference
 * line.
 */
#include "ui/stage/ShellCoordinates.h"

#include "rendering/qt/ScreenDescriptionReader.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace ov::ui::ShellCoordinates {

namespace {

// The reference the video surfaces read screens with: y upwards from the primary screen's bottom.
double primaryTop() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Top plus height is the true lower edge; QRect::bottom() would be one pixel less.
    return primary ? static_cast<double>(primary->geometry().top() + primary->geometry().height()) : 0.0;
}

} // namespace

presentation::ShellRect fromQt(const QRectF& global) {
    const auto turned = rendering::ScreenDescriptionReader::globalFrame(
        rendering::ViewRect{global.x(), global.y(), global.width(), global.height()});
    return {turned.x, turned.y, turned.width, turned.height};
}

QRect toQt(const presentation::ShellRect& rect) {
    // The upper edge is y plus height: on a primary screen 1080 high, y 100 and height 200 give
    // 1080 - 300 = 780.
    const double qtY = primaryTop() - (rect.y + rect.height);
    return QRect(static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(qtY)),
                 static_cast<int>(std::lround(rect.width)), static_cast<int>(std::lround(rect.height)));
}

presentation::ShellPoint pointFromQt(const QPointF& global) { return {global.x(), primaryTop() - global.y()}; }

presentation::ShellRect frame(const QScreen& screen) { return fromQt(QRectF(screen.geometry())); }

presentation::ShellRect visibleFrame(const QScreen& screen) { return fromQt(QRectF(screen.availableGeometry())); }

} // namespace ov::ui::ShellCoordinates
