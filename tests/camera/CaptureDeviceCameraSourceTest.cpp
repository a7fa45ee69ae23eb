/*
 * Runs a CaptureDeviceCameraSource against scripted video devices and a scripted camera directory,
 * and checks the states it publishes, the frames and events it delivers and the lines it logs.
 * Tests that need a camera put it into the Fixture's devices and directory before they make the
 * source, then hand the source a RecordingOutput to capture into. The source works on the runtime
 * while the test thread waits: on the output's condition variable, on a future for the next state,
 * or by polling. Requests carry a generation number, which ties a "started" event or a frame back
 * to the start that caused it.
 */
#include "camera/capture/CaptureDeviceCameraSource.h"

#include "camera/CameraTestKit.h"
#include "camera/testing/ScriptedCameraDirectory.h"
#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <iostream>
#include <future>
#include <mutex>
#include <optional>

namespace ov::capture_device_camera_source_test {

using namespace ov::camera;
using namespace ov::camera::testing;
using namespace std::chrono_literals;

/// Keeps the frames and events the source delivers, with what the test waits for.
class RecordingOutput final : public CameraSourceOutput {
public:
    // Copies out the few facts the tests compare, so no picture is kept. The raster is
    // dereferenced unchecked: a frame delivered here must have one.
    void cameraSourceDidCapture(CameraSource&, CapturedFrame frame) override {
        const std::lock_guard lock(mutex_);
        frames.push_back({frame.sequence.value(), frame.generation.value(), *frame.raster(), frame.captured});
        changed_.notify_all();
    }
    // Flattens an event to one string, so that a test can compare a whole history with a list of
    // literals: generation 2 starting becomes "started g2". An event that is neither Started nor
    // Failed is recorded as "stopped".
    void cameraSourceDidReport(CameraSource&, const CameraSourceEvent& event) override {
        const std::lock_guard lock(mutex_);
        if (const auto* started = std::get_if<CameraSourceEvent::Started>(&event.value)) {
            events.push_back("started g" + std::to_string(started->request.generation.value()));
        } else if (const auto* failed = std::get_if<CameraSourceEvent::Failed>(&event.value)) {
            events.push_back("failed " + CameraCaptureSession::describe(failed->failure));
        } else {
            events.push_back("stopped");
        }
        changed_.notify_all();
    }
    // The predicate runs with mutex_ held, so it reads frames and events directly; calling
    // frameCount() or eventsNow() in it would lock the same mutex twice. It is checked on entry,
    // after a frame or event arrives and once more at the limit. A predicate over something else,
    // such as the log, is therefore not woken by a change there.
    bool waitFor(std::function<bool()> done, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, done);
    }
    // Searches the whole history, so an event that came before the call counts and returns at
    // once. It can't tell a second identical event from the first, which is why repeated starts
    // use new generations.
    bool waitForEvent(const std::string& event) {
        return waitFor([&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    // The count is the total since the output was made, not the number of frames after this call.
    bool waitForFrames(std::size_t count) {
        return waitFor([&] { return frames.size() >= count; });
    }
    // Returns a copy made under the lock, so the caller can compare it while further events
    // arrive.
    std::vector<std::string> eventsNow() {
        const std::lock_guard lock(mutex_);
        return events;
    }
    std::size_t frameCount() {
        const std::lock_guard lock(mutex_);
        return frames.size();
    }

    struct Frame {
        std::uint64_t sequence;
        std::uint64_t generation;
        PixelSize raster;
        MonotonicInstant captured;
    };
    // Both lists are written under mutex_. They are public so that predicates given to waitFor can
    // read them while it holds the lock.
    std::vector<Frame> frames;
    std::vector<std::string> events;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

/// The next state of a stream, read on the runtime.
std::optional<CameraSourceState> nextState(IoRuntime& runtime, AsyncQueue<CameraSourceState>& states) {
    // Carries the result from the coroutine on the runtime to the test thread, which blocks on the
    // future.
    std::promise<std::optional<CameraSourceState>> promise;
    auto got = promise.get_future();
    asio::co_spawn(
        runtime.executor(),
        [&]() -> asio::awaitable<void> { promise.set_value(co_await states.next()); }, asio::detached);
    // The limit turns a state that never comes into an empty result, which equals no expected
    // state, so the comparison in the test fails instead of hanging.
    if (got.wait_for(5s) != std::future_status::ready) {
        return std::nullopt;
    }
    return got.get();
}

// The bus and vendor are the same for every node made here, so two nodes differ only in path,
// fixed flag and serial. The unplug test gives its two cameras different serials for that reason.
CameraNodeFacts usbNode(std::string node, bool fixed = false, std::string serial = "") {
    return {std::move(node), "usb", fixed, "Scripted Vendor", std::move(serial)};
}

// Owns what a source needs and starts the runtime at once. A test that wants to read the log
// assigns its own sink before makeSource(), since that is where the log is handed over.
struct Fixture {
    Fixture() { runtime.start(); }
    // Lets go of the source while the runtime still runs, and only then stops and joins it. The
    // tests declare their own source pointer after the fixture, so that one is already gone and
    // this reset drops the last reference held on the test's side.
    ~Fixture() {
        source.reset();
        runtime.stop();
        runtime.join();
    }
    // Also keeps the source in the fixture, because prepared() works on that member: it must be
    // called after this.
    std::shared_ptr<CaptureDeviceCameraSource> makeSource() {
        source = CaptureDeviceCameraSource::make(runtime.executor(), log,
                                                 {devices, directory, std::make_shared<UptimeClock>()});
        return source;
    }
    std::shared_ptr<RecordingOutput> prepared() {
        auto output = std::make_shared<RecordingOutput>();
        // The strand keeps handlers run through it from overlapping, even when the runtime has
        // several threads to run them on.
        source->prepare(asio::make_strand(runtime.executor()), output);
        return output;
    }

    // Declared first and so destroyed last: the devices, directory, log and source go before the
    // runtime they are used with.
    IoRuntime runtime{2};
    std::shared_ptr<ScriptedVideoDevices> devices = std::make_shared<ScriptedVideoDevices>();
    std::shared_ptr<ScriptedCameraDirectory> directory = std::make_shared<ScriptedCameraDirectory>();
    std::shared_ptr<LogSink> log = std::make_shared<NullLog>();
    std::shared_ptr<CaptureDeviceCameraSource> source;

    class NullLog final : public LogSink {
    public:
        void record(LogEntry) override {}
    };
};

// Spares the tests the wrapping of a plain number in CaptureGeneration.
CameraCaptureRequest request(PixelSize raster, std::uint64_t generation) {
    return {raster, CaptureGeneration(generation)};
}

// The state expected of a camera from scriptedUsbCamera() with its privacy switch open: of its
// 640×360 and 1280×720 sizes and its 30 and 15 frames per second, the larger of each. The last
// argument is the suspended flag, true when the switch is closed.
const CameraSourceState hd = CameraSourceState::availableCamera({{1280, 720}, FrameRate(30)}, false);

TEST(CaptureDeviceCameraSource, SaysThereIsNoCameraAndFailsAStartWithNoCamera) {
    Fixture fixture;
    auto source = fixture.makeSource();
    auto first = source->stateUpdates();
    EXPECT_EQ(nextState(fixture.runtime, first), CameraSourceState::noCamera());
    // A later subscriber is told the present state too, without waiting for a change.
    auto second = source->stateUpdates();
    EXPECT_EQ(nextState(fixture.runtime, second), CameraSourceState::noCamera());
    // The two subscriptions share a single follow of the directory.
    EXPECT_EQ(fixture.directory->follows(), 1);
    source->stop(); // nothing runs: nothing is reported
    auto output = fixture.prepared();
    source->start(request({640, 360}, 1));
    ASSERT_TRUE(output->waitForEvent("failed noCamera"));
    // Comparing the whole list also proves that the stop() before the start left no event behind.
    EXPECT_EQ(output->eventsNow(), std::vector<std::string>{"failed noCamera"});
}

TEST(CaptureDeviceCameraSource, CapturesNumberedFramesOfTheRequestAndStops) {
    Fixture fixture;
    auto camera = scriptedUsbCamera(4, 5ms);
    OV_REQUIRE_FFMPEG(camera);
    fixture.devices->add("/dev/video0", camera);
    fixture.directory->setNodes({usbNode("/dev/video0")});
    auto source = fixture.makeSource();
    source->start(request({640, 360}, 1)); // before any prepare: nothing
    auto output = fixture.prepared();
    auto states = source->stateUpdates();
    EXPECT_EQ(nextState(fixture.runtime, states), hd);
    source->start(request({640, 360}, 2));
    ASSERT_TRUE(output->waitForFrames(10));
    source->start(request({1280, 720}, 3)); // replaces the running request
    ASSERT_TRUE(output->waitForEvent("started g3"));
    // Waits for a frame of the new generation, so that the checks below have frames of both sizes
    // to look at.
    ASSERT_TRUE(output->waitFor([&] { return output->frames.back().generation == 3; }));
    source->stop();
    ASSERT_TRUE(output->waitForEvent("stopped"));
    // The exact list carries two more checks: the start made before prepared() left no "started
    // g1", and replacing generation 2 by 3 reported no "stopped" in between.
    EXPECT_EQ(output->eventsNow(), (std::vector<std::string>{"started g2", "started g3", "stopped"}));
    // Copied without the lock, which relies on no frame being delivered after "stopped".
    const auto frames = output->frames;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        // Numbers run from 1 without a gap and do not begin again with a new generation: if
        // generation 2 ended at 12, the first frame of generation 3 is 13.
        EXPECT_EQ(frames[index].sequence, index + 1);
        // Generation 3 must arrive at 1280×720 although the scripted JPEGs are 640×360 pictures:
        // the raster follows the request, not the size the camera happened to send.
        const PixelSize expected = frames[index].generation == 2 ? PixelSize{640, 360} : PixelSize{1280, 720};
        EXPECT_EQ(frames[index].raster, expected);
    }
    const auto transcript = camera->transcript();
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "STREAMON"), 2) << "a new format restarts the stream";
    // Giving back the buffers is the last call the device sees, so nothing touches it after the
    // stop.
    EXPECT_EQ(transcript.back(), "REQBUFS 0");
}

// Runs the same unplug twice, since the failure reported depends on whether another camera can be
// chosen: with one, the capture failed but a new start can work; without one, there is no camera.
TEST(CaptureDeviceCameraSource, ReportsAnUnpluggedCameraAsTheChoiceDecides) {
    for (const bool anotherCamera : {true, false}) {
        SCOPED_TRACE(anotherCamera ? "another camera is there" : "no other camera");
        Fixture fixture;
        auto camera = scriptedUsbCamera(2, 5ms);
        OV_REQUIRE_FFMPEG(camera);
        fixture.devices->add("/dev/video0", camera);
        std::vector<CameraNodeFacts> nodes{usbNode("/dev/video0", false, "first")};
        if (anotherCamera) {
            // Needs no check of its own for missing pictures: the call above made and cached them
            // for the same count of 2, so this one finds them too.
            fixture.devices->add("/dev/video2", scriptedUsbCamera(2, 5ms));
            nodes.push_back(usbNode("/dev/video2", false, "second"));
        }
        fixture.directory->setNodes(nodes);
        auto source = fixture.makeSource();
        auto output = fixture.prepared();
        auto states = source->stateUpdates();
        EXPECT_EQ(nextState(fixture.runtime, states), hd);
        source->start(request({640, 360}, 1));
        ASSERT_TRUE(output->waitForFrames(3));
        // Comes after three frames, so that it strikes a running capture and not the start.
        camera->vanish();
        const std::string failure = anotherCamera ? "failed captureFailed(code: -11814)" : "failed noCamera";
        ASSERT_TRUE(output->waitForEvent(failure));
        if (!anotherCamera) {
            EXPECT_EQ(nextState(fixture.runtime, states), CameraSourceState::noCamera());
        } else {
            source->start(request({640, 360}, 2)); // the other camera
            ASSERT_TRUE(output->waitForEvent("started g2"));
        }
    }
}

TEST(CaptureDeviceCameraSource, FailsOnlyAnInterruptionOfASecondOrMore) {
    Fixture fixture;
    auto camera = scriptedUsbCamera(2, 10ms);
    OV_REQUIRE_FFMPEG(camera);
    fixture.devices->add("/dev/video0", camera);
    fixture.directory->setNodes({usbNode("/dev/video0")});
    auto source = fixture.makeSource();
    auto output = fixture.prepared();
    source->start(request({640, 360}, 1));
    ASSERT_TRUE(output->waitForFrames(2));
    camera->add({ScriptedStep::Pause{700ms}}); // a stall of about 450 ms: the capture goes on
    // Read after the pause was queued, so that the frames awaited next are mostly ones from beyond
    // the stall.
    const auto before = output->frameCount();
    // With 4 frames before, this needs at least 10. The size is read directly because waitFor
    // already holds the lock that frameCount() would take.
    ASSERT_TRUE(output->waitFor([&] { return output->frames.size() > before + 5; }));
    camera->add({ScriptedStep::Pause{2000ms}});
    ASSERT_TRUE(output->waitForEvent("failed captureFailed(code: -11803)"));
    // A single failure in the list shows that the short stall reported nothing, not even a second
    // start.
    EXPECT_EQ(output->eventsNow(), (std::vector<std::string>{"started g1", "failed captureFailed(code: -11803)"}));
}

// Each way the device refuses a start, or fails a running capture: the failure reported, and the
// log line that says which call failed and the system's reason.
TEST(CaptureDeviceCameraSource, MapsTheDevicesRefusalsToFailuresAndLogsTheCallAndItsReason) {
    struct Case {
        // Makes the camera refuse; called before the start or, for midCapture, after the first
        // frame.
        std::function<void(ScriptedVideoDevice&)> refuse;
        /// The refusal comes once the capture runs.
        bool midCapture;
        std::string failure;
        // The failure, then the call that failed and the system's text for the error, as in
        // "notAuthorized; open: Permission denied". The prefix "The camera stopped: " is added
        // when the line is looked for.
        std::string line;
    };
    // These two build the refuse functions of the table: opens(EBUSY) makes opening the device
    // fail with EBUSY, refuses(VIDIOC_S_FMT, EBUSY) makes that one ioctl fail with it.
    const auto opens = [](int error) { return [error](ScriptedVideoDevice& camera) { camera.failOpens(error); }; };
    const auto refuses = [](unsigned long call, int error) {
        return [call, error](ScriptedVideoDevice& camera) { camera.refuse(call, error); };
    };
    const std::string stopped = "The camera stopped: ";
    // The failure depends on both the call and the error: EIO gives -11800 from open and
    // VIDIOC_DQBUF but -11803 from VIDIOC_STREAMON, while EBUSY gives -11815 from open and
    // VIDIOC_S_FMT alike.
    const std::vector<Case> cases{
        {opens(EBUSY), false, "captureFailed(code: -11815)", "captureFailed(code: -11815); open: Device or resource busy"},
        {opens(EACCES), false, "notAuthorized", "notAuthorized; open: Permission denied"},
        {opens(EIO), false, "captureFailed(code: -11800)", "captureFailed(code: -11800); open: Input/output error"},
        {refuses(VIDIOC_STREAMON, ENOSPC), false, "captureFailed(code: -11803)",
         "captureFailed(code: -11803); VIDIOC_STREAMON: No space left on device (the USB bus has no bandwidth left for "
         "this camera)"},
        {refuses(VIDIOC_STREAMON, EIO), false, "captureFailed(code: -11803)",
         "captureFailed(code: -11803); VIDIOC_STREAMON: Input/output error"},
        {refuses(VIDIOC_STREAMON, EINVAL), false, "captureFailed(code: -11803)",
         "captureFailed(code: -11803); VIDIOC_STREAMON: Invalid argument"},
        {refuses(VIDIOC_STREAMON, EPIPE), false, "captureFailed(code: -11803)",
         "captureFailed(code: -11803); VIDIOC_STREAMON: Broken pipe"},
        {refuses(VIDIOC_S_FMT, EBUSY), false, "captureFailed(code: -11815)",
         "captureFailed(code: -11815); VIDIOC_S_FMT: Device or resource busy"},
        {refuses(VIDIOC_REQBUFS, ENOMEM), false, "captureFailed(code: -11800)",
         "captureFailed(code: -11800); VIDIOC_REQBUFS: Cannot allocate memory"},
        {[](ScriptedVideoDevice& camera) { camera.add({ScriptedStep::Fail{EIO}}); }, true, "captureFailed(code: -11800)",
         "captureFailed(code: -11800); VIDIOC_DQBUF: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Fixture fixture;
        auto log = std::make_shared<RecordingLogSink>();
        fixture.log = log;
        auto camera = scriptedUsbCamera(2, 5ms);
        OV_REQUIRE_FFMPEG(camera);
        fixture.devices->add("/dev/video0", camera);
        fixture.directory->setNodes({usbNode("/dev/video0")});
        auto source = fixture.makeSource();
        auto output = fixture.prepared();
        auto states = source->stateUpdates();
        // Waits until the source has looked at the camera and found it usable. Refusing opens any
        // earlier could spoil that look instead of the start under test.
        EXPECT_EQ(nextState(fixture.runtime, states), hd);
        if (c.midCapture) {
            source->start(request({640, 360}, 1));
            ASSERT_TRUE(output->waitForFrames(1));
        }
        c.refuse(*camera);
        if (!c.midCapture) {
            source->start(request({640, 360}, 1));
        }
        ASSERT_TRUE(output->waitForEvent("failed " + c.failure));
        // Waited for rather than checked once, so that the test does not depend on whether the
        // event or its log line comes first.
        EXPECT_TRUE(output->waitFor([&] { return log->contains(stopped + c.line); })) << log->messages(LogCategory::capture).back();
    }
}

// Cameras that are there but cannot serve: each says which camera it is and what it offered, and
// one this account may not open is a camera not allowed, never no camera.
TEST(CaptureDeviceCameraSource, NamesTheCameraAndWhatItOfferedWhereItCannotServe) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ScriptedVideoDevice>()> camera;
        // Whether the node refuses to be opened from the beginning, unlike the refusals above,
        // which come after the camera was found.
        bool denied;
        // Optional only so that it compares directly with what nextState() returns.
        std::optional<CameraSourceState> state;
        std::string failure;
        // Pieces that must each occur somewhere in the log; a piece need not be a whole line.
        std::vector<std::string> lines;
    };
    // Builds a camera that offers just the given formats and serves the same single frame for each
    // of them; without a frame argument that frame is empty.
    const auto onlyFormats = [](std::vector<V4L2Format> formats, std::vector<std::uint8_t> frame = {}) {
        ScriptedCamera camera;
        camera.formats = std::move(formats);
        camera.frameInterval = 10ms;
        for (const auto& format : camera.formats) {
            camera.frames[format.pixelFormat] = {frame};
        }
        return camera;
    };
    // A buffer that starts and ends as a JPEG and holds nothing a decoder reads.
    std::vector<std::uint8_t> garbage(4096, 0x5A);
    garbage[0] = 0xFF, garbage[1] = 0xD8, garbage[garbage.size() - 2] = 0xFF, garbage[garbage.size() - 1] = 0xD9;
    // The state of a camera whose only format is 640×360 MJPEG at 30 frames per second.
    const auto vga = CameraSourceState::availableCamera({{640, 360}, FrameRate(30)}, false);
    // The line on undecodable frames is split in two around the number of refused JPEGs, which
    // varies with timing. The functions that make the cameras capture onlyFormats and garbage by
    // reference, so they may run only while this test's locals live.
    const std::vector<Case> cases{
        {"a node that refuses opening", [] { return scriptedUsbCamera(2, 5ms); }, true, CameraSourceState::noCamera(),
         "notAuthorized",
         {"The camera node /dev/video0 may not be opened by this account: Permission denied",
          "No camera this account may open is present: computers that ask are told the camera is not allowed"}},
        {"undecodable frames",
         [&] { return std::make_shared<ScriptedVideoDevice>(onlyFormats({{V4L2_PIX_FMT_MJPEG, {640, 360}, {{30, 30}}}}, garbage)); },
         false, vga, "captureFailed(code: -11803)",
         {"The camera stopped: captureFailed(code: -11803); Scripted Camera gave no picture for 1 s; of its buffers 0 "
          "were pictures, ",
          " JPEGs the decoder refused"}},
        {"no usable format",
         [&] {
             // Neither format counts as usable: YUYV is offered at 15 frames per second only, and
             // H264 is not converted. The log line has to name both, so that a user can see why
             // the camera was passed over.
             return std::make_shared<ScriptedVideoDevice>(
                 onlyFormats({{V4L2_PIX_FMT_YUYV, {640, 360}, {{15, 15}}}, {V4L2_PIX_FMT_H264, {1920, 1080}, {{30, 30}}}}));
         },
         false, CameraSourceState::noCamera(), "noCamera",
         {"No usable camera is present (Scripted Camera at /dev/video0 offers YUYV 640x360 at 15.00; H264 (not "
          "converted)): computers that ask are told none is available"}},
        {"a substituted format",
         [&] {
             auto camera = onlyFormats({{V4L2_PIX_FMT_MJPEG, {640, 360}, {{30, 30}}}});
             // The list of formats still offers MJPEG, so the camera is published as available;
             // the mismatch shows only when a start sets the format and gets YUYV 320×240 back.
             camera.answersEverySetWith = V4L2Format{V4L2_PIX_FMT_YUYV, {320, 240}, {}};
             return std::make_shared<ScriptedVideoDevice>(std::move(camera));
         },
         false, vga, "captureFailed(code: -11864)",
         {"The camera stopped: captureFailed(code: -11864); VIDIOC_S_FMT: Scripted Camera answered YUYV 320x240 when "
          "asked for MJPG 640x360"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        auto log = std::make_shared<RecordingLogSink>();
        fixture.log = log;
        auto camera = c.camera();
        OV_REQUIRE_FFMPEG(camera);
        fixture.devices->add("/dev/video0", camera);
        fixture.devices->denyAccess("/dev/video0", c.denied);
        fixture.directory->setNodes({usbNode("/dev/video0")});
        auto source = fixture.makeSource();
        auto output = fixture.prepared();
        auto states = source->stateUpdates();
        // Only cameras that look usable from outside are published as available. Undecodable
        // frames and a substituted format come to light at the start, so those two cases expect a
        // camera here and a failure below.
        EXPECT_EQ(nextState(fixture.runtime, states), c.state);
        source->start(request({640, 360}, 1));
        EXPECT_TRUE(output->waitForEvent("failed " + c.failure)) << ::testing::PrintToString(output->eventsNow());
        for (const auto& line : c.lines) {
            EXPECT_TRUE(output->waitFor([&] { return log->contains(line); }))
                << line << "\n" << ::testing::PrintToString(log->messages(LogCategory::capture));
        }
        // The reason logged has to be the specific one from the table, not the bare text of
        // EINVAL.
        EXPECT_FALSE(log->contains("Invalid argument"));
    }
}

// The kernel keeps 31 bytes of a camera's name, cutting it where they end, even inside a character.
TEST(CaptureDeviceCameraSource, NamesACameraWhoseNameWasCutWithAnEllipsis) {
    // The second name is exactly 31 bytes and so counts as cut. The third is cut after "much " and
    // the fourth after "l'écran ", each losing the trailing space before the ellipsis. In the
    // last, 8 bytes and twelve two-byte letters make 32, so the cut splits the twelfth letter and
    // eleven are shown. The first has 17 bytes and stays as it is.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Integrated Camera", "Integrated Camera"},
        {"Integrated_Webcam_HD: Integrate", "Integrated_Webcam_HD: Integrate\u2026"},
        {"HD Pro Webcam C920 with a much longer name", "HD Pro Webcam C920 with a much\u2026"},
        {"Caméra intégrée de l'écran très", "Caméra intégrée de l'écran\u2026"},
        {"Kamera: \u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4", "Kamera: \u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u2026"},
    };
    for (const auto& [card, shown] : cases) {
        SCOPED_TRACE(card);
        Fixture fixture;
        auto log = std::make_shared<RecordingLogSink>();
        fixture.log = log;
        auto camera = scriptedUsbCamera(2, 5ms, card);
        OV_REQUIRE_FFMPEG(camera);
        fixture.devices->add("/dev/video0", camera);
        fixture.directory->setNodes({usbNode("/dev/video0")});
        auto source = fixture.makeSource();
        auto output = fixture.prepared();
        auto states = source->stateUpdates();
        EXPECT_EQ(nextState(fixture.runtime, states), hd);
        // Read once without waiting: the camera must have been named in the log by the time its
        // state is published.
        const auto lines = log->messages(LogCategory::capture);
        // Compares whole messages, because a search for a part would also accept a short name that
        // wrongly got an ellipsis.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "The camera is " + shown), lines.end());
    }
}

// A closed switch marks the camera suspended but does not make it unavailable: a start still
// succeeds and frames still come, and opening the switch during the capture publishes the change.
TEST(CaptureDeviceCameraSource, PublishesThePrivacySwitchAsSuspended) {
    Fixture fixture;
    auto camera = scriptedUsbCamera(2, 10ms);
    OV_REQUIRE_FFMPEG(camera);
    camera->setPrivacy(true);
    fixture.devices->add("/dev/video0", camera);
    fixture.directory->setNodes({usbNode("/dev/video0")});
    auto source = fixture.makeSource();
    auto output = fixture.prepared();
    auto states = source->stateUpdates();
    EXPECT_EQ(nextState(fixture.runtime, states), CameraSourceState::availableCamera({{1280, 720}, FrameRate(30)}, true));
    source->start(request({640, 360}, 1));
    ASSERT_TRUE(output->waitForFrames(2));
    camera->setPrivacy(false);
    EXPECT_EQ(nextState(fixture.runtime, states), hd);
}

TEST(CaptureDeviceCameraSource, FollowsThePrivacySwitchWhileNoCaptureRunsAndAfterOne) {
    Fixture fixture;
    auto camera = scriptedUsbCamera(2, 10ms);
    OV_REQUIRE_FFMPEG(camera);
    camera->setPrivacy(false);
    fixture.devices->add("/dev/video0", camera);
    fixture.directory->setNodes({usbNode("/dev/video0")});
    auto source = fixture.makeSource();
    auto states = source->stateUpdates();
    const auto suspended = CameraSourceState::availableCamera({{1280, 720}, FrameRate(30)}, true);
    EXPECT_EQ(nextState(fixture.runtime, states), hd);
    // Nothing prepared, nothing captured: the switch alone changes the state, either way.
    camera->setPrivacy(true);
    EXPECT_EQ(nextState(fixture.runtime, states), suspended);
    camera->setPrivacy(false);
    EXPECT_EQ(nextState(fixture.runtime, states), hd);

    // Closed during a capture and opened once it has stopped: the computers hear of both.
    auto output = fixture.prepared();
    source->start(request({640, 360}, 1));
    ASSERT_TRUE(output->waitForFrames(2));
    camera->setPrivacy(true);
    EXPECT_EQ(nextState(fixture.runtime, states), suspended);
    // Four in total, two more than were awaited before the switch closed.
    EXPECT_TRUE(output->waitForFrames(4)) << "the switch stopped the capture";
    source->stop();
    ASSERT_TRUE(output->waitForEvent("stopped"));
    camera->setPrivacy(false);
    EXPECT_EQ(nextState(fixture.runtime, states), hd);
    // The switch was followed without the stream being turned on again for it.
    EXPECT_FALSE(camera->isStreaming());
    // Switch changes show up as states only; the output hears of nothing but the start and the
    // stop.
    EXPECT_EQ(output->eventsNow(), (std::vector<std::string>{"started g1", "stopped"}));
}

// Polls every 2 ms for conditions that have nothing to notify the test, such as the device's read
// count or a log line. The condition is checked before the time, so it is tried at least once even
// with a limit of zero.
bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds within = 5s) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

