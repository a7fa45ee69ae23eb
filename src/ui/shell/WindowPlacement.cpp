/*
 * Computes window frames in coordinates whose y grows upwards, so a window hangs from its maxY.
 * The two frame functions only calculate; bring converts the Qt geometry, asks the second one and
 * converts back.
 */
#include "ui/shell/WindowPlacement.h"

#include "ui/stage/ShellCoordinates.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ov::ui::WindowPlacement {

using presentation::ShellRect;

ShellRect frame(double content, double chrome, const ShellRect& current, const ShellRect& area) {
    // A negative or missing height would turn the window inside out; treat it as no content.
    const double fitted = std::isfinite(content) ? std::clamp(content, 0.0, tallestContent) : 0.0;
    const double height = std::min(area.height, std::ceil(fitted) + chrome);
    // With content 300.2, chrome 28 and a current top of 800 in an area from 0 to 1000, the height
    // is 329, the top stays 800 and y becomes 471.
    double top = std::max(current.maxY(), area.minY() + height);
    top = std::min(area.maxY(), top);
    return {current.x, top - height, current.width, height};
}

ShellRect frame(const ShellRect& window, const ShellRect& screen, const ShellRect& visible) {
    if (window.intersects(screen)) {
        return window;
    }
    return {visible.x + visible.width / 2 - window.width / 2, visible.y + visible.height / 2 - window.height / 2,
            window.width, window.height};
}

void bring(QWidget& window, QScreen* screen) {
    if (!screen) {
        return;
    }
    const ShellRect current = ShellCoordinates::fromQt(QRectF(window.geometry()));
    const ShellRect placed = frame(current, ShellCoordinates::frame(*screen), ShellCoordinates::visibleFrame(*screen));
    // An unchanged frame skips setGeometry, so a window already on the screen is left alone.
    if (placed != current) {
        window.setGeometry(ShellCoordinates::toQt(placed));
    }
}

} // namespace ov::ui::WindowPlacement
