/*
 * Runs the microphone hub over the live pipeline in virtual time and checks what its listeners
 * receive. The test puts sound into a fake source, the pipeline turns it into packets, and fake
 * senders collect them. Clock, timers and hub share one step executor, so nothing moves until a
 * test advances time or calls runReady. Results are therefore read only after such a call.
 */
#include "application/devices/DisplayMicrophoneHub.h"
#include "application/devices/LiveMicrophonePipeline.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "pipeline/testing/VirtualPipelineTimers.h"
#include "ports/testing/FakeDevicePermissions.h"
#include "ports/testing/FakeMicrophoneSender.h"
#include "ports/testing/FakeMicrophoneSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace ov::live_microphone_pipeline_test {
namespace {

/// Lends the test's one microphone to each pipeline the hub makes.
class LentMicrophoneSource final : public MicrophoneSource {
public:
    explicit LentMicrophoneSource(std::shared_ptr<MicrophoneSource> source) : source_(std::move(source)) {}
    TimeSpan inputLatency() const override { return source_->inputLatency(); }
    void prepare(asio::any_io_executor deliveringOn, std::shared_ptr<MicrophoneSourceOutput> output) override {
        source_->prepare(std::move(deliveringOn), std::move(output));
    }
    std::int64_t drain(std::int64_t maximumFrames) override { return source_->drain(maximumFrames); }
    void stop() override { source_->stop(); }

private:
    // Shared with the fixture, because the maker must hand over a unique_ptr while the test still
    // needs to reach the same fake. Destroying this wrapper gives up one reference and leaves the
    // fake, with its settings, alive.
    std::shared_ptr<MicrophoneSource> source_;
};

/// The hub over the real microphone pipeline, with a microphone the test speaks into.
class LiveMicrophonePipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        permission->set(MicrophonePermission::granted);
        hub = DisplayMicrophoneHub::make(
            step.executor(), permission,
            LiveMicrophonePipeline::maker(
                step.executor(),
                [this]() -> std::unique_ptr<MicrophoneSource> {
                    // Counted here because this lambda is the one place a source is made, so the
                    // counter shows whether two listeners share a source.
                    ++sourcesMade;
                    return std::make_unique<LentMicrophoneSource>(source);
                },
                clock, log, timers),
            clock, nullptr, log);
    }
    void TearDown() override {
        // Stopping comes first, then the executor runs whatever the stop has queued while the
        // fixture's members still exist.
        hub->stop();
        step.runReady();
    }
    std::shared_ptr<testing::FakeMicrophoneSender> connect() {
        auto sender = std::make_shared<testing::FakeMicrophoneSender>(step.executor());
        hub->listen(sender, InstallationID::random(), false);
        // Lets the work that listen started run to its end, so a test can check availability and
        // capture directly after connect.
        step.runReady();
        return sender;
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant(3'000'000'000));
    // Built from the clock and the executor, so both must be declared above it: members are
    // initialized in declaration order.
    std::shared_ptr<testing::VirtualPipelineTimers> timers =
        std::make_shared<testing::VirtualPipelineTimers>(*clock, step);
    std::shared_ptr<testing::FakeMicrophonePermissionService> permission =
        std::make_shared<testing::FakeMicrophonePermissionService>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<testing::FakeMicrophoneSource> source = std::make_shared<testing::FakeMicrophoneSource>();
    int sourcesMade = 0;
    std::shared_ptr<DisplayMicrophoneHub> hub;
};

TEST_F(LiveMicrophonePipelineTest, EveryListenerHearsTheMicrophoneAsSixteenBitPacketsOfFiveMilliseconds) {
    auto first = connect();
    auto second = connect();
    ASSERT_TRUE(source->isCapturing());
    EXPECT_EQ(sourcesMade, 1);
    EXPECT_EQ(hub->availability(), DisplayMicrophoneAvailability::ready);

    source->capture(240, clock->now(), 0.5F);
    source->capture(240, clock->now(), -1.5F);
    // Two captures of 240 frames at 5 ms each make 10 ms of sound, so this advance covers both
    // packets.
    timers->advance(TimeSpan::milliseconds(std::int64_t{10}));
    step.runReady();

    for (const auto& sender : {first, second}) {
        const auto packets = sender->waiting();
        ASSERT_EQ(packets.size(), 2u);
        EXPECT_EQ(packets[0].header.frameCount, 240u);
        EXPECT_EQ(packets[1].header.sequence, packets[0].header.sequence + 1);
        ASSERT_EQ(packets[0].samples.size(), 480u);
        // 0.5 is 16384 (0x4000) little-endian; -1.5 is clamped to -32767 (0x8001).
        EXPECT_EQ(packets[0].samples[0], 0x00);
        EXPECT_EQ(packets[0].samples[1], 0x40);
        // A packet of 240 frames with 2 bytes each has 480 bytes, so indexes 478 and 479 are its
        // last sample. Checking the first sample of one packet and the last of the other covers
        // both ends.
        EXPECT_EQ(packets[1].samples[478], 0x01);
        EXPECT_EQ(packets[1].samples[479], 0x80);
    }
}

TEST_F(LiveMicrophonePipelineTest, AMachineWithoutMicrophoneIsReportedAndTriedAgainLater) {
    // Must be set before connect, which already runs the preparation.
    source->failPreparation(MicrophoneSourceFailure{MicrophoneSourceFailure::Case::noInputDevice, 0});
    auto sender = connect();
    EXPECT_EQ(hub->availability(), DisplayMicrophoneAvailability::noInput);
    EXPECT_FALSE(source->isCapturing());

    source->failPreparation(std::nullopt);
    // No listener is added here: the retry comes from the passing of virtual time alone, and one
    // second is enough for it.
    clock->advance(TimeSpan::seconds(std::int64_t{1}));
    step.runReady();
    EXPECT_TRUE(source->isCapturing());
    EXPECT_EQ(hub->availability(), DisplayMicrophoneAvailability::ready);
}

} // namespace
} // namespace ov::live_microphone_pipeline_test
