/*
 * Sends key events to a named X display through the XTest extension, each call on a connection it
 * opens and closes itself. A chord is pressed and released within one call, while stepped keys
 * stay down on the server until a later call lets them go.
 */
#include "XTestKeyboard.h"

// Xlib's macros (None, Bool, Status) clash with C++ names: it is kept to this file alone.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <thread>

namespace ov::e2e {

bool pressChordWithXTest(const std::string& display, std::initializer_list<unsigned long> keysyms) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    std::vector<KeyCode> codes;
    for (const auto keysym : keysyms) {
        codes.push_back(XKeysymToKeycode(connection, keysym));
        XTestFakeKeyEvent(connection, codes.back(), True, CurrentTime);
        // Waits until the server has handled the event, so a modifier is already down when the
        // next key arrives.
        XSync(connection, False);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        XTestFakeKeyEvent(connection, *code, False, CurrentTime);
        XSync(connection, False);
    }
    XCloseDisplay(connection);
    return true;
}

bool stepKeysWithXTest(const std::string& display, std::initializer_list<unsigned long> keysyms, bool down) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    for (const auto keysym : keysyms) {
        XTestFakeKeyEvent(connection, XKeysymToKeycode(connection, keysym), down ? True : False, CurrentTime);
        XSync(connection, False);
        // The pause follows the last key too, so the caller's next step also comes 100 ms later.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(connection);
    return true;
}

bool pressKeyWithXTest(const std::string& display, unsigned long keysym) {
    return pressChordWithXTest(display, {keysym});
}

} // namespace ov::e2e
