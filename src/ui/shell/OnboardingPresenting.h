#pragma once

#include <functional>

class QScreen;

namespace ov::ui {

/// The onboarding window as its host reaches it. Main thread only.
class OnboardingPresenting {
public:
    virtual ~OnboardingPresenting() = default;
    /// Brings the window forward, on `screen` when given.
    virtual void show(QScreen* screen) = 0;
    virtual void close() = 0;

    /// Run when the user closes the window (not when `close()` is called); the host sets it.
    std::function<void()> onClose;
};

} // namespace ov::ui
