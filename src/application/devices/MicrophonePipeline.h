#pragma once

#include "core/sound/DisplaySoundStatistics.h"
#include "ports/sound/MicrophonePorts.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

/// What the shared microphone capture and encode pipeline reports to its hub.
struct MicrophonePipelineEvent {
    enum class Kind { captureStarted, captureFailed, encoderFailed, sendRefused };
    Kind kind = Kind::captureStarted;
    std::optional<MicrophoneSourceFailure> captureFailure;  ///< with `captureFailed`
    std::string encoderFailure;                             ///< with `encoderFailed`: its textual form
};

/// The microphone hub's view of the one capture and encode pipeline all listening computers share.
/// Commands return at once; the pipeline carries them out on its own queue.
class MicrophonePipeline {
public:
    using Output = std::function<void(MicrophonePipelineEvent)>;
    /// Makes a pipeline that reports every event to `output`, from any thread.
    using Maker = std::function<std::unique_ptr<MicrophonePipeline>(Output output)>;

    virtual ~MicrophonePipeline() = default;
    /// Adds a computer's connection as a listener (marked away or not) and starts capture when needed.
    virtual void add(std::shared_ptr<MicrophoneSender> sender, bool away) = 0;
    virtual void setAway(const std::shared_ptr<MicrophoneSender>& sender, bool away) = 0;
    /// Capture is wanted for listeners but not running.
    virtual bool awaitsCapture() const = 0;
    virtual void restartCapture() = 0;
    /// Stops capture and closes every listener's connection.
    virtual void close() = 0;
    virtual DisplayMicrophoneStatistics closeStatisticsWindow() = 0;
};

} // namespace ov
