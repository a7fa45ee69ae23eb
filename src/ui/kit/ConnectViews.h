#pragma once

#include <QColor>

#include <optional>
#include <string>

class QProgressBar;
class QWidget;

namespace ov::ui {

/// A determinate bar from 0 to 1 at a fixed width. A fraction outside 0 to 1 is clamped, one that
/// is not a number shows as 0. Assistive technology reads the label and the value in whole percent
/// ("43" for 0.425).
namespace ConnectProgressBar {
QProgressBar* make(double fraction, int width, const std::string& accessibilityLabel);
/// The value a fraction is shown at.
double shownValue(double fraction) noexcept;
} // namespace ConnectProgressBar

/// A status text in the secondary label colour, with a tinted symbol before it on the same
/// baseline when a symbol name is given (the bare label otherwise).
namespace ConnectStatusLabel {
QWidget* make(const std::string& text, const std::optional<std::string>& symbol, const QColor& tint);
} // namespace ConnectStatusLabel

/// The program's glyph: a laptop before a display, slightly overlapping, on one baseline.
namespace ConnectAppGlyph {
QWidget* make(double pointSize, const QColor& colour);
} // namespace ConnectAppGlyph

} // namespace ov::ui
