/*
 * Drives a live camera pipeline from end to end, with a source that the test triggers by hand,
 * X264FrameEncoder in the middle and a fake sender at the far side. The source passes its events
 * and frames on as handlers posted to the queue it got in prepare(), and the encoded frames come
 * out at the sender. The test runs the step executor itself through runReady(), so it has to keep
 * pumping until a result shows up. The order matters: add a sender, wait for captureStarted, then
 * capture, await and finish one frame at a time.
 */
#include "application/devices/LiveCameraPipeline.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakeCameraSender.h"
#include "video/encoder/X264FrameEncoder.h"
#include "video/surface/DisplaySurface.h"
#include "wire/media/CameraFrame.h"

#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ov::video::live_camera_pipeline_test {
namespace {

/// A camera that delivers grey NV12 pictures of the requested raster when the test says so.
class GreyCameraSource final : public CameraSource {
public:
    // Returns a fresh queue into which this class puts nothing, so a reader sees no state changes.
    AsyncQueue<CameraSourceState> stateUpdates() override { return AsyncQueue<CameraSourceState>{}; }
    void prepare(asio::any_io_executor deliveringOn, std::shared_ptr<CameraSourceOutput> output) override {
        const std::lock_guard lock(mutex_);
        queue_ = std::move(deliveringOn);
        output_ = std::move(output);
    }
    void start(const CameraCaptureRequest& request) override {
        const std::lock_guard lock(mutex_);
        request_ = request;
        // Posted rather than called directly, because mutex_ is held here and is not recursive: an
        // output that answered by calling stop() would lock it a second time. The handler keeps
        // its own reference to the output but a bare this, so the source must still exist when it
        // runs.
        asio::post(queue_, [this, output = output_, request] {
            output->cameraSourceDidReport(*this, CameraSourceEvent{CameraSourceEvent::Started{request}});
        });
    }
    void stop() override {
        const std::lock_guard lock(mutex_);
        request_.reset();
    }
    // Returns false before start() and after stop(), when there is no request to take the raster
    // and generation from.
    bool capture(std::uint64_t sequence, MonotonicInstant at) {
        const std::lock_guard lock(mutex_);
        if (!request_) {
            return false;
        }
        auto surface = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, request_->raster.width, request_->raster.height).surface;
        for (std::size_t plane = 0; plane < 2; ++plane) {
            const auto bytes = surface->plane(plane);
            // Both planes get the same byte, 101 for sequence 1 and 103 for sequence 3, so
            // successive pictures differ. The cast would wrap to 0 at sequence 156.
            std::fill(bytes.bytes.begin(), bytes.bytes.end(), static_cast<std::uint8_t>(100 + sequence));
        }
        CapturedFrame frame;
        frame.lease = std::make_shared<FrameLease>(std::move(surface));
        frame.sequence = FrameSequenceNumber(sequence);
        frame.generation = request_->generation;
        frame.captured = at;
        // The lambda is mutable so that the frame, and with it the surface lease, can be moved out
        // instead of copied.
        asio::post(queue_, [this, output = output_, frame = std::move(frame)]() mutable {
            output->cameraSourceDidCapture(*this, std::move(frame));
        });
        return true;
    }

private:
    // Guards the three fields below; the posted handlers work on their own copies and do not take
    // it.
    std::mutex mutex_;
    std::optional<CameraCaptureRequest> request_;
    asio::any_io_executor queue_;
    std::shared_ptr<CameraSourceOutput> output_;
};

InstallationID liveCameraComputer() {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = 9;
    return InstallationID(Uuid(bytes));
}

TEST(LiveCameraPipelineTest, CapturedPicturesReachTheListenerThroughTheAsynchronousEncoder) {
    StepExecutor step;
    auto clock = std::make_shared<VirtualClock>(step, MonotonicInstant(2'000'000'000));
    auto log = std::make_shared<RecordingLogSink>();
    auto source = std::make_shared<GreyCameraSource>();
    std::vector<CameraPipelineEvent> events;
    // The source factory returns the very object the test holds, so source->capture() feeds this
    // pipeline.
    const auto make = LiveCameraPipeline::maker(
        step.executor(), [source] { return source; },
        [clock, log, executor = step.executor()] { return X264FrameEncoder::make(clock, log, executor); }, clock, log);
    auto pipeline = make([&events](CameraPipelineEvent event) { events.push_back(std::move(event)); });
    // Runs ready handlers until the condition holds, sleeping 1 ms whenever none were ready so
    // that work outside the executor can proceed. The 30 s limit is real time, independent of the
    // virtual clock.
    const auto pump = [&](const std::function<bool()>& until) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!until() && std::chrono::steady_clock::now() < giveUp) {
            if (step.runReady() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return until();
    };

    auto sender = std::make_shared<testing::FakeCameraSender>();
    pipeline->add(sender, liveCameraComputer(), PixelSize{320, 240});
    ASSERT_TRUE(pump([&] { return !events.empty(); }));
    EXPECT_EQ(events.front().kind, CameraPipelineEvent::Kind::captureStarted) << events.front().failure;

    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) {
        ASSERT_TRUE(source->capture(sequence, clock->now()));
        ASSERT_TRUE(pump([&] { return sender->framesInFlight() == 1; })) << sequence;
        // Finishing takes the frame out of flight; left there, it could satisfy the next round's
        // wait in place of the new frame.
        const auto written = sender->finishSending();
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(written->header.sequence, sequence);
        const auto* picture = written->header.content.as<wire::CompressedPicture>();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->codec, wire::WireCodec::h264);
        EXPECT_EQ(picture->width, 320u);
        // The stream opens with a stand-alone frame carrying its parameter sets; the rest depend on it.
        EXPECT_EQ(written->header.standsAlone(), sequence == 1);
        // An H.264 decoder needs a sequence and a picture parameter set before the first picture,
        // hence two on frame 1 and none on frames 2 and 3.
        EXPECT_EQ(picture->parameterSetCount, sequence == 1 ? 2 : 0);
        step.runReady();
    }
    pipeline->close();
    // Runs what close() left queued, so that a late encoderFailed event would be in the list
    // before it is searched.
    step.runReady();
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const CameraPipelineEvent& event) {
        return event.kind == CameraPipelineEvent::Kind::encoderFailed;
    }));
}

} // namespace
} // namespace ov::video::live_camera_pipeline_test
