#pragma once

class QWidget;

namespace ov::ui {

/// Brings a top-level window to the person: out of the minimised state it was hidden in with the
/// rest of the program, shown, raised, and the window manager asked to give it the keyboard. Main
/// thread only.
void bringForward(QWidget& window);

/// Brings `window` forward as `bringForward` does, but beneath `inFront`, another of the program's
/// windows that the person is working in: that one is raised over it again and keeps the keyboard.
/// Main thread only.
void bringForwardBeneath(QWidget& window, QWidget& inFront);

/// The program's top-level window that has the keyboard, unless it is minimised, hidden or a popup;
/// none when the program has no such window. Main thread only.
QWidget* windowInUse();

/// Gives the keyboard back to the window a dialog stood over once the dialog has closed. Without a
/// window manager nothing else does: X would leave the focus nowhere, and the window's shortcuts
/// would wait for a click. None, or a window no longer shown: nothing.
void returnKeyboardTo(QWidget* window);

} // namespace ov::ui
