/*
 * Decides from call to call whether to go on waiting, timing the quiet second from the last change
 * in the window count.
 */
#include "computer/core/workspaces/StartedAppWait.h"

namespace ov::computer {

bool StartedAppWait::isDone(std::int64_t windows, std::int64_t emptySpots, MonotonicInstant now) noexcept {
    // Any change restarts the quiet time, even a drop; zero windows clear it, so the limit from
    // `start_` applies again.
    if (windows != windowCount_) {
        windowCount_ = windows;
        countSince_ = windows > 0 ? std::optional<MonotonicInstant>(now) : std::nullopt;
    }
    if (emptySpots == 0) {
        return true;
    }
    if (!countSince_) {
        return now - start_ >= giveUp;
    }
    return now - *countSince_ >= quiet;
}

} // namespace ov::computer
