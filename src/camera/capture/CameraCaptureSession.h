#pragma once

#include "camera/capture/CameraCaptureCommand.h"
#include "camera/capture/CameraSuspensionWatch.h"
#include "camera/capture/V4L2CameraStream.h"
#include "camera/device/CameraDeviceRule.h"
#include "camera/device/CameraDirectory.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogSink.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ov::camera {

/// Picks the device format (and rate range) for a requested raster among a camera's formats.
using CameraFormatChooser =
    std::function<std::optional<CameraDeviceFormatChoice>(PixelSize, const std::vector<CameraDeviceFormat>&)>;

/// Drives this machine's camera for the camera source: follows the cameras that come and go,
/// chooses one by `CameraDeviceRule`, publishes whether a usable camera exists and its largest
/// format, starts a requested capture with a matching device format at a fixed rate, and turns
/// every way a capture can end by itself (a device error, a stall of a second or more, the camera
/// unplugged) into one failure report.
///
/// Not thread-safe: every operation runs on the source's command loop, one at a time. The stream
/// thread, the privacy switch's watch, the udev monitor and the stall timer only send commands.
class CameraCaptureSession : public std::enable_shared_from_this<CameraCaptureSession> {
public:
    /// An interruption this long fails the running capture.
    static constexpr TimeSpan interruptionGrace = TimeSpan::seconds(std::int64_t{1});

    struct Environment {
        std::shared_ptr<VideoDevices> devices;
        std::shared_ptr<CameraDirectory> directory;
        std::shared_ptr<ClockService> clock;
    };
    using Send = std::function<void(CameraCaptureCommand)>;

    CameraCaptureSession(asio::any_io_executor executor, Broadcast<CameraSourceState> states, CameraFormatChooser chooseFormat,
                         std::shared_ptr<LogSink> log, Send send, Environment environment);
    ~CameraCaptureSession();
    CameraCaptureSession(const CameraCaptureSession&) = delete;
    CameraCaptureSession& operator=(const CameraCaptureSession&) = delete;

    void handle(const CameraCaptureCommand& command);

    // The operations the commands are carried out by (public for the tests of their rules).
    void follow();
    /// `reason`: why the running camera is taken for gone, for the failure's log line.
    void refreshCamera(std::string_view reason = {});
    void publishState();
    void prepare(std::shared_ptr<CameraFrameReceiver> receiver);
    void start(const CameraCaptureRequest& request);
    void stop();
    void close();
    /// Logs the failure with `reason`, the failed call and the system's text, when there is one.
    void fail(const CameraSourceFailure& failure, std::string_view reason = {});
    void interrupted();

    /// "captureFailed(code: -11814)", "noCamera", "notAuthorized".
    static std::string describe(const CameraSourceFailure& failure);

private:
    struct Found {
        CameraNodeFacts node;
        V4L2DeviceDescription description;
        CameraDeviceFacts facts;
    };
    class HandOff;
    /// Why a start failed: the capture error code (0: it did not) and what the log says of it.
    struct Refusal {
        std::int64_t code = 0;
        std::string reason;
    };

    std::vector<Found> readCameras();
    /// "Scripted Camera at /dev/video0 offers YUYV 640x360 at 15.00": what unusable cameras offer.
    static std::string offeredBy(const std::vector<Found>& found);
    /// Why a stalled capture failed: the camera, and what its stream made of the buffers it got.
    std::string stallReason() const;
    Refusal attachAndApply(const CameraCaptureRequest& request);
    void detachInput();
    /// Watches the chosen camera's privacy switch from now on, in place of the one before.
    void followSuspension();
    /// Follows the chosen camera's switch afresh when its watch saw the camera go away.
    void followSuspensionAgain();

    asio::any_io_executor executor_;
    Broadcast<CameraSourceState> states_;
    CameraFormatChooser chooseFormat_;
    std::shared_ptr<LogSink> log_;
    Send send_;
    Environment environment_;
    bool following_ = false;
    bool saidNoCamera_ = false;
    /// Nodes the last reading found that this account may not open, each with the system's reason
    /// (EACCES, EPERM); each is named in the log once, until it opens or goes.
    std::map<std::string, int> refusedNodes_;
    std::optional<Found> camera_;
    /// The chosen camera's privacy switch, followed whether or not a capture runs.
    std::unique_ptr<CameraSuspensionWatch> suspension_;
    /// The stream borrows it while it captures (declared before the stream, it goes after it); each
    /// picture posted to the receiver's queue keeps it until the picture has been handed over.
    std::shared_ptr<HandOff> handOff_;
    std::unique_ptr<V4L2CameraStream> input_;
    std::string inputNode_;
    bool prepared_ = false;
    /// Shared with the hand-off, which posts each picture to it from the capture thread.
    std::shared_ptr<CameraFrameReceiver> receiver_;
    std::optional<CameraCaptureRequest> running_;
    std::uint64_t interruption_ = 0;
    bool isInterrupted_ = false;
    Task<void> interruptionTimer_;
};

} // namespace ov::camera
