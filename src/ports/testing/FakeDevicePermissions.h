#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "ports/system/PermissionPorts.h"

#include <mutex>

namespace ov::testing {

/// The microphone permission as the test sets it. A request while it is not determined waits for
/// the test's `answer`, which also becomes the permission; a determined one answers at once.
class FakeMicrophonePermissionService final : public MicrophonePermissionService {
public:
    explicit FakeMicrophonePermissionService(MicrophonePermission initial = MicrophonePermission::notDetermined);

    MicrophonePermission microphone() override;
    asio::awaitable<MicrophonePermission> requestMicrophone() override;

    void set(MicrophonePermission permission);
    /// Answers the request under way (or the next one).
    void answer(MicrophonePermission permission);
    int requests() const;

private:
    mutable std::mutex mutex_;
    MicrophonePermission permission_;
    int requests_ = 0;
    AsyncQueue<MicrophonePermission> answers_;
};

} // namespace ov::testing
