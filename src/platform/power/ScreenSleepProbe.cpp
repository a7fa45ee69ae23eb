/*
 * Asks the X server over one private connection for its DPMS state and forces sleeping screens on.
 * An object exists only once `open` has found a display with DPMS, so the later methods use the
 * connection without a null check, each under the mutex.
 */
#include "platform/power/ScreenSleepProbe.h"
#include "platform/display/XlibConnectionLoss.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace ov {

struct ScreenSleepProbe::Display {
    ::Display* x = nullptr;
};

std::unique_ptr<ScreenSleepProbe> ScreenSleepProbe::open() {
    ::Display* x = XlibConnectionLoss::openSurvivingLoss();
    if (x == nullptr) {
        return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!DPMSQueryExtension(x, &eventBase, &errorBase) || !DPMSCapable(x)) {
        XCloseDisplay(x);
        return nullptr;
    }
    return std::unique_ptr<ScreenSleepProbe>(new ScreenSleepProbe(new Display{x}));
}

ScreenSleepProbe::~ScreenSleepProbe() {
    XCloseDisplay(display_->x);
    delete display_;
}

std::optional<bool> ScreenSleepProbe::screensAsleep() {
    const std::lock_guard lock(mutex_);
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(display_->x, &level, &enabled)) {
        return std::nullopt;
    }
    // The level counts only while power management is enabled: disabled gives false whatever the
    // level, enabled with DPMSModeOff gives true.
    return enabled && level != DPMSModeOn;
}

void ScreenSleepProbe::lightScreens() {
    const std::lock_guard lock(mutex_);
    XResetScreenSaver(display_->x);
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (DPMSInfo(display_->x, &level, &enabled) && enabled && level != DPMSModeOn) {
        DPMSForceLevel(display_->x, DPMSModeOn);
    }
    // Nothing waits for a reply after the forced level, so it could stay in Xlib's buffer until
    // the next call without this.
    XFlush(display_->x);
}

} // namespace ov
