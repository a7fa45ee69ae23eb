/*
 * Drives the hub that shares one camera among connected computers. Camera states and permission
 * come from fakes, computers connect with `listen` and ask for a format with `request`, and the
 * hub then builds a pipeline through the factory it was given. The pipeline double writes the
 * commands under test into a record the test holds, and the test plays the pipeline's part by
 * sending events back through the stored output. Work runs on a step executor and a virtual clock,
 * so effects show only after ready work has run or time has advanced.
 */
#include "application/devices/DisplayCameraHub.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakeCameraSender.h"
#include "ports/testing/FakeCameraStates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ov::display_camera_hub_test {
namespace {

using testing::FakeCameraPermissionService;
using testing::FakeCameraSender;
using testing::FakeCameraStateSource;
using Kind = DisplayCameraAvailability::Kind;

/// What the hub asked of the one pipeline it made, kept by the test past the hub's own close.
struct CameraPipelineRecord {
    // One computer joined to the pipeline, with the raster the hub was capturing at, which may be
    // larger than the one that computer asked for.
    struct Added {
        std::shared_ptr<CameraSender> sender;
        InstallationID computer;
        PixelSize raster;
    };
    CameraPipeline::Output output;
    std::vector<Added> added;
    std::vector<PixelSize> rasters;
    // Stays true unless a test changes it, so the hub is told that the pipeline still waits for
    // its capture.
    bool wantsCapture = true;
    int pauses = 0;
    int restarts = 0;
    bool closed = false;
};

/// The pipeline the hub owns; everything it is told lands in the test's record.
class CameraPipelineDouble final : public CameraPipeline {
public:
    explicit CameraPipelineDouble(std::shared_ptr<CameraPipelineRecord> record) : record_(std::move(record)) {}
    void add(std::shared_ptr<CameraSender> sender, InstallationID computer, PixelSize capturing) override {
        record_->added.push_back({std::move(sender), computer, capturing});
    }
    bool awaitsCapture() const override { return record_->wantsCapture; }
    void capture(PixelSize raster) override { record_->rasters.push_back(raster); }
    void limitRate(std::optional<BitRate>) override {}
    void pauseCapture() override { ++record_->pauses; }
    void restartCapture() override { ++record_->restarts; }
    void requestPicture(InstallationID) override {}
    void close() override { record_->closed = true; }
    DisplayCameraStatistics closeStatisticsWindow() override { return {}; }

private:
    std::shared_ptr<CameraPipelineRecord> record_;
};

class DisplayCameraHubTest : public ::testing::Test {
protected:
    // The factory runs when the hub first needs a pipeline, not here. Until then `pipeline` is
    // null, which tests use to show that nothing streams yet. Each run replaces the record and
    // raises `pipelinesMade`.
    std::shared_ptr<DisplayCameraHub> makeHub(std::optional<PixelSize> cap = std::nullopt) {
        return DisplayCameraHub::make(
            step.executor(), source, permission, cap,
            [this](CameraPipeline::Output output) {
                pipeline = std::make_shared<CameraPipelineRecord>();
                pipeline->output = std::move(output);
                ++pipelinesMade;
                return std::make_unique<CameraPipelineDouble>(pipeline);
            },
            clock, [this](const AnalyticsEvent& event) { recorded.push_back(event); }, log);
    }
    // Tests may have replaced the hub, so this stops whichever one is current and then lets its
    // remaining work finish before the fixture goes away.
    void TearDown() override {
        hub->stop();
        step.runReady();
    }
    // The camera is published before the start, so its state is there to be read when the hub
    // begins. The null argument means no consent source, leaving consent out of the tests that use
    // this helper.
    void startWithCamera(PixelSize largest = PixelSize{1920, 1080}) {
        source->publish(CameraSourceState::availableCamera(CameraFormat{largest, FrameRate{30}}, false));
        hub->start(nullptr);
        step.runReady();
    }
    // Connecting and asking are separate steps: this only hands over the sender. The returned fake
    // lets a test see whether the hub closed it.
    std::shared_ptr<FakeCameraSender> connect(InstallationID computer) {
        auto sender = std::make_shared<FakeCameraSender>();
        hub->listen(sender, computer);
        step.runReady();
        return sender;
    }
    void ask(InstallationID computer, PixelSize raster) {
        hub->request(CameraFormat{raster, FrameRate{30}}, computer);
        step.runReady();
    }
    // Needs a pipeline: `pipeline` is null until some computer has asked and the camera is
    // allowed, so call it after `connect` and `ask`.
    void report(CameraPipelineEvent event) {
        pipeline->output(std::move(event));
        step.runReady();
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<FakeCameraStateSource> source = std::make_shared<FakeCameraStateSource>();
    std::shared_ptr<FakeCameraPermissionService> permission =
        std::make_shared<FakeCameraPermissionService>(CameraPermission::granted);
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<AnalyticsEvent> recorded;
    std::shared_ptr<CameraPipelineRecord> pipeline;
    int pipelinesMade = 0;
    // `makeHub()` reads the executor, source, permission, clock and log, so this field must follow
    // them. Moved higher, it would pass pointers not yet initialised.
    std::shared_ptr<DisplayCameraHub> hub = makeHub();
    InstallationID studio = InstallationID::random();
    InstallationID laptop = InstallationID::random();
};

TEST_F(DisplayCameraHubTest, ACameraIsHeldUntilItsComputerAsksForAFormat) {
    EXPECT_EQ(hub->availability(), std::nullopt);
    startWithCamera();
    EXPECT_EQ(hub->availability(), DisplayCameraAvailability::ready(CameraFormat{{1920, 1080}, FrameRate{30}}));
    connect(studio);
    EXPECT_EQ(pipeline, nullptr);
    ask(studio, {1280, 720});
    ASSERT_NE(pipeline, nullptr);
    ASSERT_EQ(pipeline->added.size(), 1u);
    EXPECT_EQ(pipeline->added[0].raster, (PixelSize{1280, 720}));

    // A streaming computer asking for more raises the capture raster within the camera's cap.
    ask(studio, {3840, 2160});
    EXPECT_TRUE(log->contains("the camera captures at 1920x1080 for 1 Computers"));
    // The request for 3840x2160 is cut to the camera's largest raster, 1920x1080. The running
    // pipeline is told to capture at the new size, and no second one is made.
    EXPECT_EQ(pipeline->rasters, std::vector<PixelSize>{PixelSize(1920, 1080)});
    // A second computer joins at the raster that serves both.
    connect(laptop);
    ask(laptop, {640, 360});
    ASSERT_EQ(pipeline->added.size(), 2u);
    // The laptop asked for 640x360 but joins at 1920x1080, because the capture must not shrink
    // below what the studio already receives.
    EXPECT_EQ(pipeline->added[1].raster, (PixelSize{1920, 1080}));
}

TEST_F(DisplayCameraHubTest, TheCameraIsKnownFromTheStartAndTheLaterConsentStillCounts) {
    // Followed before the display listens: a machine without a camera says so at once.
    source->publish(CameraSourceState::noCamera());
    // Following works without `start`, so the availability is known before any computer can be
    // served.
    hub->followCamera();
    step.runReady();
    EXPECT_EQ(hub->availability(), DisplayCameraAvailability::of(Kind::noCamera));
    source->publish(CameraSourceState::availableCamera(CameraFormat{{1280, 720}, FrameRate{30}}, false));
    step.runReady();
    EXPECT_EQ(hub->availability(), DisplayCameraAvailability::ready(CameraFormat{{1280, 720}, FrameRate{30}}));

    // The display's start then brings the consent, which turns the camera off on this device.
    class ConsentSource final : public DeviceConsentState {
    public:
        // Default consents hold no device feature, so the camera counts as turned off. The
        // broadcast sends nothing here; the hub must take this value at its start.
        DeviceConsents consents() const override { return {}; }
        AsyncQueue<DeviceConsents> consentUpdates() override { return updates.makeStream(); }
        Broadcast<DeviceConsents> updates{BroadcastReplay::nothing(), StreamBuffering::unbounded()};
    };
    hub->start(std::make_shared<ConsentSource>());
    step.runReady();
    EXPECT_EQ(hub->availability(), DisplayCameraAvailability::of(Kind::turnedOff));
}

TEST_F(DisplayCameraHubTest, AReconnectingComputerReplacesItsHeldConnection) {
    startWithCamera();
    auto older = connect(studio);
    // The same computer connects twice without asking for a format, so the newer sender takes the
    // held place and the older one is closed.
    auto newer = connect(studio);
    EXPECT_TRUE(older->isClosed());
    EXPECT_FALSE(newer->isClosed());
    ask(studio, {640, 360});
    ASSERT_EQ(pipeline->added.size(), 1u);
    EXPECT_EQ(pipeline->added[0].sender, newer);

    // A close report about an older connection of a streaming computer is ignored.
    CameraPipelineEvent stale{CameraPipelineEvent::Kind::listenerClosed, std::nullopt, false, "endedByPeer", studio,
                              older.get()};
    // Both reports name the studio, so the computer alone cannot tell them apart. The connection
    // pointer does: the older sender's is ignored, the newer one's ends the stream.
    report(stale);
    EXPECT_FALSE(log->contains("stopped streaming the camera"));
    CameraPipelineEvent current = stale;
    current.connection = newer.get();
    report(current);
    EXPECT_TRUE(log->contains("Computer " + studio.uuidString() + " stopped streaming the camera: endedByPeer"));
}

TEST_F(DisplayCameraHubTest, TheFirstHeldConnectionStartsThePromptThatHoldsPictures) {
    permission->set(CameraPermission::notDetermined);
    // The fixture built its hub while the permission was granted, so a new one is made after the
    // permission changes.
    hub = makeHub();
    startWithCamera();
    EXPECT_EQ(hub->availability()->kind, Kind::notDetermined);
    connect(studio);
    ask(studio, {1280, 720});
    // Connecting and then asking for a format lead to a single permission request, not one each.
    EXPECT_EQ(permission->requests(), 1);
    EXPECT_EQ(hub->prompt(), PermissionPromptState::holdingPictures);
    permission->answer(CameraPermission::granted);
    step.runReady();
    EXPECT_EQ(hub->prompt(), PermissionPromptState::none);
    // The granted answer is enough: the held connection enters the pipeline with the format it
    // already asked for, and the prompt leaves one analytics event.
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->added.size(), 1u);
    EXPECT_EQ(recorded.size(), 1u);
}

// Cameras this account may not open are not read by the source, which finds no camera: they are a
// camera not allowed, to the computers and on the row, and no camera only where there is none.
TEST_F(DisplayCameraHubTest, CamerasThisAccountMayNotOpenAreNotAllowedRatherThanAbsent) {
    struct Row {
        const char* name;
        CameraPermission permission;
        Kind kind;
        const char* line;
    };
    // Both rows publish the same state, no camera. Only the permission differs, and it decides
    // between denied and absent.
    const Row rows[] = {
        {"nodes none of which opens", CameraPermission::denied, Kind::denied,
         "the camera is not allowed: no camera may be opened by this account"},
        {"no node at all", CameraPermission::granted, Kind::noCamera, "the camera is absent"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The earlier hub is stopped and drained before being replaced, and a fresh source keeps
        // the previous row's state from reaching the new hub.
        hub->stop();
        step.runReady();
        permission->set(row.permission);
        source = std::make_shared<FakeCameraStateSource>();
        hub = makeHub();
        source->publish(CameraSourceState::noCamera());
        hub->followCamera();
        step.runReady();
        EXPECT_EQ(hub->availability(), DisplayCameraAvailability::of(row.kind));
        EXPECT_TRUE(log->contains(row.line));
    }
}

TEST_F(DisplayCameraHubTest, ADeniedCameraIsReadAgainWhileAConnectionWaits) {
    permission->set(CameraPermission::denied);
    hub = makeHub();
    startWithCamera();
    EXPECT_TRUE(log->messages(LogCategory::capture).size() == 1u);  // no connection: nothing said
    connect(studio);
    ask(studio, {1280, 720});
    EXPECT_TRUE(log->contains("the camera is not allowed; 1 Computers see nothing"));
    EXPECT_EQ(hub->availability()->kind, Kind::denied);
    // Rechecks wait 1 s, 2 s and then 5 s, so they fall at 1 s, 3 s and 8 s. The permission is
    // granted just after the second. At 7 s nothing has noticed yet, and at 8 s the third recheck
    // finds it and builds the pipeline.
    clock->advance(TimeSpan::seconds(1));
    clock->advance(TimeSpan::seconds(2));
    permission->set(CameraPermission::granted);
    clock->advance(TimeSpan::seconds(4));
    EXPECT_EQ(pipeline, nullptr);
    clock->advance(TimeSpan::seconds(1));  // the third recheck, 5 s after the second
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->added.size(), 1u);
}

TEST_F(DisplayCameraHubTest, CaptureFailuresWaitLongerEachTimeAndAMissingEncoderIsFinal) {
    startWithCamera();
    connect(studio);
    ask(studio, {1280, 720});
    const TimeSpan waits[] = {TimeSpan::seconds(1), TimeSpan::seconds(2), TimeSpan::seconds(5), TimeSpan::seconds(10)};
    int restarts = 0;
    for (const auto wait : waits) {
        // Each round reports a failure, then checks both sides of the wait. For the second one,
        // 1999 ms leaves the restarts at 1 and 2000 ms makes them 2. The restart alone does not
        // reset the series, so the next failure waits longer.
        report({CameraPipelineEvent::Kind::captureFailed, CameraSourceFailure::captureFailed(-12), false, {}, {}, nullptr});
        EXPECT_EQ(hub->availability()->kind, Kind::failed);
        clock->advance(wait - TimeSpan::milliseconds(1));
        EXPECT_EQ(pipeline->restarts, restarts);
        clock->advance(TimeSpan::milliseconds(1));
        EXPECT_EQ(pipeline->restarts, ++restarts);
    }
    // A capture failure caused by missing authorisation shows as denied, not as a general failure.
    report({CameraPipelineEvent::Kind::captureFailed, CameraSourceFailure::of(CameraSourceFailure::Case::notAuthorized),
            false, {}, {}, nullptr});
    EXPECT_EQ(hub->availability()->kind, Kind::denied);

    // Without an encoder there is nothing to retry: the pipeline is closed, a later connection is
    // closed on arrival, and the count of pipelines stays at one.
    report({CameraPipelineEvent::Kind::encoderFailed, std::nullopt, true, "hardwareUnavailable", {}, nullptr});
    EXPECT_EQ(hub->availability()->kind, Kind::unsupported);
    EXPECT_TRUE(pipeline->closed);
    auto refused = connect(laptop);
    EXPECT_TRUE(refused->isClosed());
    EXPECT_EQ(pipelinesMade, 1);
}

TEST_F(DisplayCameraHubTest, StepAwayPausesAndComingBackRestarts) {
    startWithCamera();
    connect(studio);
    ask(studio, {1280, 720});
    hub->setAway(true);
    step.runReady();
    EXPECT_EQ(pipeline->pauses, 1);
    EXPECT_EQ(hub->availability()->kind, Kind::suspended);
    EXPECT_TRUE(log->contains("the camera pauses while the app is out of sight"));
    // Two causes now hold the camera, being away and the path limit. Lifting the first must not
    // resume it; only when the second goes too does the hub log the resumption and restart the
    // capture, once.
    hub->limit(CameraPathLimit::paused());
    hub->setAway(false);  // still paused by the path: nothing new
    step.runReady();
    EXPECT_FALSE(log->contains("the camera resumes"));
    hub->limit(CameraPathLimit::unlimited());
    step.runReady();
    EXPECT_TRUE(log->contains("the camera resumes"));
    EXPECT_EQ(pipeline->restarts, 1);
}

TEST_F(DisplayCameraHubTest, TheAvailabilityHonoursTheRasterCap) {
    // The cap applies to width and height separately: 1920x1080 under 1280x1080 becomes 1280x1080.
    // The aspect ratio is not kept, which would have given 1280x720.
    hub = makeHub(PixelSize{1280, 1080});
    startWithCamera();
    EXPECT_EQ(hub->availability(), DisplayCameraAvailability::ready(CameraFormat{{1280, 1080}, FrameRate{30}}));
}

} // namespace
} // namespace ov::display_camera_hub_test
