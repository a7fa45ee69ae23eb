#pragma once

#include "presentation/stage/ShellGeometry.h"

class QScreen;
class QWidget;

namespace ov::ui {

/// Where the program's own windows go, in the stage's coordinates (y upwards). The frame rules are
/// pure so they can be checked without a screen; `bring` applies one to a real window.
namespace WindowPlacement {

/// The tallest content a window is fitted to; taller content scrolls inside it.
inline constexpr double tallestContent = 720.0;

/// The frame of a window fitted to content of height `content` plus `chrome`: it keeps its left
/// edge, its width and, where it fits, its top edge, and stays inside `area` (never taller than it).
presentation::ShellRect frame(double content, double chrome, const presentation::ShellRect& current,
                              const presentation::ShellRect& area);
/// `window` unchanged when it shows on `screen`; otherwise its size centred on `visible`.
presentation::ShellRect frame(const presentation::ShellRect& window, const presentation::ShellRect& screen,
                              const presentation::ShellRect& visible);
/// Moves `window` onto `screen` when it is not on it; nothing without a screen.
void bring(QWidget& window, QScreen* screen);

} // namespace WindowPlacement

} // namespace ov::ui
