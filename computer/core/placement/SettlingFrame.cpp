#include "computer/core/placement/SettlingFrame.h"

namespace ov::computer {

bool SettlingFrame::isSettled(const std::optional<DesktopRect>& frame, MonotonicInstant now) {
    if (!frame) {
        frame_.reset();
        since_.reset();
        return false;
    }
    if (frame_ && *frame_ == *frame && since_) {
        return now - *since_ >= settleTime;
    }
    frame_ = frame;
    since_ = now;
    return false;
}

} // namespace ov::computer
