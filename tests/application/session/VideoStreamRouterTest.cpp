#include "application/session/VideoStreamRouter.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "ports/testing/FakeFrameReceiver.h"
#include "wire/media/FrameHeader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ov::testing::video_stream_router_test {
namespace {

/// A picture pipeline's side of the stream: what reached it, and a sink that takes every body.
class RecordingPipeline final : public FrameReceiverOutput, public FrameBodySink {
public:
    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader&) override {
        ++begun;
        return unownedSink(this);
    }
    void frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader&, FrameEnd end) override {
        ++(end == FrameEnd::complete ? finished : abandoned);
    }
    void frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause&) override { ++closed; }
    void write(const wire::FrameBodyChunk&) override {}

    int begun = 0;
    int finished = 0;
    int abandoned = 0;
    int closed = 0;
};

class VideoStreamRouterTest : public ::testing::Test {
protected:
    VideoStreamRouterTest() {
        router = std::make_shared<session::VideoStreamRouter>(receiver, clock, [this] { ++missed; });
    }
    ~VideoStreamRouterTest() override {
        router->closeRoutes();
        receiver->close();
        step.runReady();
    }

    static wire::FrameHeader picture(std::uint64_t sequence) {
        wire::FrameHeader header;
        header.sequence = sequence;
        wire::CompressedPicture content;
        content.codec = wire::WireCodec::h264;
        content.accessUnitLength = 16;
        header.content.value = content;
        return header;
    }
    static wire::FrameHeader burst(std::uint32_t test, std::uint64_t sequence) {
        wire::FrameHeader header;
        header.sequence = sequence;
        header.content.value = wire::SpeedTestPayload{test, 16};
        return header;
    }
    void deliver(const wire::FrameHeader& header) {
        receiver->deliverFrame(header, {std::vector<std::uint8_t>(16)});
        step.runReady();
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant(1'000'000'000));
    std::shared_ptr<FakeFrameReceiver> receiver = std::make_shared<FakeFrameReceiver>(step.executor(), 0);
    std::shared_ptr<session::VideoStreamRouter> router;
    int missed = 0;
};

TEST_F(VideoStreamRouterTest, EachPipelineHearsTheFramesOfItsOwnAttachmentOnly) {
    auto first = std::make_shared<RecordingPipeline>();
    auto second = std::make_shared<RecordingPipeline>();
    FrameReceiver& pipelineSide = *router;

    pipelineSide.attach(first);
    deliver(picture(1));
    EXPECT_EQ(first->begun, 1);
    EXPECT_EQ(first->finished, 1);

    // Between a pipeline's close and its successor's attach a picture reaches no one, and the
    // successor's attach asks for a picture that stands alone, once.
    pipelineSide.close();
    deliver(picture(2));
    EXPECT_EQ(missed, 0);
    pipelineSide.attach(second);
    EXPECT_EQ(missed, 1);
    deliver(picture(3));
    EXPECT_EQ(missed, 1);

    EXPECT_EQ(first->begun, 1);
    EXPECT_EQ(first->finished, 1);
    EXPECT_EQ(second->begun, 1);
    EXPECT_EQ(second->finished, 1);
}

TEST_F(VideoStreamRouterTest, NeitherKeepsItsPipelineNorIsKeptByItsReceiver) {
    // The session owns the router and the pipeline; the arrows back up are weak, so releasing a
    // pipeline ends it and the router goes with its session, whatever frames are under way.
    auto pipeline = std::make_shared<RecordingPipeline>();
    FrameReceiver& pipelineSide = *router;
    pipelineSide.attach(pipeline);
    deliver(picture(1));
    EXPECT_EQ(pipeline->finished, 1);
    EXPECT_EQ(pipeline.use_count(), 1) << "the router holds its pipeline";
    EXPECT_EQ(router.use_count(), 1) << "the receiver holds its router";

    // A released pipeline is told nothing more; its frames are missed as with no pipeline.
    const std::weak_ptr<RecordingPipeline> released = pipeline;
    pipeline.reset();
    EXPECT_TRUE(released.expired());
    deliver(picture(2));
    auto successor = std::make_shared<RecordingPipeline>();
    pipelineSide.attach(successor);
    EXPECT_EQ(missed, 1);
    deliver(picture(3));
    EXPECT_EQ(successor->finished, 1);
}

TEST_F(VideoStreamRouterTest, SpeedTestFramesGoToTheirRecorderAndNeverToThePicture) {
    auto pipeline = std::make_shared<RecordingPipeline>();
    FrameReceiver& pipelineSide = *router;
    pipelineSide.attach(pipeline);
    auto recorder = std::make_shared<BurstArrivalRecorder>(7, 2, *clock, nullptr);
    router->recordBursts(recorder);

    deliver(burst(7, 1));
    deliver(picture(1));
    deliver(burst(7, 2));

    EXPECT_EQ(pipeline->begun, 1);
    EXPECT_EQ(pipeline->finished, 1);
    const auto arrivals = recorder->stop();
    ASSERT_EQ(arrivals.size(), 2U);
    EXPECT_EQ(arrivals[0].sequence, 1U);
    EXPECT_EQ(arrivals[1].sequence, 2U);
}

TEST_F(VideoStreamRouterTest, ClosedRoutesHandBackTheReceiverOnceAndRouteNothingMore) {
    auto pipeline = std::make_shared<RecordingPipeline>();
    FrameReceiver& pipelineSide = *router;
    pipelineSide.attach(pipeline);
    router->limitFrames(1000);
    EXPECT_EQ(receiver->frameLengthLimit(), 1000U);

    EXPECT_EQ(router->closeRoutes(), receiver);
    EXPECT_EQ(router->closeRoutes(), nullptr);
    // Nothing reaches the receiver any more: not a new limit, not a tile admission.
    router->limitFrames(5000);
    router->admitTiles(wire::WireTileLimits{64, 64});
    EXPECT_EQ(receiver->frameLengthLimit(), 1000U);
    EXPECT_FALSE(receiver->tileLimits());

    deliver(picture(1));
    receiver->closeWith(ConnectionClosureCause::linkLost());
    step.runReady();
    EXPECT_EQ(pipeline->begun, 0);
    EXPECT_EQ(pipeline->closed, 0);
    EXPECT_EQ(missed, 0);
}

} // namespace
} // namespace ov::testing::video_stream_router_test
