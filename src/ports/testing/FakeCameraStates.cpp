/*
 * Scripts the camera permission prompt: a request made while the permission is undetermined waits
 * until the test calls `answer`; `set` alone wakes nobody.
 */
#include "ports/testing/FakeCameraStates.h"

namespace ov::testing {

FakeCameraPermissionService::FakeCameraPermissionService(CameraPermission initial) : permission_(initial) {}

CameraPermission FakeCameraPermissionService::camera() {
    const std::lock_guard lock(mutex_);
    return permission_;
}

asio::awaitable<CameraPermission> FakeCameraPermissionService::requestCamera() {
    {
        const std::lock_guard lock(mutex_);
        ++requests_;
        if (permission_ != CameraPermission::notDetermined) {
            co_return permission_;
        }
    }
    // The lock's scope has ended before this wait; held across it, `answer` could not get the
    // mutex to set the permission.
    const auto answer = co_await answers_.next();
    co_return answer.value_or(CameraPermission::notDetermined);
}

void FakeCameraPermissionService::set(CameraPermission permission) {
    const std::lock_guard lock(mutex_);
    permission_ = permission;
}

void FakeCameraPermissionService::answer(CameraPermission permission) {
    set(permission);
    // Pushed after `set`, so a resumed requester already reads the new permission from `camera`.
    answers_.push(permission);
}

int FakeCameraPermissionService::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace ov::testing
