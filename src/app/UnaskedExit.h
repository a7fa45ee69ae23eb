#pragma once

#include <functional>

namespace ov::app {

/// A process end that nobody asked for: a library that ends the process with `exit` skips the
/// program's quit. Qt does so on the main thread when its X connection breaks (the X server ended,
/// or the display was taken away), and so would Xlib on any connection whose loss is not taken in
/// hand.
///
/// While an `UnaskedExit` lives, `exit` called on the thread that made it first runs
/// `quitInOrder` (which tells every computer goodbye and logs "quitting", within its own bound),
/// then ends the process at once with status 0, as a quit does, without the rest of `exit`'s work:
/// static objects must not be destroyed under threads that still run. `exit` on any other thread,
/// or once the object is gone (`main` returning after its quit), goes on as usual. The program
/// defines `exit` itself for this (see the source): the hook runs before any exit handler, so that
/// no static object is destroyed before the quit, whenever it was made.
///
/// One at a time per process; made and destroyed on the main thread.
class UnaskedExit {
public:
    explicit UnaskedExit(std::function<void()> quitInOrder);
    ~UnaskedExit();
    UnaskedExit(const UnaskedExit&) = delete;
    UnaskedExit& operator=(const UnaskedExit&) = delete;
};

} // namespace ov::app
