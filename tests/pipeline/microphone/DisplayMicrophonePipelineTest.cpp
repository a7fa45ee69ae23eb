/*
 * Checks how the display's microphone pipeline cuts captured sound into 5 ms packets and hands
 * them to its listeners, using a fake source, a fake encoder and recording senders in virtual
 * time. Captured frames wait until a timer tick drains them; each chunk is then encoded and
 * offered to the listeners that are not away. Tests therefore capture first, advance the timers
 * next and look at the senders last. Adding, removing and restarting take effect when the step
 * executor runs.
 */
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "pipeline/microphone/DisplayMicrophonePipeline.h"
#include "pipeline/testing/VirtualPipelineTimers.h"
#include "ports/testing/FakeMicrophoneSource.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ov::testing::display_microphone_pipeline_test {
namespace {

using MicEvent = DisplayMicrophonePipelineEvent;

/// A microphone connection that keeps what each send handed it, where the bytes lay, and answers
/// as told.
class RecordingMicrophoneSender final : public MicrophoneSender {
public:
    // The bytes are copied because the pipeline writes the next packet into the same buffer. The
    // address is kept for comparing only and must not be read through later.
    struct Sent {
        wire::SoundPacketHeader header;
        const std::uint8_t* bytesAt = nullptr;
        std::vector<std::uint8_t> bytes;
    };

    explicit RecordingMicrophoneSender(asio::any_io_executor queue) : queue_(std::move(queue)) {}

    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    asio::any_io_executor deliveryQueue() const override { return queue_; }
    std::int64_t maximumPacketsWaiting() const override { return 16; }
    void attach(std::shared_ptr<MicrophoneSenderOutput> output) override { output_ = std::move(output); }
    // Records the packet whatever the answer is, so refused packets count in sent as well.
    MicrophoneSendOutcome send(const OutboundSoundPacket& packet) override {
        sent.push_back({packet.header, packet.samples.data(), {packet.samples.begin(), packet.samples.end()}});
        return answer;
    }
    void close() override { ++closes; }
    // Stands for the other side hanging up. It needs the output from attach(), so the sender must
    // have been added to a pipeline first.
    void endConnection() { output_->microphoneSenderDidClose(*this, ConnectionClosureCause::endedByPeer()); }

