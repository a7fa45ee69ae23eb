#pragma once

#include "camera/capture/CameraCaptureSession.h"
#include "core/concurrency/Broadcast.h"
#include "ports/camera/CameraSource.h"

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <memory>

namespace ov::camera {

/// This machine's camera behind the camera port. It owns no capture logic: every port call, device
/// notification and timer becomes a `CameraCaptureCommand` posted to one strand (the capture's
/// serial queue), where the capture session carries the commands out one at a time, in the order
/// they were sent. Frames and events reach the port user on the queue it gave to `prepare`.
///
/// Promises: port calls return at once and are safe from any thread; the first `stateUpdates()`
/// (or the first `prepare`) starts following the cameras, and every stream first replays the
/// latest state; when the source goes, the capture is closed and every state stream ends.
class CaptureDeviceCameraSource final : public CameraSource,
                                        public std::enable_shared_from_this<CaptureDeviceCameraSource> {
public:
    using Environment = CameraCaptureSession::Environment;

    /// The live source: V4L2 device nodes, udev's camera list, the uptime clock.
    static std::shared_ptr<CaptureDeviceCameraSource> make(asio::any_io_executor executor, std::shared_ptr<LogSink> log,
                                                           std::shared_ptr<ClockService> clock);
    /// With the standard format choice when `chooseFormat` is empty.
    static std::shared_ptr<CaptureDeviceCameraSource> make(asio::any_io_executor executor, std::shared_ptr<LogSink> log,
                                                           Environment environment,
                                                           CameraFormatChooser chooseFormat = {});
    ~CaptureDeviceCameraSource() override;
    CaptureDeviceCameraSource(const CaptureDeviceCameraSource&) = delete;
    CaptureDeviceCameraSource& operator=(const CaptureDeviceCameraSource&) = delete;

    AsyncQueue<CameraSourceState> stateUpdates() override;
    void prepare(asio::any_io_executor deliveringOn, std::shared_ptr<CameraSourceOutput> output) override;
    void start(const CameraCaptureRequest& request) override;
    void stop() override;

    struct Private {};
    CaptureDeviceCameraSource(Private, asio::any_io_executor executor, std::shared_ptr<LogSink> log,
                              Environment environment, CameraFormatChooser chooseFormat);

private:
    void send(CameraCaptureCommand command);

    Broadcast<CameraSourceState> states_;
    std::atomic<bool> isFollowing_{false};
    asio::strand<asio::any_io_executor> strand_;
    std::shared_ptr<ClockService> clock_;
    /// Shared with every command posted to the strand: the last, `close`, runs after the source
    /// has gone.
    std::shared_ptr<CameraCaptureSession> session_;
};

} // namespace ov::camera
