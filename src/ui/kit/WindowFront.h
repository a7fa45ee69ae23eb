#pragma once

class QWidget;

namespace ov::ui {

/// Brings a top-level window to the person: out of the minimised state it was hidden in with the
/// rest of the program, shown, raised, and the window manager asked to give it the keyboard. Main
/// thread only.
void bringForward(QWidget& window);

} // namespace ov::ui
