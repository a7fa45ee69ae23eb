/*
 * Feeds a CameraFrameReceiver by hand, with a source that does nothing and a clock that stands
 * still, and checks what reaches its output. Fixture::run() executes what open(), end() and
 * report() left queued on the io_context, while a picture given to sample() arrives without a run.
 * Recording turns each frame and event into one text line, so a single comparison covers order,
 * numbering, generation and width.
 */
#include "camera/capture/CameraFrameReceiver.h"

#include "core/concurrency/ManualClock.h"
#include "ports/testing/BlankPicture.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace ov::camera_frame_receiver_test {

using namespace ov::camera;

class Recording final : public CameraSourceOutput {
public:
    void cameraSourceDidCapture(CameraSource&, CapturedFrame frame) override {
        // "frame 2 g3 1" is sequence number 2, generation 3, a picture one pixel wide. The raster
        // is read without a check, so a frame lacking one must not get this far.
        lines.push_back("frame " + std::to_string(frame.sequence.value()) + " g" + std::to_string(frame.generation.value()) +
                        " " + std::to_string(frame.raster()->width));
        captured.push_back(frame.captured.nanoseconds());
    }
    void cameraSourceDidReport(CameraSource&, const CameraSourceEvent& event) override {
        if (const auto* started = std::get_if<CameraSourceEvent::Started>(&event.value)) {
            lines.push_back("started g" + std::to_string(started->request.generation.value()));
        } else {
            lines.push_back("event");
        }
    }
    std::vector<std::string> lines;
    std::vector<std::uint64_t> captured;
};

class NoSource final : public CameraSource {
public:
    AsyncQueue<CameraSourceState> stateUpdates() override { return AsyncQueue<CameraSourceState>{}; }
    void prepare(asio::any_io_executor, std::shared_ptr<CameraSourceOutput>) override {}
    void start(const CameraCaptureRequest&) override {}
    void stop() override {}
};

struct Fixture {
    asio::io_context queue;
    // Ten seconds from the clock's zero leaves room for stamps on both sides: 4 s is past, 50 s is
    // future.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(MonotonicInstant(10'000'000'000));
    std::shared_ptr<Recording> output = std::make_shared<Recording>();
    // The last test resets this pointer to make the source vanish, so the receiver may hold no
    // owning reference of its own.
    std::shared_ptr<NoSource> source = std::make_shared<NoSource>();
    // Declared last because members are initialised in order and this one takes all four above.
    std::shared_ptr<CameraFrameReceiver> receiver =
        std::make_shared<CameraFrameReceiver>(queue.get_executor(), output, source, clock);

    void sample(PixelSize size, std::optional<std::int64_t> stamp = std::nullopt) {
        receiver->captureOutput({std::make_shared<ov::testing::BlankPicture>(size), stamp});
    }
    void run() {
        // A context that has run out of work stays stopped, and without the restart a later run()
        // would return without executing anything.
        queue.restart();
        queue.run();
    }
};

CameraCaptureRequest request(std::int64_t width, std::int64_t height, std::uint64_t generation) {
    return {{width, height}, CaptureGeneration(generation)};
}

// No "started g1" is expected, as the end overtakes the queued part of the open, and the picture
// sampled next is dropped. Of the two opens before one run only the later, generation 3, starts.
// Dropped pictures use up no number, so numbering begins at 1 and has no gap.
TEST(CameraFrameReceiver, TakesEffectInTheOrderOfOpenAndEnd) {
    Fixture f;
    f.receiver->open(request(640, 360, 1));
    f.receiver->end(); // before the queued part of the open ran
    f.run();
    f.sample({640, 360});
    f.receiver->open(request(640, 360, 2));
    f.receiver->open(request(640, 360, 3));
    f.run();
    f.sample({640, 360});
    f.sample({1, 1}, std::nullopt);
    f.receiver->captureOutput({nullptr, std::nullopt}); // no picture: no number
    f.sample({640, 360});
    EXPECT_EQ(f.output->lines, (std::vector<std::string>{"started g3", "frame 1 g3 640", "frame 2 g3 1", "frame 3 g3 640"}));
}

TEST(CameraFrameReceiver, SkipsAtMostEightFramesOfTheOldSizeAfterTheRasterChanged) {
    struct Case {
        const char* name;
        std::vector<PixelSize> after;
        std::vector<std::string> expected;
    };
    const PixelSize old{1280, 720};
    const PixelSize wanted{1920, 1080};
    // Eight are skipped and take no number, so the ninth arrives as frame 2, following frame 1 of
    // generation 1: a new open does not restart the sequence.
    std::vector<PixelSize> nineOld(9, old);
    const std::vector<Case> cases{
        {"nine old frames: the ninth is delivered", nineOld, {"started g2", "frame 2 g2 1280"}},
        {"a new-size frame ends the skipping", {old, wanted, old}, {"started g2", "frame 2 g2 1920", "frame 3 g2 1280"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.receiver->open(request(1280, 720, 1));
        f.run();
        f.sample(old);
        f.output->lines.clear();
        f.receiver->open(request(1920, 1080, 2));
        f.run();
        for (const auto size : c.after) {
            f.sample(size);
        }
        EXPECT_EQ(f.output->lines, c.expected);
    }
}

// The first request takes a size it did not ask for. For the second, the size last delivered
// counts, 1920, not the 1280 last requested.
TEST(CameraFrameReceiver, SkipsNothingForAFirstRequestOrAnUnchangedRaster) {
    Fixture f;
    f.receiver->open(request(1280, 720, 1));
    f.run();
    f.sample({1920, 1080});
    f.receiver->open(request(1920, 1080, 2)); // the size already delivered
    f.run();
    f.sample({1920, 1080});
    EXPECT_EQ(f.output->lines, (std::vector<std::string>{"started g1", "frame 1 g1 1920", "started g2", "frame 2 g2 1920"}));
}

TEST(CameraFrameReceiver, StampsNoFrameInTheFutureOrBeforeTheClocksStart) {
    Fixture f;
    f.receiver->open(request(640, 360, 1));
    f.run();
    const std::uint64_t now = f.clock->now().nanoseconds();
    const std::vector<std::pair<std::optional<std::int64_t>, std::uint64_t>> cases{
        {std::int64_t{4'000'000'000}, 4'000'000'000},         // in the past: kept
        {std::int64_t{3'000'000'000}, 3'000'000'000},         // going backwards: kept as it came
        {std::int64_t{50'000'000'000}, now},                  // in the future: now
        {std::int64_t{-5}, now},                              // negative: now
        {std::nullopt, now},                                  // none: now
    };
    for (const auto& [stamp, expected] : cases) {
        f.sample({640, 360}, stamp);
        EXPECT_EQ(f.output->captured.back(), expected);
    }
}

TEST(CameraFrameReceiver, DropsFramesAndEventsOnceTheSourceIsGone) {
    Fixture f;
    f.receiver->open(request(640, 360, 1));
    f.run();
    f.source.reset();
    f.sample({640, 360});
    f.receiver->report(CameraSourceEvent{CameraSourceEvent::Stopped{}});
    f.run();
    EXPECT_EQ(f.output->lines, std::vector<std::string>{"started g1"});
}

} // namespace ov::camera_frame_receiver_test
