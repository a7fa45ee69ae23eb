/*
 * Drives the V4L2 capture stream against a scripted device and checks what comes out: pictures,
 * time stamps, counters, events and the device calls made. A test may add steps to the script,
 * then opens a stream, configures it, starts it with a recording sink and waits on that sink while
 * the stream fills it. The sink's public lists are read without its lock, so the tests do this
 * only after stop().
 */
#include "camera/capture/V4L2CameraStream.h"

#include "camera/CameraTestKit.h"
#include "camera/device/PosixVideoDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <poll.h>

namespace ov::v4l2_camera_stream_test {

using namespace ov::camera;
using namespace ov::camera::testing;
using namespace std::chrono_literals;

/// Keeps what the stream hands over, and lets the test wait for it.
class RecordingSink final : public CameraStreamSink {
public:
    void streamDidCapture(std::shared_ptr<CameraPicture> picture, std::optional<std::int64_t> presentation) override {
        const std::lock_guard lock(mutex_);
        // The size is taken before the picture is moved away below. With keepPictures off, this
        // reference to the picture is let go when the call returns.
        sizes.push_back(picture->size());
        stamps.push_back(presentation);
        if (keepPictures) {
            pictures.push_back(std::move(picture));
        }
        events.push_back("picture");
        changed_.notify_all();
    }
    void streamStalled() override { note("stalled"); }
    void streamResumed() override { note("resumed"); }
    void streamEnded(int error, std::string_view call) override {
        // Number and call name are joined into one string, such as "ended 5 in VIDIOC_DQBUF" for
        // EIO on Linux, so a test can wait for the exact ending.
        note("ended " + std::to_string(error) + " in " + std::string(call));
    }

