#pragma once

#include <string>

namespace ov::presentation {

/// Where the onboarding window stands among its steps, for the progress dots. The current step is
/// always a real step: it is clamped to the steps there are, and both are 0 when there are none.
struct StepProgress {
    int current = 0;
    int count = 0;
    std::string accessibilityLabel;

    StepProgress() = default;
    StepProgress(int current, int count, std::string accessibilityLabel);

    friend bool operator==(const StepProgress&, const StepProgress&) = default;
};

} // namespace ov::presentation