    MicrophoneSendOutcome answer = MicrophoneSendOutcome::queued;
    std::vector<Sent> sent;
    int closes = 0;

private:
    asio::any_io_executor queue_;
    std::shared_ptr<MicrophoneSenderOutput> output_;
};

class RecordingMicrophoneOutput final : public DisplayMicrophonePipelineOutput {
public:
    void displayMicrophonePipelineDidReport(const MicEvent& event) override { events.push_back(event); }
    std::vector<MicEvent> take() { return std::exchange(events, {}); }
    std::vector<MicEvent> events;
};

struct MicrophoneRig {
    StepExecutor step;
    VirtualClock clock{step, MonotonicInstant(2'000'000'000)};
    VirtualPipelineTimers timers{clock, step};
    RecordingLogSink log;
    /// Owned by the pipeline, as the encoder and the output.
    FakeMicrophoneSource* source = nullptr;
    FakeSoundEncoder* encoder = nullptr;
    RecordingMicrophoneOutput* output = nullptr;
    std::shared_ptr<DisplayMicrophonePipeline> pipeline = [this] {
        auto madeSource = std::make_unique<FakeMicrophoneSource>();
        auto madeEncoder = std::make_unique<FakeSoundEncoder>();
        auto madeOutput = std::make_unique<RecordingMicrophoneOutput>();
        source = madeSource.get();
        encoder = madeEncoder.get();
        output = madeOutput.get();
        return DisplayMicrophonePipeline::make(step.executor(), std::move(madeSource), std::move(madeEncoder),
                                               PipelineEnvironment{&clock, &timers, &log, nullptr}, std::move(madeOutput));
    }();

    std::shared_ptr<RecordingMicrophoneSender> sender() {
        return std::make_shared<RecordingMicrophoneSender>(step.executor());
    }
    void run() { step.runReady(); }
    void add(const std::shared_ptr<RecordingMicrophoneSender>& sender, bool away = false) {
        pipeline->add(sender, away);
        run();
    }
};

TEST(DisplayMicrophonePipeline, FansEachFiveMillisecondPacketOutToEveryListenerFromOneBuffer) {
    MicrophoneRig rig;
    rig.source->setInputLatency(TimeSpan::milliseconds(12L));
    std::vector<std::shared_ptr<RecordingMicrophoneSender>> senders{rig.sender(), rig.sender(), rig.sender()};
    for (const auto& sender : senders) {
        rig.add(sender);
    }
    // Three listeners share one capture, so its start is reported once.
    EXPECT_EQ(rig.output->take(), (std::vector{MicEvent::captureStarted()}));
    EXPECT_EQ(rig.source->preparations(), 1);

    // 720 frames are three chunks of 240, and a single 5 ms tick drains them all: sequences 0, 1
    // and 2 start at frames 0, 240 and 480.
    rig.source->capture(240 * 3, rig.clock.now(), 0.5F);
    rig.timers.advance(TimeSpan::milliseconds(5L));
    for (const auto& sender : senders) {
        ASSERT_EQ(sender->sent.size(), 3U);
        for (std::size_t index = 0; index < 3; ++index) {
            const auto& packet = sender->sent[index];
            EXPECT_EQ(packet.header.sequence, index);
            EXPECT_EQ(packet.header.firstFrameIndex, 240 * index);
            EXPECT_EQ(packet.header.frameCount, 240U);
            EXPECT_EQ(packet.header.channels, 1);
            EXPECT_EQ(packet.header.generation, 1U);
            // The source's 12 ms of latency, carried in microseconds.
            EXPECT_EQ(packet.header.reportedLatency, 12'000U);
            // 240 frames of one channel at two bytes each.
            EXPECT_EQ(packet.bytes.size(), 480U);
            // One buffer serves every packet and every listener.
            EXPECT_EQ(packet.bytesAt, senders[0]->sent[0].bytesAt);
            EXPECT_EQ(packet.bytes, senders[0]->sent[0].bytes);
        }
    }
    // Neighbouring packets are 5 ms apart, in nanoseconds, although all three came from one
    // capture call: the time is worked out for each chunk.
    EXPECT_EQ(senders[0]->sent[1].header.captureTime - senders[0]->sent[0].header.captureTime, 5'000'000U);

    // The drain goes on every 5 ms.
    rig.source->capture(240, rig.clock.now());
    rig.timers.advance(TimeSpan::milliseconds(5L));
    EXPECT_EQ(senders[2]->sent.size(), 4U);
}

TEST(DisplayMicrophonePipeline, CapturesOnlyWhileSomeListenerIsNotAway) {
    MicrophoneRig rig;
    const auto first = rig.sender();
    const auto second = rig.sender();
    rig.add(first, /*away=*/true);
    EXPECT_EQ(rig.source->preparations(), 0);
    // With every listener away there is nothing to wait for, so this is not a capture that needs a
    // restart.
    EXPECT_FALSE(rig.pipeline->awaitsCapture());
    rig.pipeline->setAway(first, false);
    rig.run();
    EXPECT_EQ(rig.source->preparations(), 1);

    rig.add(second);
    EXPECT_EQ(rig.source->preparations(), 1);
    // The second listener is still active, so the source keeps running; it stops only when that
    // one leaves too.
    rig.pipeline->setAway(first, true);
    rig.run();
    EXPECT_EQ(rig.source->stops(), 0);
    second->endConnection();
    rig.run();
    EXPECT_EQ(rig.source->stops(), 1);
    // The drain timer must stop with the capture, or it would go on ticking with nothing to send.
    EXPECT_EQ(rig.timers.armedCount(), 0U);

    first->endConnection(); // only in the away list: stops nothing more
    rig.run();
    EXPECT_EQ(rig.source->stops(), 1);
}

TEST(DisplayMicrophonePipeline, OverrunsMarkThePacketAndARefusalIsReportedOnce) {
    MicrophoneRig rig;
    const auto sender = rig.sender();
    rig.add(sender);
    // Throws away the start event, so the later comparison holds the refusal alone.
    rig.output->take();
    rig.source->capture(240, rig.clock.now(), 0.1F, /*overruns=*/7);
    rig.source->capture(240, rig.clock.now() + TimeSpan::milliseconds(5L));
    // Both waiting chunks are refused on the next tick, yet one event comes out: a refusal is not
    // reported again for each packet.
    sender->answer = MicrophoneSendOutcome::malformed;
    rig.timers.advance(TimeSpan::milliseconds(5L));
    ASSERT_EQ(sender->sent.size(), 2U);
    EXPECT_TRUE(sender->sent[0].header.flags.contains(wire::SoundPacketFlags::discontinuity()));
    EXPECT_FALSE(sender->sent[1].header.flags.contains(wire::SoundPacketFlags::discontinuity()));
    EXPECT_EQ(rig.output->take(), (std::vector{MicEvent::sendRefused()}));

    sender->answer = MicrophoneSendOutcome::droppedOldest;
    rig.source->capture(240, rig.clock.now());
    rig.timers.advance(TimeSpan::milliseconds(5L));
    const DisplayMicrophoneStatistics statistics = rig.pipeline->closeStatisticsWindow();
    // The two refused packets count as well as the one that was accepted. The overrun figure is 1
    // although the source named 7, so it counts the marked chunk and not the size of the loss.
    EXPECT_EQ(statistics.packets, 3);
    EXPECT_EQ(statistics.overruns, 1);
    EXPECT_EQ(statistics.dropped, 1);
    EXPECT_EQ(statistics.listeners, 1);
}

TEST(DisplayMicrophonePipeline, AChunkThatEncodesToNothingSendsNothingButUsesUpItsSequence) {
    MicrophoneRig rig;
    const auto sender = rig.sender();
    rig.add(sender);
    // The empty chunk still takes sequence 0 and frames 0 to 239, so the listener sees a gap in
    // the numbers instead of a silent shift. It is also counted in the statistics, which show 2
    // packets for 1 sent.
    rig.encoder->writeNothing(true);
    rig.source->capture(240, rig.clock.now());
    rig.timers.advance(TimeSpan::milliseconds(5L));
    rig.encoder->writeNothing(false);
    rig.source->capture(240, rig.clock.now());
    rig.timers.advance(TimeSpan::milliseconds(5L));
    ASSERT_EQ(sender->sent.size(), 1U);
    EXPECT_EQ(sender->sent[0].header.sequence, 1U);
    EXPECT_EQ(sender->sent[0].header.firstFrameIndex, 240U);
    EXPECT_EQ(rig.pipeline->closeStatisticsWindow().packets, 2);
}

TEST(DisplayMicrophonePipeline, FailuresLeaveItWaitingAndARestartTakesANewGeneration) {
    MicrophoneRig rig;
    rig.encoder->failPreparation(true);
    const auto sender = rig.sender();
    rig.add(sender);
    // Preparing the encoder failed, so no start is reported, and the pipeline waits for a restart
    // instead of trying again by itself.
    EXPECT_EQ(rig.output->take(), (std::vector{MicEvent::encoderFailed(SoundEncoderFailure{})}));
    EXPECT_TRUE(rig.pipeline->awaitsCapture());

    rig.encoder->failPreparation(false);
    rig.pipeline->restartCapture();
    rig.run();
    EXPECT_EQ(rig.output->take(), (std::vector{MicEvent::captureStarted()}));
    const MicrophoneSourceFailure lost{MicrophoneSourceFailure::Case::captureFailed, -1};
    rig.source->fail(lost);
    rig.run();
    EXPECT_EQ(rig.output->take(), (std::vector{MicEvent::captureFailed(lost)}));
    EXPECT_TRUE(rig.pipeline->awaitsCapture());
    EXPECT_EQ(rig.timers.armedCount(), 0U);

    rig.pipeline->restartCapture();
    rig.run();
    rig.source->capture(240, rig.clock.now());
    rig.timers.advance(TimeSpan::milliseconds(5L));
    ASSERT_EQ(sender->sent.size(), 1U);
    // The third attempt carries generation 2: the one that failed in the encoder used up no
    // number, the first working capture was 1, and this restart is 2.
    EXPECT_EQ(sender->sent[0].header.generation, 2U);
    EXPECT_EQ(sender->sent[0].header.sequence, 0U);
}

TEST(DisplayMicrophonePipeline, ClosingClosesEverySenderAndLaterOnesAtOnce) {
    MicrophoneRig rig;
    const auto active = rig.sender();
    const auto away = rig.sender();
    rig.add(active);
    // An away listener is kept apart from the active ones, and closing has to reach both groups,
    // each sender once.
    rig.add(away, true);
    rig.pipeline->close();
    rig.run();
    EXPECT_EQ(active->closes, 1);
    EXPECT_EQ(away->closes, 1);
    EXPECT_EQ(rig.source->stops(), 1);
    const auto late = rig.sender();
    // A sender added after the close is closed at once instead of being left attached to nothing.
    rig.add(late);
    EXPECT_EQ(late->closes, 1);
    rig.pipeline->restartCapture();
    rig.run();
    // Still the one preparation from before the close: a closed pipeline does not start again.
    EXPECT_EQ(rig.source->preparations(), 1);
}

} // namespace
} // namespace ov::testing::display_microphone_pipeline_test
