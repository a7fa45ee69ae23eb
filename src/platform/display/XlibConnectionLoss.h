#pragma once

// What happens when the X server goes away under one of the program's own Xlib connections.
//
// Xlib's default, on any connection that breaks, is to end the whole process with `exit(1)` from
// whichever thread noticed: a helper thread reading the clipboard's changes would then end the
// program before any computer is told goodbye. The program instead lets its own connections break
// quietly: each one opened through `openSurvivingLoss` becomes dead (every later call on it returns
// at once, its descriptor hangs up) and its owner ends its work as it does on any error. The main
// window's connection belongs to Qt, which ends the process when it breaks; that end is turned into
// an orderly quit elsewhere (see the application's unasked-exit hook).

#include <optional>
#include <string>

struct _XDisplay; // Xlib's Display

namespace ov {

class XlibConnectionLoss {
public:
    /// Makes the process-wide I/O error handler one that returns: the connection that broke decides
    /// what follows (its own exit handler). Call on the main thread after the window system's
    /// connection is made (Qt installs its own handler when it connects), before other threads use
    /// Xlib. Idempotent.
    static void install();

    /// `XOpenDisplay(display)` (or the default display) whose loss does not end the process; null
    /// when the display cannot be reached.
    static _XDisplay* openSurvivingLoss(const std::optional<std::string>& display = std::nullopt);
};

} // namespace ov
