#pragma once

#include "core/concurrency/Broadcast.h"
#include "ports/camera/CameraSource.h"
#include "ports/system/PermissionPorts.h"

#include <mutex>

namespace ov::testing {

/// Camera states the test publishes; capture itself is the pipeline's and does nothing here.
class FakeCameraStateSource final : public CameraSource {
public:
    AsyncQueue<CameraSourceState> stateUpdates() override { return states_.makeStream(); }
    void prepare(asio::any_io_executor, std::shared_ptr<CameraSourceOutput>) override {}
    void start(const CameraCaptureRequest&) override {}
    void stop() override {}

    void publish(CameraSourceState state) { states_.publish(std::move(state)); }

private:
    Broadcast<CameraSourceState> states_{BroadcastReplay::latest(), StreamBuffering::unbounded()};
};

/// The camera permission as the test sets it. A request while it is not determined waits for the
/// test's `answer`, which also becomes the permission; a determined one answers at once.
class FakeCameraPermissionService final : public CameraPermissionService {
public:
    explicit FakeCameraPermissionService(CameraPermission initial = CameraPermission::notDetermined);

    CameraPermission camera() override;
    asio::awaitable<CameraPermission> requestCamera() override;

    void set(CameraPermission permission);
    void answer(CameraPermission permission);
    int requests() const;

private:
    mutable std::mutex mutex_;
    CameraPermission permission_;
    int requests_ = 0;
    AsyncQueue<CameraPermission> answers_;
};

} // namespace ov::testing