    /// Waits until `count` pictures came, or two seconds passed.
    bool waitForPictures(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return sizes.size() >= count; });
    }
    /// Waits until a picture of `size` came, or five seconds passed; returns how many had come then.
    std::optional<std::size_t> waitForSize(PixelSize size) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 5s, [&] { return std::find(sizes.begin(), sizes.end(), size) != sizes.end(); })) {
            return std::nullopt;
        }
        // Counted under the same lock as the search, so it includes the found picture and others
        // that came before the test woke; waiting for one more than this asks for a picture newer
        // than all of them.
        return sizes.size();
    }
    bool waitForEvent(const std::string& event) {
        std::unique_lock lock(mutex_);
        // Events are kept and never removed, so one that came before this call satisfies the wait
        // at once.
        return changed_.wait_for(lock, 5s, [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    std::vector<std::string> eventsSoFar() {
        const std::lock_guard lock(mutex_);
        return events;
    }

    // Set before start(), since the capture call reads it for each picture.
    bool keepPictures = false;
    std::vector<PixelSize> sizes;
    std::vector<std::optional<std::int64_t>> stamps;
    std::vector<std::shared_ptr<CameraPicture>> pictures;

private:
    void note(std::string event) {
        const std::lock_guard lock(mutex_);
        events.push_back(std::move(event));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events;
};

std::unique_ptr<V4L2CameraStream> openStream(const std::shared_ptr<ScriptedVideoDevice>& device) {
    int error = 0;
    // The caller keeps its own pointer to the device, so a test can still read the transcript
    // after the stream has stopped.
    auto opened = device->open(error);
    return std::make_unique<V4L2CameraStream>(std::move(opened));
}

// A node whose camera was unplugged answers "event pending, error and hang-up": it is gone, never an
// event to read.
TEST(V4L2CameraStream, ANodesPollAnswerSaysGoneBeforeABufferOrAnEvent) {
    using Readiness = VideoDevice::Readiness;
    const std::vector<std::pair<short, std::optional<Readiness>>> cases{
        {POLLPRI | POLLERR | POLLHUP, Readiness::gone},
        {POLLIN | POLLERR, Readiness::gone},
        {POLLHUP, Readiness::gone},
        {POLLNVAL, Readiness::gone},
        {POLLIN | POLLPRI, Readiness::buffer},
        {POLLPRI, Readiness::event},
        {0, std::nullopt},
    };
    for (const auto& [answer, expected] : cases) {
        EXPECT_EQ(readinessOfPoll(answer), expected) << "poll answer " << answer;
    }
}

TEST(V4L2CameraStream, TurnsMjpegIntoTheSamePicturesAsFfmpegsOwnConversion) {
    auto device = scriptedUsbCamera(3);
    OV_REQUIRE_FFMPEG(device);
    const auto expected = TestSourceFrames::nv12({640, 360}, 3, {640, 360});
    ASSERT_TRUE(expected);
    RecordingSink sink;
    auto stream = openStream(device);
    ASSERT_EQ(stream->configure({V4L2_PIX_FMT_MJPEG, {640, 360}, {}}, 30), 0);
    sink.keepPictures = true;
    // The pool's pictures stay with the sink: three of its four.
    ASSERT_EQ(stream->start({640, 360}, sink), 0);
    ASSERT_TRUE(sink.waitForPictures(3));
    stream->stop();
    for (std::size_t index = 0; index < 3; ++index) {
        // A likeness of 35 dB is asked for and not equal bytes, since two conversions of one JPEG
        // may round differently.
        EXPECT_GE(nv12Psnr(*sink.pictures[index], (*expected)[index]), 35.0) << "picture " << index;
    }
    // The whole list is compared, so an extra, absent or reordered call fails too. The buffers are
    // given back with a request for 0 once streaming is off.
    EXPECT_EQ(device->transcript(),
              (std::vector<std::string>{"S_FMT MJPG 640x360", "S_PARM 30", "REQBUFS 4", "STREAMON", "STREAMOFF", "REQBUFS 0"}));
}

TEST(V4L2CameraStream, KeepsYuyvLumaAsItCameAndScalesToTheRaster) {
    auto device = scriptedUsbCamera(2);
    OV_REQUIRE_FFMPEG(device);
    const auto yuyv = TestSourceFrames::yuyv({640, 360}, 2);
    RecordingSink sink;
    auto stream = openStream(device);
    ASSERT_EQ(stream->configure({V4L2_PIX_FMT_YUYV, {640, 360}, {}}, 30), 0);
    sink.keepPictures = true;
    ASSERT_EQ(stream->start({640, 360}, sink), 0);
    ASSERT_TRUE(sink.waitForPictures(1));
    stream->setRaster({1280, 720});
    // A picture already on its way keeps the old raster; the change holds from the first new one on.
    const auto firstScaled = sink.waitForSize({1280, 720});
    ASSERT_TRUE(firstScaled);
    ASSERT_TRUE(sink.waitForPictures(*firstScaled + 1));
    stream->stop();
    const auto& first = *sink.pictures[0];
    const auto luma = first.plane(0);
    std::size_t differing = 0;
    for (std::size_t row = 0; row < 360; ++row) {
        for (std::size_t column = 0; column < 640; ++column) {
            // YUYV holds two bytes for each pixel with luma first, so the pixel in row 1, column 2
            // is at (640 + 2) * 2 = 1284 in the source. The output is indexed by its own stride,
            // since its rows may be padded.
            differing += luma.bytes[row * luma.stride + column] != (*yuyv)[0][(row * 640 + column) * 2];
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(sink.sizes.back(), (PixelSize{1280, 720}));
}

// One kind of bad buffer: how to build it from a good JPEG, and the counter that must record it,
// held as a pointer to member so that one loop can check them all.
struct SurvivalCase {
    const char* name;
    std::function<ScriptedStep(const std::vector<std::uint8_t>& jpeg)> step;
    std::int64_t CameraStreamCounts::*counted;
};

// Each case queues its bad buffer twice and then waits for three pictures. Neither bad buffer
// yields one, so the three prove that the stream went on past both, and the case's counter must be
// exactly 2.
TEST(V4L2CameraStream, DropsBadBuffersAndCarriesOn) {
    // The values of a Buffer are, in order, its bytes, its used size, its time stamp and its error
    // mark.
    const std::vector<SurvivalCase> cases{
        {"used size 0", [](const auto&) { return ScriptedStep{ScriptedStep::Buffer{std::nullopt, 0u, {}, false}}; },
         &CameraStreamCounts::empty},
        {"used size beyond the buffer",
         [](const auto&) { return ScriptedStep{ScriptedStep::Buffer{std::nullopt, 1u << 30, {}, false}}; },
         &CameraStreamCounts::oversized},
        {"buffer marked in error", [](const auto&) { return ScriptedStep{ScriptedStep::Buffer{std::nullopt, {}, {}, true}}; },
         &CameraStreamCounts::empty},
        {"truncated JPEG",
         [](const auto& jpeg) {
             return ScriptedStep{ScriptedStep::Buffer{std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
                                                      {}, {}, false}};
         },
         &CameraStreamCounts::truncated},
        {"JPEG with its headers destroyed",
         [](const auto& jpeg) {
             auto broken = jpeg;
             // Bytes 2 to 599 are overwritten. The two-byte start marker and the tail stay, which
             // sets this case apart from the truncated one; the JPEG must have at least 600 bytes.
             std::fill(broken.begin() + 2, broken.begin() + 600, std::uint8_t{0x5A});
             return ScriptedStep{ScriptedStep::Buffer{broken, {}, {}, false}};
         },
         &CameraStreamCounts::corrupt},
        {"no JPEG at all",
         [](const auto&) { return ScriptedStep{ScriptedStep::Buffer{std::vector<std::uint8_t>(5000, 0xFF), {}, {}, false}}; },
         &CameraStreamCounts::truncated},
    };
    for (const auto& survival : cases) {
        SCOPED_TRACE(survival.name);
        auto device = scriptedUsbCamera(2);
        OV_REQUIRE_FFMPEG(device);
        const auto jpeg = TestSourceFrames::jpeg({640, 360}, 1);
        device->add(survival.step((*jpeg)[0]));
        device->add(survival.step((*jpeg)[0]));
        RecordingSink sink;
        auto stream = openStream(device);
        ASSERT_EQ(stream->configure({V4L2_PIX_FMT_MJPEG, {640, 360}, {}}, 30), 0);
        ASSERT_EQ(stream->start({640, 360}, sink), 0);
        ASSERT_TRUE(sink.waitForPictures(3));
        stream->stop();
        const auto counts = stream->counts();
        EXPECT_EQ(counts.*survival.counted, 2);
        EXPECT_GE(counts.delivered, 3);
        EXPECT_EQ(sink.sizes.front(), (PixelSize{640, 360}));
    }
}

TEST(V4L2CameraStream, HandsOverTimeStampsAsTheyCameForTheReceiverToJudge) {
    auto device = scriptedUsbCamera(2);
    OV_REQUIRE_FFMPEG(device);
    // The stamps jump from 5 * 10^9 to below zero and then far ahead; 4 * 10^18 still fits the
    // signed 64-bit limit of about 9.22 * 10^18. They must arrive unchanged and in the order they
    // were queued.
    device->add({ScriptedStep::Buffer{std::nullopt, {}, std::int64_t{5'000'000'000}, false}});
    device->add({ScriptedStep::Buffer{std::nullopt, {}, std::int64_t{-2'000'000'000}, false}});
    device->add({ScriptedStep::Buffer{std::nullopt, {}, std::int64_t{4'000'000'000'000'000'000}, false}});
    RecordingSink sink;
    auto stream = openStream(device);
    ASSERT_EQ(stream->configure({V4L2_PIX_FMT_MJPEG, {640, 360}, {}}, 30), 0);
    ASSERT_EQ(stream->start({640, 360}, sink), 0);
    ASSERT_TRUE(sink.waitForPictures(3));
    stream->stop();
    EXPECT_EQ(sink.stamps[0], std::int64_t{5'000'000'000});
    EXPECT_EQ(sink.stamps[1], std::int64_t{-2'000'000'000});
    EXPECT_EQ(sink.stamps[2], std::int64_t{4'000'000'000'000'000'000});
}

TEST(V4L2CameraStream, ReportsTheDeviceEndingMidStream) {
    // A device that vanishes is noticed while polling, one that fails is noticed while a buffer is
    // fetched, and the event names the call that told.
    const std::vector<std::pair<ScriptedStep, std::string>> cases{
        {ScriptedStep{ScriptedStep::Vanish{}}, "ended " + std::to_string(ENODEV) + " in poll"},
        {ScriptedStep{ScriptedStep::Fail{EIO}}, "ended " + std::to_string(EIO) + " in VIDIOC_DQBUF"},
    };
    for (const auto& [step, ending] : cases) {
        SCOPED_TRACE(ending);
        auto device = scriptedUsbCamera(2);
        OV_REQUIRE_FFMPEG(device);
        // One good buffer goes first, so that the ending comes in mid-stream.
        device->add({ScriptedStep::Buffer{}});
        device->add(step);
        RecordingSink sink;
        auto stream = openStream(device);
        ASSERT_EQ(stream->configure({V4L2_PIX_FMT_YUYV, {640, 360}, {}}, 30), 0);
        ASSERT_EQ(stream->start({640, 360}, sink), 0);
        ASSERT_TRUE(sink.waitForEvent(ending));
        stream->stop();
        EXPECT_EQ(sink.eventsSoFar().back(), ending);
    }
}

TEST(V4L2CameraStream, SaysWhenPicturesStopComingAndWhenTheyResume) {
    auto device = scriptedUsbCamera(2, 10ms);
    OV_REQUIRE_FFMPEG(device);
    device->add({ScriptedStep::Buffer{}});
    device->add({ScriptedStep::Pause{100ms}}); // shorter than a stall
    device->add({ScriptedStep::Buffer{}});
    // Long enough to be reported as a stall, unlike the pause above.
    device->add({ScriptedStep::Pause{600ms}});
    RecordingSink sink;
    auto stream = openStream(device);
    ASSERT_EQ(stream->configure({V4L2_PIX_FMT_YUYV, {640, 360}, {}}, 30), 0);
    ASSERT_EQ(stream->start({640, 360}, sink), 0);
    ASSERT_TRUE(sink.waitForEvent("resumed"));
    stream->stop();
    const auto events = sink.eventsSoFar();
    const auto stalled = std::find(events.begin(), events.end(), "stalled");
    ASSERT_NE(stalled, events.end());
    // Two pictures before the first stall mean that the 100 ms pause between them passed
    // unreported; had it counted, only one picture would stand before it.
    EXPECT_EQ(std::count(events.begin(), stalled, "picture"), 2) << "the short pause is no stall";
    EXPECT_EQ(std::count(events.begin(), events.end(), "stalled"), 1);
}

TEST(V4L2CameraStream, RefusesAFormatTheDeviceDoesNotGive) {
    auto device = scriptedUsbCamera(2, 20ms);
    OV_REQUIRE_FFMPEG(device);
    RecordingSink sink;
    auto stream = openStream(device);
    // A refusal leaves no format behind, and start() then answers EINVAL as well instead of
    // streaming.
    EXPECT_EQ(stream->configure({V4L2_PIX_FMT_MJPEG, {1920, 1080}, {}}, 30), EINVAL);
    EXPECT_FALSE(stream->format());
    EXPECT_EQ(stream->start({640, 360}, sink), EINVAL);
}

} // namespace ov::v4l2_camera_stream_test