/// A camera whose privacy switch the source follows, no capture running, its watch past its first
/// event and waiting.
struct WatchedCamera : ::testing::Test {
    // The log must be in the fixture before makeSource(), and the camera is checked before its
    // first use because it is null when ffmpeg made no pictures. A fatal failure here keeps the
    // test body from running.
    void SetUp() override {
        fixture.log = log;
        OV_REQUIRE_FFMPEG(camera);
        camera->setPrivacy(false);
        fixture.devices->add("/dev/video0", camera);
        fixture.directory->setNodes({usbNode("/dev/video0")});
        source = fixture.makeSource();
        states = source->stateUpdates();
        EXPECT_EQ(nextState(fixture.runtime, *states), hd);
        // Asks for a second read because the state alone does not show that the watch has got past
        // its first event. An unplug before that would test a different moment.
        ASSERT_TRUE(eventually([&] { return camera->eventReads() >= 2; })) << "the watch never read its first event";
    }

    // Declared first so that it is destroyed last: the source and states below go while its
    // runtime still runs.
    Fixture fixture;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<ScriptedVideoDevice> camera = scriptedUsbCamera(2, 10ms);
    std::shared_ptr<CaptureDeviceCameraSource> source;
    // Empty until SetUp, since the queue can only come from a source that exists.
    std::optional<AsyncQueue<CameraSourceState>> states;
};

