#include "computer/core/placement/DesktopPresence.h"

namespace ov::computer {

void DesktopPresence::read(bool isVisible, std::optional<WallClockDate> lastInput, WallClockDate now) {
    const auto inputAt = lastInput.value_or(now);
    if (!personSeenAt_ || (visibleSince_ && inputAt >= *visibleSince_)) {
        personSeenAt_ = personSeenAt_ && *personSeenAt_ > inputAt ? *personSeenAt_ : inputAt;
    }
    if (!isVisible) {
        visibleSince_.reset();
    } else if (!visibleSince_) {
        visibleSince_ = now;
    }
}

} // namespace ov::computer
