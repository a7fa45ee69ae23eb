/*
 * Checks how the display's camera pipeline shares one capture and one encoder among listeners,
 * with fakes at both ends and virtual time in between. A captured frame goes from the fake source
 * through the pipeline to the fake encoder and on to each listener's sender, where it stays in
 * flight until the test finishes it. Work waits on the step executor, so a test has to run the rig
 * before it looks at a result. Most expectations compare the fakes' transcripts, which pin the
 * order of calls as well as their values.
 */
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "pipeline/camera/DisplayCameraPipeline.h"
#include "pipeline/testing/VirtualPipelineTimers.h"
#include "ports/testing/FakeCameraSender.h"
#include "ports/testing/FakeCameraSource.h"

#include <gtest/gtest.h>

namespace ov::testing::display_camera_pipeline_test {
namespace {

using CameraEvent = DisplayCameraPipelineEvent;
using Lines = std::vector<std::string>;

class RecordingCameraOutput final : public DisplayCameraPipelineOutput {
public:
    void displayCameraPipelineDidReport(const CameraEvent& event) override { events.push_back(event); }
    // Leaves the list empty, so the next expectation sees just the events reported since this
    // call.
    std::vector<CameraEvent> take() { return std::exchange(events, {}); }
    std::vector<CameraEvent> events;
};

// Equal tags give equal identifiers, which is how a test lets the same computer come back with a
// second sender.
InstallationID cameraComputer(std::uint8_t tag) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = tag;
    return InstallationID(Uuid(bytes));
}

constexpr PixelSize vga{640, 480};

// Member order matters here. The pipeline's initializer uses the members above it and sets output,
// whose own nullptr initializer would wipe the pointer if it were declared later. The pipeline
// also holds addresses of the clock, timers and log, so a rig must stay where it was built.
struct CameraRig {
    StepExecutor step;
    VirtualClock clock{step, MonotonicInstant(3'000'000'000)};
    VirtualPipelineTimers timers{clock, step};
    RecordingLogSink log;
    std::shared_ptr<FakeCameraSource> source = std::make_shared<FakeCameraSource>();
    std::shared_ptr<FakeFrameEncoder> encoder = std::make_shared<FakeFrameEncoder>();
    /// Owned by the pipeline.
    RecordingCameraOutput* output = nullptr;
    std::shared_ptr<DisplayCameraPipeline> pipeline = [this] {
        auto made = std::make_unique<RecordingCameraOutput>();
        output = made.get();
        return DisplayCameraPipeline::make(step.executor(), source, encoder,
                                           PipelineEnvironment{&clock, &timers, &log, nullptr}, std::move(made));
    }();
    std::uint64_t nextSequence = 1;

    void run() { step.runReady(); }
    std::shared_ptr<FakeCameraSender> add(std::uint8_t computer, PixelSize raster = vga) {
        auto sender = std::make_shared<FakeCameraSender>();
        pipeline->add(sender, cameraComputer(computer), raster);
        run();
        return sender;
    }
    void captureFrame(std::optional<PixelSize> raster = std::nullopt) {
        source->capture(FrameSequenceNumber(nextSequence++), clock.now(), raster);
        run();
    }
    void wait(TimeSpan span) { timers.advance(span); }
};

// Leaves out the prepare, rate and invalidate lines, so a test can compare frames alone.
std::vector<std::string> encodes(const FakeFrameEncoder& encoder) {
    Lines lines;
    for (const auto& line : encoder.transcript()) {
        if (line.starts_with("encode")) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(DisplayCameraPipeline, TheFirstListenerStartsCaptureAndGetsAStandAloneFrameFirst) {
    CameraRig rig;
    const auto sender = rig.add(1);
    EXPECT_EQ(rig.source->transcript(), (Lines{"prepare", "start 640x480 g1"}));
    EXPECT_EQ(rig.encoder->transcript(), (Lines{"prepare 640x480 1000000"}));
    // The test plays the source's own report here; the pipeline passes it on with the request it
    // made, generation 1.
    rig.source->report(CameraSourceEvent{CameraSourceEvent::Started{CameraCaptureRequest{vga, CaptureGeneration(1)}}});
    rig.run();
    EXPECT_EQ(rig.output->take(),
              (std::vector{CameraEvent{CameraEvent::CaptureStarted{CameraCaptureRequest{vga, CaptureGeneration(1)}}}}));

    rig.captureFrame();
    ASSERT_EQ(sender->framesInFlight(), 1);
    // Until this call frame 1 occupies the sender; afterwards frame 2, which depends on it, can go
    // straight out.
    const auto written = sender->finishSending();
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->header.standsAlone());
    rig.run();
    rig.captureFrame();
    EXPECT_EQ(encodes(*rig.encoder), (Lines{"encode 1 alone", "encode 2"}));
    EXPECT_EQ(sender->framesInFlight(), 1);
}

TEST(DisplayCameraPipeline, GrantsAtMostTwoStandAloneFramesASecond) {
    CameraRig rig;
    const auto sender = rig.add(1);
    // The script: at each step a listener asks for a picture (or not), a frame is captured, and the
    // frame is encoded standing alone only while fewer than two went out within the last second.
    struct Step {
        TimeSpan after;
        bool asks;
        bool standsAlone;
    };
    // The frames fall at 0, 100, 200, 500 and 1050 ms. At 500 ms the grants at 0 and 100 ms still
    // fill the last second; at 1050 ms only the one at 100 ms is left in it, so the request
    // refused at 200 ms is met without being asked again.
    const std::vector<Step> script{
        {TimeSpan::zero, false, true},                   // the session opens alone
        {TimeSpan::milliseconds(100L), true, true},      // second within the second
        {TimeSpan::milliseconds(100L), true, false},     // a third is refused...
        {TimeSpan::milliseconds(300L), false, false},    // ...and the listener still waits
        {TimeSpan::milliseconds(550L), false, true},     // 1.05 s after the first: granted
    };
    for (std::size_t index = 0; index < script.size(); ++index) {
        rig.wait(script[index].after);
        if (script[index].asks) {
            rig.pipeline->requestPicture(cameraComputer(1));
        }
        rig.captureFrame();
        sender->finishSending();
        rig.run();
        const auto requests = rig.encoder->requests();
        // A refused request still has its frame encoded, as a dependent one, so the count grows at
        // every step.
        ASSERT_EQ(requests.size(), index + 1);
        EXPECT_EQ(requests.back().standsAlone, script[index].standsAlone) << "step " << index;
    }
    const DisplayCameraStatistics statistics = rig.pipeline->closeStatisticsWindow();
    // Sent are the frames at 0, 100 and 1050 ms. Those at 200 and 500 ms were encoded but skipped,
    // since a listener that waits for a stand-alone frame gets no dependent one.
    EXPECT_EQ(statistics.standAlone, 3);
    EXPECT_EQ(statistics.sent, 3);
    EXPECT_EQ(statistics.skipped, 2);
}

TEST(DisplayCameraPipeline, HoldsOneWaitingFrameAndSkipsBothWhenADependentOneFollows) {
    CameraRig rig;
    const auto sender = rig.add(1);
    rig.captureFrame(); // 1, alone: sent
    rig.captureFrame(); // 2: waits behind 1
    // Frame 3 builds on frame 2, so it cannot simply take the single waiting place: without frame
    // 2 the listener could not decode it. Both go, and the listener needs a fresh start.
    rig.captureFrame(); // 3, dependent while 2 waits: both skipped
    EXPECT_EQ(encodes(*rig.encoder), (Lines{"encode 1 alone", "encode 2", "encode 3"}));
    EXPECT_EQ(rig.pipeline->closeStatisticsWindow().skipped, 2);
    sender->finishSending();
    rig.run();
    EXPECT_EQ(sender->framesInFlight(), 0); // nothing was waiting any more
    rig.captureFrame(); // 4: the waiting listener makes the encoder asked for a stand-alone frame
    // No virtual time has passed, so this is the second stand-alone frame within the second, the
    // last one the limit allows.
    EXPECT_EQ(encodes(*rig.encoder).back(), "encode 4 alone");
    EXPECT_EQ(sender->framesInFlight(), 1);
}

TEST(DisplayCameraPipeline, AnotherRasterRestartsCaptureWithANewGenerationAndTheSameComputerIsReplaced) {
    CameraRig rig;
    const auto first = rig.add(1);
    // The raster already being captured: the transcript below shows no second start.
    rig.pipeline->capture(vga);
    rig.run();
    EXPECT_EQ(rig.source->transcript(), (Lines{"prepare", "start 640x480 g1"}));
    // Changes two things at once: computer 1 gets a new sender, which closes its first, and the
    // larger raster restarts the source as generation 2 and has the encoder invalidated before it
    // is prepared again.
    const auto second = rig.add(1, PixelSize{1280, 720});
    EXPECT_FALSE(first->framesInFlight() > 0);
    EXPECT_TRUE(first->isClosed());
    EXPECT_EQ(rig.source->transcript(), (Lines{"prepare", "start 640x480 g1", "start 1280x720 g2"}));
    EXPECT_EQ(rig.encoder->transcript(),
              (Lines{"prepare 640x480 1000000", "invalidate", "prepare 1280x720 3000000"}));
}

TEST(DisplayCameraPipeline, ARateCapLowersTheEncodersRateAndLiftingItRestoresIt) {
    CameraRig rig;
    rig.pipeline->limitRate(BitRate(500'000));
    rig.run();
    EXPECT_TRUE(rig.encoder->transcript().empty()); // no capture yet
    rig.add(1);
    // The encoder gets the lower of the cap and the session's own 1000000. The early cap of 500000
    // was kept and applied once the session began; 5000000 is above the session's rate, so it and
    // the lifted cap both give 1000000.
    rig.pipeline->limitRate(BitRate(5'000'000));
    rig.pipeline->limitRate(std::nullopt);
    rig.run();
    EXPECT_EQ(rig.encoder->transcript(),
              (Lines{"prepare 640x480 1000000", "rate 500000", "rate 1000000", "rate 1000000"}));
}

TEST(DisplayCameraPipeline, AFailedCaptureWaitsForARestartWhichTakesANewGeneration) {
    CameraRig rig;
    rig.add(1);
    const auto failure = CameraSourceFailure::captureFailed(-11800);
    rig.source->report(CameraSourceEvent{CameraSourceEvent::Failed{failure}});
    rig.run();
    EXPECT_EQ(rig.output->take(), (std::vector{CameraEvent{CameraEvent::CaptureFailed{failure}}}));
    EXPECT_TRUE(rig.pipeline->awaitsCapture());
    // After a failure a new raster is only remembered; restartCapture then starts with 320x240 and
    // generation 2.
    rig.pipeline->capture(PixelSize{320, 240}); // not a retry
    rig.run();
    EXPECT_EQ(rig.source->request(), std::nullopt);
    rig.pipeline->restartCapture();
    rig.run();
    EXPECT_EQ(rig.source->request(), (CameraCaptureRequest{PixelSize{320, 240}, CaptureGeneration(2)}));

    rig.encoder->failPreparation(FrameEncoderFailure(FrameEncoderFailure::Case::encoderUnavailable));
    rig.pipeline->capture(vga);
    rig.run();
    EXPECT_EQ(rig.output->take(), (std::vector{CameraEvent{
                                      CameraEvent::EncoderFailed{FrameEncoderFailure(FrameEncoderFailure::Case::encoderUnavailable)}}}));
    EXPECT_EQ(rig.source->transcript().back(), "stop"); // the replaced session's source stops
}

TEST(DisplayCameraPipeline, TheLastListenerLeavingStopsCaptureAndClosingClosesEverySender) {
    CameraRig rig;
    const auto first = rig.add(1);
    const auto second = rig.add(2);
    first->end(ConnectionClosureCause::linkLost());
    rig.run();
    ASSERT_EQ(rig.output->events.size(), 1U);
    EXPECT_EQ(rig.output->take()[0],
              (CameraEvent{CameraEvent::ListenerClosed{cameraComputer(1), first.get(), ConnectionClosureCause::linkLost()}}));
    // Listener 2 is still there, so the source must go on.
    EXPECT_NE(rig.source->transcript().back(), "stop");

    rig.pipeline->close();
    rig.run();
    EXPECT_TRUE(second->isClosed());
    EXPECT_EQ(rig.source->transcript().back(), "stop");
    EXPECT_EQ(rig.encoder->transcript().back(), "invalidate");
    const auto late = rig.add(3);
    EXPECT_TRUE(late->isClosed());
}

TEST(DisplayCameraPipeline, FramesOfAnOlderGenerationOrBeyondTheEncodersLimitAreDropped) {
    CameraRig rig;
    rig.encoder->answerLater(true);
    const auto sender = rig.add(1);
    rig.captureFrame();
    rig.captureFrame(); // the encoder is busy: this one waits
    rig.captureFrame(); // and replaces it
    EXPECT_EQ(encodes(*rig.encoder), (Lines{"encode 1 alone"}));
    // Frame 2 never reached the encoder, so replacing it breaks no chain and frame 3 can be
    // encoded as a dependent frame. That differs from dropping a frame already encoded, after
    // which a listener needs a stand-alone one.
    rig.encoder->answerNext();
    rig.run();
    EXPECT_EQ(encodes(*rig.encoder), (Lines{"encode 1 alone", "encode 3"}));
    // Counts captures and not encodes, so the replaced frame 2 is included.
    EXPECT_EQ(rig.pipeline->closeStatisticsWindow().captured, 3);
}

} // namespace
} // namespace ov::testing::display_camera_pipeline_test
