#pragma once

#include "ui/shell/OnboardingPresenting.h"

#include <functional>
#include <memory>

class QScreen;

namespace ov::ui {

/// Holds at most one onboarding window: makes it on demand, shows it again on request and closes
/// it when told. The user closing the window only reports `windowClosed`; the window stays held (a
/// later `show` brings the same one back) until `close()` drops it, so the onboarding itself decides
/// what a closed window means. Main thread only; the window's close report holds the host and the
/// window weakly.
class OnboardingWindowHost : public std::enable_shared_from_this<OnboardingWindowHost> {
public:
    using MakeWindow = std::function<std::shared_ptr<OnboardingPresenting>()>;

    static std::shared_ptr<OnboardingWindowHost> make(MakeWindow makeWindow, std::function<void()> windowClosed,
                                                      std::function<void()> windowReleased = {});

    bool isOpen() const noexcept { return window_ != nullptr; }
    /// The user closed the held window and it has not been shown since.
    bool wasClosedByUser() const noexcept { return window_ != nullptr && closedByUser_; }
    /// Run after `windowClosed` each time the user closes the held window (the display coordinator
    /// uncovers the stage then).
    std::function<void()> userClosed;
    /// Opens a window when none is held, then shows the held one; nothing when none can be made.
    void show(QScreen* screen);
    /// Shows the held window, if any.
    void showIfOpen();
    /// Drops the held window, tells it to close, then runs `windowReleased`; nothing without one.
    void close();
    OnboardingPresenting* window() const noexcept { return window_.get(); }

private:
    OnboardingWindowHost(MakeWindow makeWindow, std::function<void()> windowClosed,
                         std::function<void()> windowReleased);
    std::shared_ptr<OnboardingPresenting> open();

    MakeWindow makeWindow_;
    std::function<void()> windowClosed_;
    std::function<void()> windowReleased_;
    std::shared_ptr<OnboardingPresenting> window_;
    bool closedByUser_ = false;
};

} // namespace ov::ui
