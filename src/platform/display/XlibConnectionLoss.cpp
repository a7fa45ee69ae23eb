#include "platform/display/XlibConnectionLoss.h"

#include <X11/Xlib.h>

namespace ov {
namespace {

int returnFromIOError(::Display*) { return 0; }

/// Called by Xlib after the I/O error handler, in place of its `exit(1)`: returning leaves the
/// connection marked broken, and Xlib answers every later call on it without touching the socket.
void keepRunning(::Display*, void*) {}

} // namespace

void XlibConnectionLoss::install() { XSetIOErrorHandler(returnFromIOError); }

::Display* XlibConnectionLoss::openSurvivingLoss(const std::optional<std::string>& display) {
    ::Display* connection = XOpenDisplay(display ? display->c_str() : nullptr);
    if (connection != nullptr) {
        XSetIOErrorExitHandler(connection, keepRunning, nullptr);
    }
    return connection;
}

} // namespace ov
