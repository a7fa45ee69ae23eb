#pragma once

#include "application/devices/CameraPipeline.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>

namespace ov {

class ClockService;
class DisplayCameraPipeline;
class FrameEncoder;
class LogSink;
class PipelineTimerFactory;

/// The camera hub's pipeline made real: this machine's camera source captured by the display's one
/// camera pipeline, each frame encoded once by the camera encoder (whose answers come back later, on
/// the pipeline's queue) and offered to every listening computer.
///
/// Promises: the pipeline's reports reach the hub's output in the order they were made; the clock,
/// log and timers the pipeline reads live as long as it does; a source and an encoder are made per
/// pipeline, so a pipeline made after a close starts from a fresh device and a fresh encoder.
class LiveCameraPipeline final : public CameraPipeline {
public:
    using MakeSource = std::function<std::shared_ptr<CameraSource>()>;
    using MakeEncoder = std::function<std::shared_ptr<FrameEncoder>()>;

    /// The hub's maker of pipelines on `executor`.
    static Maker maker(asio::any_io_executor executor, MakeSource makeSource, MakeEncoder makeEncoder,
                       std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                       std::shared_ptr<PipelineTimerFactory> timers = nullptr);

    void add(std::shared_ptr<CameraSender> sender, InstallationID computer, PixelSize capturing) override;
    bool awaitsCapture() const override;
    void capture(PixelSize raster) override;
    void limitRate(std::optional<BitRate> rate) override;
    void pauseCapture() override;
    void restartCapture() override;
    void requestPicture(InstallationID computer) override;
    void close() override;
    DisplayCameraStatistics closeStatisticsWindow() override;

    struct Shared;
    LiveCameraPipeline(std::shared_ptr<const Shared> shared, std::shared_ptr<DisplayCameraPipeline> pipeline);
    ~LiveCameraPipeline() override;

private:
    std::shared_ptr<const Shared> shared_;
    std::shared_ptr<DisplayCameraPipeline> pipeline_;
};

} // namespace ov
