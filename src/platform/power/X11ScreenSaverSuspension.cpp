/*
 * Counts suspensions and keeps one X connection while the count is above zero. The first `suspend`
 * opens it, checks the extension and tells the server; the last `resume` tells the server again
 * and closes it. Count and connection change together under the mutex, so `resume` can rely on the
 * connection whenever the count was above zero.
 */
#include "platform/power/X11ScreenSaverSuspension.h"
#include "platform/display/XlibConnectionLoss.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace ov {

struct X11ScreenSaverSuspension::Connection {
    ::Display* x = nullptr;
    ~Connection() {
        if (x != nullptr) {
            XCloseDisplay(x);
        }
    }
};

X11ScreenSaverSuspension::X11ScreenSaverSuspension(std::optional<std::string> display) : display_(std::move(display)) {}

X11ScreenSaverSuspension::~X11ScreenSaverSuspension() = default;

std::optional<std::string> X11ScreenSaverSuspension::suspend() {
    const std::lock_guard lock(mutex_);
    if (held_ > 0) {
        ++held_;
        return std::nullopt;
    }
    // Local until the server was told: an early return closes the display and leaves the count at
    // 0, so the next call tries afresh.
    auto connection = std::make_unique<Connection>();
    connection->x = XlibConnectionLoss::openSurvivingLoss(display_);
    if (connection->x == nullptr) {
        return std::string("there is no X display");
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XScreenSaverQueryExtension(connection->x, &eventBase, &errorBase) ||
        XScreenSaverQueryVersion(connection->x, &major, &minor) == 0 || major < 1 || (major == 1 && minor < 1)) {
        return std::string("the X server's screen saver extension cannot suspend it");
    }
    XScreenSaverSuspend(connection->x, True);
    XSync(connection->x, False);
    connection_ = std::move(connection);
    held_ = 1;
    return std::nullopt;
}

void X11ScreenSaverSuspension::resume() {
    const std::lock_guard lock(mutex_);
    // At 0 the test stops before the decrement, which would wrap the unsigned count; from 2 it
    // leaves 1 and returns, from 1 it goes on to release.
    if (held_ == 0 || --held_ > 0) {
        return;
    }
    XScreenSaverSuspend(connection_->x, False);
    XSync(connection_->x, False);
    connection_.reset();
}

std::size_t X11ScreenSaverSuspension::heldCount() const {
    const std::lock_guard lock(mutex_);
    return held_;
}

} // namespace ov
