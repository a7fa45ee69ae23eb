#pragma once

#include "ports/camera/CameraSource.h"
#include "ports/encoding/FrameEncoder.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov::testing {

/// A camera the test drives: it keeps a transcript of its calls ("prepare", "start 640x480 g1",
/// "stop") and posts the frames and reports the test gives to the queue it was prepared with.
class FakeCameraSource final : public CameraSource {
public:
    AsyncQueue<CameraSourceState> stateUpdates() override;
    void prepare(asio::any_io_executor deliveringOn, std::shared_ptr<CameraSourceOutput> output) override;
    void start(const CameraCaptureRequest& request) override;
    void stop() override;

    /// A frame of the running request's raster and generation (or the given raster), captured now.
    bool capture(FrameSequenceNumber sequence, MonotonicInstant at, std::optional<PixelSize> raster = std::nullopt);
    bool report(CameraSourceEvent event);

    std::vector<std::string> transcript() const;
    std::optional<CameraCaptureRequest> request() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> transcript_;
    std::optional<CameraCaptureRequest> request_;
    asio::any_io_executor queue_;
    std::shared_ptr<CameraSourceOutput> output_;
};

/// An H.264 encoder the test scripts: each encode answers at once (or waits for `answerNext`
/// when `answersLater`) with a well-formed camera frame of the picture's sequence and generation,
/// standing alone when asked to. It keeps a transcript ("prepare 1280x720 3000000",
/// "rate 1000000", "encode 4 alone", "invalidate").
class FakeFrameEncoder final : public FrameEncoder {
public:
    bool framesDependOnEarlierFrames() const override { return true; }
    std::int64_t encodesInFlight() const override;
    void prepare(const CompressionTarget& target, asio::any_io_executor deliveringOn,
                 std::shared_ptr<FrameEncoderOutput> output) override;
    bool changeAverageBitRate(BitRate rate) override;
    EncodeOutcome encode(const CapturedFrame& frame, const EncodeRequest& request) override;
    void invalidate() override;

    void setEncodesInFlight(std::int64_t count);
    void answerLater(bool later);
    void failPreparation(std::optional<FrameEncoderFailure> failure);
    /// Answers the oldest waiting encode on the encoder's queue; false when none waits.
    bool answerNext();
    bool fail(FrameEncoderFailure failure);

    std::vector<std::string> transcript() const;
    std::vector<EncodeRequest> requests() const;
    /// The frame the encoder makes for a picture: stand-alone frames carry one parameter set.
    static OutboundFrame encodedFrame(const CapturedFrame& frame, bool standsAlone);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> transcript_;
    std::vector<EncodeRequest> requests_;
    std::int64_t inFlight_ = 1;
    bool later_ = false;
    std::optional<FrameEncoderFailure> preparationFailure_;
    std::deque<EncodeAnswer> waiting_;
    asio::any_io_executor queue_;
    std::shared_ptr<FrameEncoderOutput> output_;
};

} // namespace ov::testing
