/*
 * Builds a step position whose index stays within its count.
 */
#include "presentation/shared/StepProgress.h"

#include <algorithm>

namespace ov::presentation {

StepProgress::StepProgress(int current_, int count_, std::string accessibilityLabel_)
    : accessibilityLabel(std::move(accessibilityLabel_)) {
    // Without this case std::clamp would get reversed bounds, 0 and -1, for a count of zero.
    if (count_ <= 0) {
        current = 0;
        count = 0;
    } else {
        count = count_;
        current = std::clamp(current_, 0, count_ - 1);
    }
}

} // namespace ov::presentation
