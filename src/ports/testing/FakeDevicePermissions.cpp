/*
 * Simulates the microphone permission: a request returns a determined value at once, and otherwise
 * waits on answers_ until the test pushes one. mutex_ guards the permission and the request count,
 * while the waiting goes through the queue.
 */
#include "ports/testing/FakeDevicePermissions.h"

namespace ov::testing {

FakeMicrophonePermissionService::FakeMicrophonePermissionService(MicrophonePermission initial) : permission_(initial) {}

MicrophonePermission FakeMicrophonePermissionService::microphone() {
    const std::lock_guard lock(mutex_);
    return permission_;
}

asio::awaitable<MicrophonePermission> FakeMicrophonePermissionService::requestMicrophone() {
    {
        const std::lock_guard lock(mutex_);
        // Counted before the check, so requests answered at once are included.
        ++requests_;
        if (permission_ != MicrophonePermission::notDetermined) {
            co_return permission_;
        }
    }
    // Awaited after the lock's scope has ended; otherwise answer could not take the mutex to set
    // the permission. If the queue yields no value, the request reports notDetermined.
    const auto answer = co_await answers_.next();
    co_return answer.value_or(MicrophonePermission::notDetermined);
}

void FakeMicrophonePermissionService::set(MicrophonePermission permission) {
    const std::lock_guard lock(mutex_);
    permission_ = permission;
}

// Sets the permission before waking the request, so code resumed by the answer reads the same
// value from microphone().
void FakeMicrophonePermissionService::answer(MicrophonePermission permission) {
    set(permission);
    answers_.push(permission);
}

int FakeMicrophonePermissionService::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace ov::testing
