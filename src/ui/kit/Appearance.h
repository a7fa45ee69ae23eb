#pragma once

#include <QColor>
#include <QFont>

class QPalette;
class QWidget;

namespace ov::ui {

/// The look the windows share. This toolkit has no blur material, no appearance names and no
/// accent-colour interface: the "dark appearance" is read from the palette's window colour, and
/// the semantic colours (label, secondary label, separator, accent, link) are taken from the
/// palette, so a desktop theme colours the windows as it colours every other program.
namespace Appearance {

/// True when the palette's window colour is dark (its lightness below the middle).
bool isDark(const QPalette& palette);

/// The system font at an explicit size in points of the window's own coordinates (one point is
/// one device-independent pixel, as the form metrics are) and weight.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);
/// The fixed-pitch system font at an explicit size.
QFont monospacedFont(double size);

/// Black or white at `alpha` against the palette's appearance: white on a dark window.
QColor overlay(const QPalette& palette, double darkAlpha, double lightAlpha);

QColor label(const QPalette& palette);
QColor secondaryLabel(const QPalette& palette);
QColor quaternaryLabel(const QPalette& palette);
QColor disabledText(const QPalette& palette);
QColor separator(const QPalette& palette);
QColor link(const QPalette& palette);
QColor accent(const QPalette& palette);
QColor controlBackground(const QPalette& palette);
QColor green();
QColor orange();

/// Gives `widget` and what it holds the dark appearance: light text and dark controls, whatever
/// the desktop's theme, for views that stand on the stage's black (its message screens).
void applyDark(QWidget& widget);

/// Sets the widget's text colour in its palette (every colour group).
void setTextColour(QWidget& widget, const QColor& colour);

} // namespace Appearance

} // namespace ov::ui