// An unplugged node answers as the kernel's unregistered node does: an event pending, an error
// and a hang-up, and event reads failing with ENODEV. The switch's watch ends at the first of
// them, says so once and reads nothing more.
TEST_F(WatchedCamera, UnpluggedItEndsItsSwitchWatchAtOnceWithOneLine) {
    std::this_thread::sleep_for(50ms); // the watch waits again
    // Taken once the watch is quiet, so that reads made during set-up are not counted against the
    // unplug.
    const auto readsBefore = camera->eventReads();
    const auto unplugged = std::chrono::steady_clock::now();
    camera->unplug();
    const std::string line = "The camera Scripted Camera went away";
    ASSERT_TRUE(eventually([&] { return log->contains(line); })) << "the watch did not end";
    std::cout << "[ measured ] the watch ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - unplugged).count()
              << " ms after the unplug\n";
    EXPECT_EQ(nextState(fixture.runtime, *states), CameraSourceState::noCamera())
        << "the cameras are read again without a word from udev";
    // Leaves a watch that failed to end the time to show itself, by reading again or logging its
    // line twice.
    std::this_thread::sleep_for(200ms);
    // One read is allowed: the one that fails with ENODEV and tells the watch that its camera is
    // gone.
    EXPECT_LE(camera->eventReads() - readsBefore, 1) << "the watch read on from a gone camera";
    const auto messages = log->messages(LogCategory::capture);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 1);
}

