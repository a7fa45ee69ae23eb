#pragma once

#include <QColor>

class QPalette;

namespace ov::ui {

/// The few named colours the display's views draw with. Those that follow the desktop's theme are
/// taken from the widget's palette; the signal colours (green, orange, yellow, red) are fixed so a
/// state reads the same under every theme.
namespace ConnectColours {

QColor label(const QPalette& palette);
/// The label colour dimmed, for captions and the link picture's neutral line.
QColor secondaryLabel(const QPalette& palette);
QColor separator(const QPalette& palette);
QColor controlBackground(const QPalette& palette);
QColor controlAccent(const QPalette& palette);

inline QColor green() { return {52, 199, 89}; }
inline QColor orange() { return {255, 149, 0}; }
inline QColor yellow() { return {255, 204, 0}; }
inline QColor red() { return {255, 59, 48}; }

/// `colour` with its alpha multiplied by `factor`.
QColor withAlphaScaled(QColor colour, double factor);

} // namespace ConnectColours

} // namespace ov::ui
