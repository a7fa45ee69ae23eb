#include "platform/power/X11ScreenSleeper.h"
#include "platform/display/XlibConnectionLoss.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace ov {

struct X11ScreenSleeper::Connection {
    ::Display* x = nullptr;
    ~Connection() {
        if (x != nullptr) {
            XCloseDisplay(x);
        }
    }
};

X11ScreenSleeper::X11ScreenSleeper(std::optional<std::string> display) : display_(std::move(display)) {}
X11ScreenSleeper::~X11ScreenSleeper() = default;

bool X11ScreenSleeper::connect() {
    if (connection_) {
        return true;
    }
    ::Display* x = XlibConnectionLoss::openSurvivingLoss(display_);
    if (x == nullptr) {
        return false;
    }
    connection_ = std::make_unique<Connection>();
    connection_->x = x;
    return true;
}

X11ScreenSleeper::Outcome X11ScreenSleeper::sleepNow() {
    const std::lock_guard lock(mutex_);
    if (!connect()) {
        return Outcome::noDisplay;
    }
    auto* x = connection_->x;
    int eventBase = 0;
    int errorBase = 0;
    if (!DPMSQueryExtension(x, &eventBase, &errorBase) || !DPMSCapable(x)) {
        return Outcome::noPowerManagement;
    }
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(x, &level, &enabled)) {
        return Outcome::refused;
    }
    if (!enabled) {
        DPMSEnable(x);
        XSync(x, False);
        if (!DPMSInfo(x, &level, &enabled) || !enabled) {
            return Outcome::refused;
        }
    }
    DPMSForceLevel(x, DPMSModeOff);
    XSync(x, False);
    return Outcome::slept;
}

} // namespace ov
