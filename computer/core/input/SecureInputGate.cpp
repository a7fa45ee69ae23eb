#include "computer/core/input/SecureInputGate.h"

namespace ov {

InputScreen inputScreen(SessionContext context, bool isOnConsole, bool isScreenLocked) noexcept {
    if (context == SessionContext::loginWindow) {
        return InputScreen::secure;
    }
    if (!isOnConsole) {
        return InputScreen::elsewhere;
    }
    return isScreenLocked ? InputScreen::secure : InputScreen::desktop;
}

bool SecureInputGate::admits(const InstallationID& display) const {
    switch (screen_) {
    case InputScreen::desktop:
        return true;
    case InputScreen::secure:
        return isSecurePictureLive_ && cleared_.contains(display);
    case InputScreen::elsewhere:
        break;
    }
    return false;
}

ScreenEdge SecureInputGate::move(InputScreen to) noexcept {
    if (to == screen_) {
        return ScreenEdge::none;
    }
    const bool lock = screen_ == InputScreen::secure || to == InputScreen::secure;
    screen_ = to;
    isSecurePictureLive_ = false;
    return lock ? ScreenEdge::lock : ScreenEdge::switched;
}

bool SecureInputGate::securePictureChanged(bool isLive) noexcept {
    const bool stopped = isSecurePictureLive_ && !isLive;
    isSecurePictureLive_ = isLive;
    return stopped;
}

bool SecureInputGate::clear(const InstallationID& display, bool forSecureScreens) {
    if (forSecureScreens) {
        cleared_.insert(display);
        return false;
    }
    return cleared_.erase(display) > 0;
}

} // namespace ov
