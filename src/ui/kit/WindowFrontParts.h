#pragma once

// What the files of `WindowFront` share and nobody else uses: the helpers that focus and
// activation, stacking and the window hints all call. Main thread only.

#include <xcb/xcb.h>

class QWidget;

namespace ov::ui::windowfront {

/// Marks a window the person closed that comes back with the program's hidden windows.
inline constexpr const char* returnsWithProgramProperty = "ovReturnsWithProgram";

/// A window a person works in: an ordinary window or a dialog, not a menu, tooltip or splash.
bool isOrdinary(const QWidget& window);

/// The program's top-level window whose frame (or itself, without a window manager) is `top`, a
/// child of the root; none when it is another program's.
QWidget* widgetOf(xcb_window_t top);

/// Whether `window` has the keyboard, as Qt or the X server tells it.
bool hasKeyboard(const QWidget& window);

/// `window`, which the window manager did not give the keyboard, lies beneath the window that has
/// it: put back there when the manager (or anyone) raised it over that window.
void keepBeneathTheKeyboard(QWidget& window);

} // namespace ov::ui::windowfront
