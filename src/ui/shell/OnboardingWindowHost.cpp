/*
 * Wraps one onboarding window made by the injected maker and sorts its close reports into those by
 * the user and those the host caused. Showing goes through `open` when nothing is held, which
 * wires the report; `close` unhooks the window before telling it to close.
 */
#include "ui/shell/OnboardingWindowHost.h"

namespace ov::ui {

std::shared_ptr<OnboardingWindowHost> OnboardingWindowHost::make(MakeWindow makeWindow,
                                                                 std::function<void()> windowClosed,
                                                                 std::function<void()> windowReleased) {
    // The constructor is private, so `std::make_shared` could not call it; shared ownership is
    // needed for `weak_from_this` in `open`.
    return std::shared_ptr<OnboardingWindowHost>(
        new OnboardingWindowHost(std::move(makeWindow), std::move(windowClosed), std::move(windowReleased)));
}

OnboardingWindowHost::OnboardingWindowHost(MakeWindow makeWindow, std::function<void()> windowClosed,
                                           std::function<void()> windowReleased)
    : makeWindow_(std::move(makeWindow)), windowClosed_(std::move(windowClosed)),
      windowReleased_(std::move(windowReleased)) {}

std::shared_ptr<OnboardingPresenting> OnboardingWindowHost::open() {
    auto made = makeWindow_ ? makeWindow_() : nullptr;
    if (!made) {
        return nullptr;
    }
    made->onClose = [host = weak_from_this(), window = std::weak_ptr<OnboardingPresenting>(made)] {
        auto self = host.lock();
        auto closed = window.lock();
        // A window this host has already let go of reports nothing.
        if (!self || !closed || self->window_ != closed) {
            return;
        }
        // Set before the callbacks, so `wasClosedByUser` already answers true inside them, and a
        // `close()` made there can reset it.
        self->closedByUser_ = true;
        if (self->windowClosed_) {
            self->windowClosed_();
        }
        // Runs even when `windowClosed_` has just dropped the window through `close()`; the local
        // `self` keeps the host alive until then.
        if (self->userClosed) {
            self->userClosed();
        }
    };
    window_ = made;
    closedByUser_ = false;
    return made;
}

void OnboardingWindowHost::show(QScreen* screen) {
    auto window = window_ ? window_ : open();
    if (window) {
        closedByUser_ = false;
        window->show(screen);
    }
}

void OnboardingWindowHost::showIfOpen() {
    // The local copy keeps the window alive should `show` lead to `close()`.
    if (auto window = window_) {
        closedByUser_ = false;
        window->show(nullptr);
    }
}

void OnboardingWindowHost::close() {
    auto window = std::move(window_);
    window_ = nullptr;
    closedByUser_ = false;
    if (!window) {
        return;
    }
    // Let go first, so a close report the window sends while closing is not taken for the user's.
    window->close();
    if (windowReleased_) {
        windowReleased_();
    }
}

} // namespace ov::ui
