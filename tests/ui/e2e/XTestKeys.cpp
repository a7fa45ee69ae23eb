#include "XTestKeys.h"

// Xlib's macros (None, Bool, Status) clash with C++ names: it is kept to this file alone.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace ov::ui::xtest {

bool pressKey(const std::string& display, unsigned long keysym) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    const auto code = XKeysymToKeycode(connection, keysym);
    XTestFakeKeyEvent(connection, code, True, CurrentTime);
    XSync(connection, False);
    XTestFakeKeyEvent(connection, code, False, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
    return true;
}

} // namespace ov::ui::xtest
