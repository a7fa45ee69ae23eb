/*
 * Limits how often a display is asked for camera permission or a fresh picture, by remembering the
 * last request that was let through.
 */
#include "computer/core/devices/CameraPacing.h"

namespace ov {

bool CameraPermissionRequestRule::shouldRequest(Moment moment,
                                                const std::optional<DisplayCameraAvailability>& availability,
                                                bool isSwitchedOn) noexcept {
    if (!availability || !isSwitchedOn || availability->kind != DisplayCameraAvailability::Kind::notDetermined) {
        return false;
    }
    if (moment == Moment::whileOn && askedOnThisConnection_) {
        return false;
    }
    askedOnThisConnection_ = true;
    return true;
}

bool CameraPictureRequestLimit::take(MonotonicInstant at) noexcept {
    // An instant earlier than the last granted one is refused too, so no negative difference is
    // ever judged.
    if (last_ && (at < *last_ || at - *last_ < interval)) {
        return false;
    }
    last_ = at;
    return true;
}

} // namespace ov
