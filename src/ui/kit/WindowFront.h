#pragma once

class QWidget;

namespace ov::ui {

/// Brings a top-level window to the person: out of the minimised state it was hidden in with the
/// rest of the program, shown, raised, and the window manager asked to give it the keyboard. Main
/// thread only.
void bringForward(QWidget& window);

/// Gives the keyboard back to the window a dialog stood over once the dialog has closed. Without a
/// window manager nothing else does: X would leave the focus nowhere, and the window's shortcuts
/// would wait for a click. None, or a window no longer shown: nothing.
void returnKeyboardTo(QWidget* window);

} // namespace ov::ui
