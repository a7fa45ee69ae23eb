#pragma once

#include "core/concurrency/Broadcast.h"
#include "ports/camera/CameraSource.h"

#include <asio/post.hpp>

#include <memory>

namespace ov::app {

/// This machine's camera where the program has no way to capture one: there is never a camera.
/// The camera hub then tells every computer that asks that no camera is available, and never
/// builds a capture pipeline; a start asked for anyway fails with "no camera".
class AbsentCameraSource final : public CameraSource {
public:
    AbsentCameraSource() = default;
    AbsentCameraSource(const AbsentCameraSource&) = delete;
    AbsentCameraSource& operator=(const AbsentCameraSource&) = delete;
    /// Ends every state stream, so a watcher still waiting on one ends too.
    ~AbsentCameraSource() override { state_.finish(); }

    AsyncQueue<CameraSourceState> stateUpdates() override { return state_.makeStream(); }
    void prepare(asio::any_io_executor deliveringOn, std::shared_ptr<CameraSourceOutput> output) override {
        executor_ = std::move(deliveringOn);
        output_ = std::move(output);
    }
    void start(const CameraCaptureRequest&) override {
        if (!output_ || !executor_) {
            return;
        }
        asio::post(executor_, [this, output = output_] {
            output->cameraSourceDidReport(
                *this, CameraSourceEvent{CameraSourceEvent::Failed{CameraSourceFailure::of(CameraSourceFailure::Case::noCamera)}});
        });
    }
    void stop() override {}

private:
    Broadcast<CameraSourceState> state_ =
        Broadcast<CameraSourceState>::withLatest(CameraSourceState::noCamera(), StreamBuffering::bufferingNewest(1));
    asio::any_io_executor executor_;
    std::shared_ptr<CameraSourceOutput> output_;
};

} // namespace ov::app
