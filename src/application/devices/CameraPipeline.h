#pragma once

#include "core/camera/CameraProfile.h"
#include "core/display/PixelSize.h"
#include "core/identity/Identifier.h"
#include "core/time/BitRate.h"
#include "ports/camera/CameraSender.h"
#include "ports/camera/CameraSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

/// What the shared camera capture pipeline reports to its hub.
struct CameraPipelineEvent {
    enum class Kind { captureStarted, captureFailed, encoderFailed, listenerClosed, sendRefused };
    Kind kind = Kind::captureStarted;
    std::optional<CameraSourceFailure> captureFailure;  ///< with `captureFailed`
    bool encoderHasNoHardware = false;                   ///< with `encoderFailed`
    std::string failure;          ///< textual form of an encoder failure or of a listener's close cause
    std::optional<InstallationID> computer;  ///< with `listenerClosed`
    const CameraSender* connection = nullptr;  ///< with `listenerClosed`: which connection closed
};

/// The camera hub's view of the one capture and encode pipeline all listening computers share.
/// Commands return at once; the pipeline carries them out on its own queue.
class CameraPipeline {
public:
    using Output = std::function<void(CameraPipelineEvent)>;
    /// Makes a pipeline that reports every event to `output`, from any thread. The hub that asked is
    /// its one owner.
    using Maker = std::function<std::unique_ptr<CameraPipeline>(Output output)>;

    virtual ~CameraPipeline() = default;
    virtual void add(std::shared_ptr<CameraSender> sender, InstallationID computer, PixelSize capturing) = 0;
    /// Capture is wanted for listeners but not running.
    virtual bool awaitsCapture() const = 0;
    virtual void capture(PixelSize raster) = 0;
    virtual void limitRate(std::optional<BitRate> rate) = 0;
    virtual void pauseCapture() = 0;
    virtual void restartCapture() = 0;
    virtual void requestPicture(InstallationID computer) = 0;
    /// Stops capture and encoder and closes every listener's connection.
    virtual void close() = 0;
    virtual DisplayCameraStatistics closeStatisticsWindow() = 0;
};

} // namespace ov