// Unplugged and plugged in again before the cameras are read again, or with udev saying nothing: the
// camera under the same node is the chosen one still, and its switch is followed afresh.
TEST_F(WatchedCamera, PluggedInAgainUnderItsNodeItHasItsSwitchFollowedAfresh) {
    auto again = scriptedUsbCamera(2, 10ms);
    again->setPrivacy(false);
    // The order matters: with the new camera already under the node, whatever looks at the node
    // after the unplug finds a camera there. Unplugging first would leave a moment in which the
    // node leads to the old, gone one.
    fixture.devices->add("/dev/video0", again); // the node opens the camera plugged in again
    camera->unplug();                           // and the old handle finds its camera gone
    // Counts reads on the new device, which starts at its own count, so reads by the old watch
    // can't satisfy this.
    ASSERT_TRUE(eventually([&] { return again->eventReads() >= 2; })) << "the camera plugged in again is not watched";
    again->setPrivacy(true);
    // No state was read since the set-up's, so the replug itself is expected to publish none: the
    // next one is the closed switch of the new camera.
    EXPECT_EQ(nextState(fixture.runtime, *states),
              CameraSourceState::availableCamera({{1280, 720}, FrameRate(30)}, true));
    again->setPrivacy(false);
    EXPECT_EQ(nextState(fixture.runtime, *states), hd);
}

} // namespace ov::capture_device_camera_source_test
