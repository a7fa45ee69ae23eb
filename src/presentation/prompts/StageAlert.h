#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ov::presentation {

/// An alert as the prompts describe it: the first button answers 1000, the next 1001 and so on;
/// a withdrawn or cancelled alert answers 0, which never counts as yes. Return presses the first
/// button, unless the alert names a safe button.
struct StageAlert {
    static constexpr int firstButton = 1000;
    static constexpr int cancelled = 0;

    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    /// The button that Escape presses, if any.
    std::optional<std::size_t> escapeButton;
    /// Set on a question that gives a computer something or destroys something: its refusal.
    /// Return presses it, and the question takes no key or click for its first moments on screen.
    std::optional<std::size_t> safeButton;

    friend bool operator==(const StageAlert&, const StageAlert&) = default;
};

/// Shows one alert at a time on the stage's screen, outside any window. Main thread only.
class StageAlertHost {
public:
    virtual ~StageAlertHost() = default;
    /// Replaces any alert up; `answer` gets the pressed button's response, or `cancelled` when the
    /// alert is cancelled. It is not called when the alert is dismissed.
    virtual void show(const StageAlert& alert, std::function<void(int response)> answer) = 0;
    /// Takes the alert down; no answer is given.
    virtual void dismiss() = 0;
    /// Takes the alert down answering `cancelled`.
    virtual void cancel() = 0;
    virtual bool isShowing() const = 0;
};

} // namespace ov::presentation
