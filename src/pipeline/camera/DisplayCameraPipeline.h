#pragma once

#include "core/concurrency/LockedValue.h"
#include "pipeline/camera/DisplayCameraFlowState.h"
#include "pipeline/environment/PipelineEnvironment.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <optional>

namespace ov {

class DisplayCameraPipelineOutput {
public:
    virtual ~DisplayCameraPipelineOutput() = default;
    virtual void displayCameraPipelineDidReport(const DisplayCameraPipelineEvent& event) = 0;
};

/// Lends this machine's camera to every listening computer: starts the camera at the raster the
/// hub asks for, encodes each captured frame once and offers it to each listener's sender. Each
/// listener has at most one frame in flight and one waiting; a newer frame replaces the waiting one
/// only when it stands alone. A new listener, or one that asks for a picture, first gets a
/// stand-alone frame; stand-alone frames are limited to two a second.
///
/// Promises: all work and every source, encoder and sender callback runs on the pipeline's own
/// serial queue (a strand over the given executor); the state lock is never held while a port or
/// the output is called; at most the encoder's own limit of frames is in the encoder, beyond which
/// only the newest captured frame waits; the encoded bytes are shared by every send through a lease
/// of its own.
class DisplayCameraPipeline final : public std::enable_shared_from_this<DisplayCameraPipeline> {
public:
    static std::shared_ptr<DisplayCameraPipeline> make(const asio::any_io_executor& executor,
                                                       std::shared_ptr<CameraSource> source,
                                                       std::shared_ptr<FrameEncoder> encoder,
                                                       PipelineEnvironment environment,
                                                       std::unique_ptr<DisplayCameraPipelineOutput> output);
    ~DisplayCameraPipeline();
    DisplayCameraPipeline(const DisplayCameraPipeline&) = delete;
    DisplayCameraPipeline& operator=(const DisplayCameraPipeline&) = delete;

    const asio::any_io_executor& queue() const noexcept { return queue_; }

    // Queued on `queue()`.
    void add(std::shared_ptr<CameraSender> sender, InstallationID from, PixelSize capturing);
    void capture(PixelSize raster);
    void requestPicture(InstallationID from);
    void limitRate(std::optional<BitRate> cap);
    void pauseCapture();
    void restartCapture();
    void close();

    // Any thread, under the state lock.
    /// Open, the capture failed, and someone listens.
    bool awaitsCapture() const;
    DisplayCameraStatistics closeStatisticsWindow();

    class Relay;

private:
    struct Private {};

public:
    DisplayCameraPipeline(Private, const asio::any_io_executor& executor, std::shared_ptr<CameraSource> source,
                          std::shared_ptr<FrameEncoder> encoder, PipelineEnvironment environment,
                          std::unique_ptr<DisplayCameraPipelineOutput> output);

private:
    friend class Relay;

    void startCaptureIfNeeded(bool retryingFailure);
    bool prepareEncoder(const CameraProfile& profile, bool stoppingSource);
    void encode(CapturedFrame frame);
    std::optional<CapturedFrame> finish(EncodeAnswer answer);
    void send(CameraSender& sender, const OutboundFrame& frame);
    void stopSourceAndEncoder();
    void report(DisplayCameraPipelineEvent event);

    void didCapture(CapturedFrame frame);
    void didReport(const CameraSourceEvent& event);
    void encoderDidAnswer(EncodeAnswer answer);
    void encoderDidFail(const FrameEncoderFailure& failure);
    void senderDidComplete(CameraSender& sender, const FrameSendCompletion& completion);
    void senderDidClose(CameraSender& sender, const ConnectionClosureCause& cause);

    asio::any_io_executor queue_;
    /// The hub keeps the one capture source and lends it to each pipeline it makes.
    std::shared_ptr<CameraSource> source_;
    /// Its encode thread reaches it through a weak reference, which needs a shared owner.
    std::shared_ptr<FrameEncoder> encoder_;
    PipelineEnvironment environment_;
    std::unique_ptr<DisplayCameraPipelineOutput> output_;
    LockedValue<DisplayCameraFlowState> state_;
    /// The source, the encoder and the senders keep it, to report on their queues; it holds the
    /// pipeline weakly.
    std::shared_ptr<Relay> relay_;
};

} // namespace ov
