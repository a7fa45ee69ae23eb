#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace ov::presentation {

/// The button model of every window: what a button says, whether it can be pressed, whether its
/// work is running, and what a press does. Controls press through `performIfActionable`, never
/// `perform` directly, so a click on a disabled or busy button is dropped. Holds a closure, so it
/// has no equality. Main thread only.
struct TitledAction {
    TitledAction() = default;
    TitledAction(std::string title, bool isEnabled, bool isBusy, std::optional<std::string> accessibilityLabel,
                 std::function<void()> perform)
        : title(std::move(title)), isEnabled(isEnabled), isBusy(isBusy),
          accessibilityLabel(std::move(accessibilityLabel)), perform(std::move(perform)) {}

    std::string title;
    bool isEnabled = true;
    bool isBusy = false;
    std::optional<std::string> accessibilityLabel;
    std::function<void()> perform;

    bool isActionable() const noexcept { return isEnabled && !isBusy; }
    void performIfActionable() const {
        if (isActionable() && perform) {
            perform();
        }
    }
};

} // namespace ov::presentation
