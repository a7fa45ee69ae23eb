/*
 * Sends 200 frames through a receiver bound to a strand over two pool threads while a third thread
 * keeps feeding the pipeline cursor samples and clock offsets and closing its statistics windows.
 * The main thread waits until the fake presenter holds every frame, then reports each as
 * presented. It stops the pipeline and joins the threads before it reads the recorded events,
 * among which just one may announce a first shown frame.
 */
#include "pipeline/environment/SteadyPipelineTimer.h"
#include "pipeline/support/PictureRig.h"

#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <variant>

namespace ov::testing::display_pipeline_threads_test {
namespace {

/// The steady clock, for a test that runs on real threads.
class SteadyTestClock final : public ClockService {
public:
    MonotonicInstant now() const override {
        return MonotonicInstant(static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()));
    }
    WallClockDate wallTime() const override { return WallClockDate(0.0); }
    // Finishes at once whatever the instant, so nothing awaited on this clock takes real time; the
    // timers come from a factory of their own.
    asio::awaitable<void> sleep(MonotonicInstant) override { co_return; }
};

TEST(DisplayPipelineThreads, FramesOnAPoolStrandAndStatisticsFromAnotherThreadMeetOnlyUnderTheLock) {
    asio::io_context context(2);
    // Without this guard run() would return as soon as the context had nothing to do, and the pool
    // could end before the first frame is delivered.
    auto work = asio::make_work_guard(context);
    std::vector<std::jthread> pool;
    for (int index = 0; index < 2; ++index) {
        pool.emplace_back([&context] { context.run(); });
    }
    SteadyTestClock clock;
    SteadyPipelineTimerFactory timers;
    RecordingLogSink log;
    // Two threads run the context, so the strand is what keeps its handlers from overlapping; one
    // handler and the next may still run on different threads.
    auto strand = asio::make_strand(context);
    auto receiver = std::make_shared<FakeFrameReceiver>(strand, 0);
    auto assembler = std::make_shared<FakeFrameAssembler>();
    auto presenter = std::make_shared<FakeFramePresenter>();
    auto recording = std::make_unique<RecordingPipelineOutput>();
    RecordingPipelineOutput& output = *recording; // owned by the pipeline, which outlives the reading below
    auto pipeline = DisplayPipeline::make(receiver, assembler, presenter, PipelineEnvironment{&clock, &timers, &log, nullptr},
                                          std::move(recording));
    pipeline->configure(PictureScript::rawProfile(), CaptureGeneration(1));

    constexpr std::uint64_t frameCount = 200;
    std::jthread statistics([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            pipeline->recordCursor(CursorSample{});
            pipeline->updateClockOffset(ClockOffsetEstimate{TimeSpan::milliseconds(1L), TimeSpan::milliseconds(2L)});
            static_cast<void>(pipeline->closeStatisticsWindow(LinkKind::ethernet, ProcessResources{}));
            static_cast<void>(pipeline->closeTallyWindow());
        }
    });
    for (std::uint64_t sequence = 1; sequence <= frameCount; ++sequence) {
        receiver->deliverFrame(PictureScript::raw(sequence), PictureScript::rawBody());
    }
    // A safety net only: the frames arrive as fast as the pool runs them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (presenter->presented().size() < frameCount && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(presenter->presented().size(), frameCount);
    // Reported from this thread, not from the pool, while the statistics thread is still closing
    // windows.
    for (std::uint64_t sequence = 1; sequence <= frameCount; ++sequence) {
        presenter->reportPresented(PresentedFrame{FrameSequenceNumber(sequence), {}, 0, false});
    }
    pipeline->stop();
    statistics.request_stop();
    statistics.join();
    // Dropping the guard lets run() return once the queued handlers are done, and clearing the
    // pool then joins both threads, as a jthread does on destruction. In the other order the join
    // would wait forever.
    work.reset();
    pool.clear();
    const auto events = output.take();
    // Which frame counts as the first depends on how the pool interleaves the configuration with the first
    // frames; what must hold is that the generation's first shown frame is reported exactly once.
    std::size_t firstShown = 0;
    for (const auto& event : events) {
        if (const auto* shown = std::get_if<DisplayPipelineEvent::FirstFrameShown>(&event.value)) {
            EXPECT_EQ(shown->generation, CaptureGeneration(1));
            EXPECT_GE(shown->sequence.value(), 1U);
            EXPECT_LE(shown->sequence.value(), frameCount);
            ++firstShown;
        }
    }
    EXPECT_EQ(firstShown, 1U);
}

} // namespace
} // namespace ov::testing::display_pipeline_threads_test
