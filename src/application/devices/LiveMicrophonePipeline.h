#pragma once

#include "application/devices/MicrophonePipeline.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>

namespace ov {

class ClockService;
class DisplayMicrophonePipeline;
class LogSink;
class PipelineTimerFactory;

/// The microphone hub's pipeline made real: this machine's microphone source captured by the
/// display's one microphone pipeline, encoded as 16-bit linear sound and fanned out to every
/// listening computer.
///
/// Promises: the pipeline's reports reach the hub's output in the order they were made; the clock,
/// log and timers the pipeline reads live as long as it does; a source is made per pipeline, so a
/// pipeline made after a close starts from a fresh device.
class LiveMicrophonePipeline final : public MicrophonePipeline {
public:
    using MakeSource = std::function<std::unique_ptr<MicrophoneSource>()>;

    /// The hub's maker of pipelines on `executor`.
    static Maker maker(asio::any_io_executor executor, MakeSource makeSource, std::shared_ptr<ClockService> clock,
                       std::shared_ptr<LogSink> log, std::shared_ptr<PipelineTimerFactory> timers = nullptr);

    void add(std::shared_ptr<MicrophoneSender> sender, bool away) override;
    void setAway(const std::shared_ptr<MicrophoneSender>& sender, bool away) override;
    bool awaitsCapture() const override;
    void restartCapture() override;
    void close() override;
    DisplayMicrophoneStatistics closeStatisticsWindow() override;

    struct Shared;
    LiveMicrophonePipeline(std::shared_ptr<const Shared> shared, std::shared_ptr<DisplayMicrophonePipeline> pipeline);
    ~LiveMicrophonePipeline() override;

private:
    std::shared_ptr<const Shared> shared_;
    std::shared_ptr<DisplayMicrophonePipeline> pipeline_;
};

} // namespace ov
