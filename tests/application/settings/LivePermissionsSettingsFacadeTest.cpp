/*
 * Drives the Permissions settings facade on a step executor and a virtual clock, with fakes in
 * place of the system. The fixture owns the fakes and builds the facade from them, so a test sets
 * up its fakes and hubs first and only then calls make() or started(). After that it publishes a
 * value or moves the clock, runs the ready queue and compares snapshot(). The tests cover the
 * device rows, the local network answer, the timed read of the desktop control permission, and the
 * requests that do nothing without their inputs.
 */
#include "application/settings/LivePermissionsSettingsFacade.h"

#include "application/settings/SettingsFacadeFixture.h"
#include "core/concurrency/VirtualClock.h"
#include "ports/testing/FakeCameraStates.h"
#include "ports/testing/FakeDevicePermissions.h"
#include "ports/testing/FakeDesktopControl.h"
#include "ports/testing/FakeLinkWatch.h"

namespace ov::permissions_settings_facade_test {
namespace {

using namespace settingsfacadetest;

// Answers the local network question from a field, read when the coroutine runs, so a test can
// change the system's answer between two reads. Screen recording is fixed at not granted, and
// nothing is pushed to its update queue.
class ScriptedPermissions final : public PermissionService {
public:
    asio::awaitable<ScreenRecordingPermission> screenRecording() override { co_return ScreenRecordingPermission::notGranted; }
    AsyncQueue<ScreenRecordingPermission> screenRecordingUpdates() override { return AsyncQueue<ScreenRecordingPermission>(); }
    asio::awaitable<void> requestScreenRecording() override { co_return; }
    asio::awaitable<LocalNetworkAccess> localNetworkAccess() override { co_return localNetwork; }
    // Separate from the localNetwork argument of make(): that one is the answer the facade starts
    // from, this one is what a later question to the system returns.
    LocalNetworkAccess localNetwork = LocalNetworkAccess::undetermined;
};

// The speed test gets a default fraction, so a test that expects it to confirm the network relies
// on a speed test being there, not on how far it has got.
OnboardingWaitingProgress progress(bool picture, bool speedTest, DisplayVisibility visibility) {
    OnboardingWaitingProgress value;
    value.isShowingPicture = picture;
    if (speedTest) {
        value.computerSpeedTest = ProgressFraction{};
    }
    value.visibility = visibility;
    return value;
}

/// Whether the sound server has a microphone, as the test says.
class ScriptedMicrophonePresence final : public MicrophonePresence {
public:
    AsyncQueue<bool> presenceUpdates() override { return answers.makeStream(); }
    // Keeps the last answer for streams made later, so one published before the facade starts
    // still reaches it. If nothing was published, a new stream stays silent, which plays a
    // presence that has not answered yet.
    Broadcast<bool> answers{BroadcastReplay::latest(), StreamBuffering::unbounded()};
};

const DisplayVisibility deniedVisibility = DisplayVisibility::hidden(DisplayHiddenReason::localNetworkDenied);

class PermissionsFacadeTest : public SettingsFacadeFixture {
protected:
    // A facade's observations hold their tasks until it is let go and the queue runs once more.
    void TearDown() override {
        // The microphone test also calls this halfway through, so each step has to bear
        // repetition: the hub pointers are not cleared, and the same hub is stopped again at each
        // later call.
        if (camera) {
            camera->stop();
        }
        if (microphone) {
            microphone->stop();
        }
        facade.reset();
        step.runReady();
    }
    // Builds a facade that is not started. The hubs and the presence are taken from the members as
    // they are now, so a test has to assign them before this call; a later assignment does not
    // reach the facade. The reference is good until the facade member is reset or replaced.
    LivePermissionsSettingsFacade& make(bool withDisplay = true, LocalNetworkAccess localNetwork = LocalNetworkAccess::undetermined) {
        auto& controller = makeSettings(Role::display);
        std::optional<DisplayPermissionInputs> display;
        if (withDisplay) {
            display = DisplayPermissionInputs{trust, nullptr, camera, microphone, SettingsAppStyle::systemPreferences};
            display->microphonePresence = microphonePresence;
        }
        // Two callbacks capture the fixture, so the facade must not outlive it; TearDown drops it
        // first. Without a link-local monitor the snapshot keeps the initial link-local status.
        facade = LivePermissionsSettingsFacade::make(
            step.executor(), {.display = display,
                              .settings = controller,
                              .clock = clock,
                              .linkLocal = nullptr,
                              .permissions = permissions,
                              .localNetwork = localNetwork,
                              .evidence = [this] { return progressUpdates.makeStream(); },
                              .systemSettings = opener,
                              .systemEvents = events,
                              .analytics = analytics,
                              .relaunchApplication = [this]() -> asio::awaitable<void> {
                                  ++relaunches;
                                  co_return;
                              }});
        return *facade;
    }
    LivePermissionsSettingsFacade& started(bool withDisplay = true,
                                           LocalNetworkAccess localNetwork = LocalNetworkAccess::undetermined) {
        auto& made = make(withDisplay, localNetwork);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_TRUE(run(made.start()));
        return made;
    }
    // Lets the facade take the value in before returning, so the caller can compare the snapshot
    // after each value and not only after the last.
    void sendProgress(const OnboardingWaitingProgress& value) {
        progressUpdates.publish(value);
        step.runReady();
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<testing::FakeInputPostingPermission> posting = std::make_shared<testing::FakeInputPostingPermission>();
    servicetest::RecordingSettingsOpener opener;
    // Built from the posting fake and the opener, so it has to stay declared below both: members
    // are initialised in the order of their declaration.
    std::shared_ptr<AccessibilityTrust> trust = std::make_shared<AccessibilityTrust>(step.executor(), *posting, opener);
    ScriptedPermissions permissions;
    testing::FakeSystemEventSource events;
    // Replays nothing, so a facade started later does not see what an earlier one was shown.
    // Otherwise the picture that ends the first row of the local network test would confirm access
    // at the start of the second, where undetermined is expected.
    Broadcast<OnboardingWaitingProgress> progressUpdates{BroadcastReplay::nothing(), StreamBuffering::unbounded()};
    int relaunches = 0;
    /// None unless a test gives the display a camera hub.
    std::shared_ptr<DisplayCameraHub> camera;
    /// None unless a test gives the display a microphone hub, and what says whether there is one.
    std::shared_ptr<DisplayMicrophoneHub> microphone;
    std::shared_ptr<MicrophonePresence> microphonePresence;
    std::shared_ptr<LivePermissionsSettingsFacade> facade;
};

// Checks the row against pairs of source state and permission. No camera with granted reads as
// noDevice, no camera with denied as denied, and a camera that is there shows the permission
// itself. The clock is never moved and the tab never appears, so the updates have to come from the
// source.
TEST_F(PermissionsFacadeTest, TheCameraRowSaysWhenThisMachineHasNoCameraAndFollowsOnePluggedIn) {
    // Linux asks nothing of a camera that is not there: with no device node the permission reads
    // as granted, and only the camera's own state tells that there is none.
    auto source = std::make_shared<testing::FakeCameraStateSource>();
    auto permission = std::make_shared<testing::FakeCameraPermissionService>(CameraPermission::granted);
    // The pipeline factory gives none, since the row needs the camera's state and not its picture.
    camera = DisplayCameraHub::make(
        step.executor(), source, permission, std::nullopt,
        [](CameraPipeline::Output) -> std::unique_ptr<CameraPipeline> { return nullptr; }, clock,
        [](const AnalyticsEvent&) {}, std::make_shared<RecordingLogSink>());
    source->publish(CameraSourceState::noCamera());
    camera->start(nullptr);
    auto& facade = started();
    EXPECT_EQ(facade.snapshot().display->camera, DeviceGrant::noDevice);

    // A camera plugged in: the row shows its permission without waiting for the tab's poll.
    source->publish(CameraSourceState::availableCamera(CameraFormat{{1280, 720}, FrameRate{30}}, false));
    step.runReady();
    EXPECT_EQ(facade.snapshot().display->camera, DeviceGrant::allowed);
    // The permission is changed first, so it is already denied when the source's new state brings
    // the row up to date.
    permission->set(CameraPermission::denied);
    source->publish(CameraSourceState::availableCamera(CameraFormat{{1920, 1080}, FrameRate{30}}, false));
    step.runReady();
    EXPECT_EQ(facade.snapshot().display->camera, DeviceGrant::denied);
    // Its node still there but no longer this account's to open: the source reads no camera, and
    // the row says it is not allowed.
    source->publish(CameraSourceState::noCamera());
    step.runReady();
    EXPECT_EQ(facade.snapshot().display->camera, DeviceGrant::denied) << "there, but not to be opened";
    permission->set(CameraPermission::granted); // no node left: nothing to refuse
    source->publish(CameraSourceState::availableCamera(CameraFormat{{1920, 1080}, FrameRate{30}}, false));
    step.runReady();
    source->publish(CameraSourceState::noCamera());
    step.runReady();
    EXPECT_EQ(facade.snapshot().display->camera, DeviceGrant::noDevice) << "pulled out again";
}

// Walks the row through false, true and false from the sound server, then through two cases
// without an answer. The permission stays granted throughout, so the presence alone decides
// between noDevice and allowed.
TEST_F(PermissionsFacadeTest, TheMicrophoneRowSaysWhenTheSoundServerHasNoMicrophoneAndFollowsOnePluggedIn) {
    // Linux asks nothing of a microphone either: its permission reads as granted whether or not
    // there is one, and only the sound server tells.
    auto permission = std::make_shared<testing::FakeMicrophonePermissionService>(MicrophonePermission::granted);
    microphone = DisplayMicrophoneHub::make(
        step.executor(), permission, [](MicrophonePipeline::Output) -> std::unique_ptr<MicrophonePipeline> { return nullptr; },
        clock, [](const AnalyticsEvent&) {}, std::make_shared<RecordingLogSink>());
    auto presence = std::make_shared<ScriptedMicrophonePresence>();
    microphonePresence = presence;
    presence->answers.publish(false);
    auto& facade = started();
    EXPECT_EQ(facade.snapshot().display->microphone, DeviceGrant::noDevice);

    presence->answers.publish(true);
    step.runReady();
    EXPECT_EQ(facade.snapshot().display->microphone, DeviceGrant::allowed) << "one plugged in";
    presence->answers.publish(false);
    step.runReady();
    EXPECT_EQ(facade.snapshot().display->microphone, DeviceGrant::noDevice) << "pulled out again";

    // Not known, whether it cannot be followed or has not answered yet: no microphone to lend,
    // never one allowed.
    TearDown();
    // TearDown has released the facade, so the local reference above is no longer valid and the
    // checks below use what started() returns. The hub is kept, and its granted permission alone
    // must not show as allowed.
    microphonePresence = nullptr;
    EXPECT_EQ(started().snapshot().display->microphone, DeviceGrant::noDevice) << "no presence followed";
    TearDown();
    microphonePresence = std::make_shared<ScriptedMicrophonePresence>();
    EXPECT_EQ(started().snapshot().display->microphone, DeviceGrant::noDevice) << "no answer yet";
}

TEST_F(PermissionsFacadeTest, TheDisplayPartAppearsWithTheFirstReadAfterStart) {
    auto& facade = make();
    EXPECT_FALSE(facade.snapshot().display.has_value());
    EXPECT_EQ(facade.snapshot().linkLocal, LinkLocalStatus::initial());
    // Set between make() and start(), so a granted answer proves that the read belongs to start()
    // and not to construction.
    posting->set(AccessibilityPermission::granted);
    ASSERT_TRUE(run(facade.start()));
    const auto& display = facade.snapshot().display.value();
    EXPECT_EQ(display.desktopControl, AccessibilityPermission::granted);
    // No file sharing, camera or microphone was given: their rows stay absent.
    EXPECT_FALSE(display.sharesFiles.has_value());
    EXPECT_FALSE(display.camera.has_value());
    EXPECT_FALSE(display.microphone.has_value());
    EXPECT_EQ(display.settingsApp, SettingsAppStyle::systemPreferences);
    EXPECT_FALSE(facade.snapshot().screenRecording.has_value());
    EXPECT_FALSE(facade.snapshot().accessibility.has_value());
    EXPECT_FALSE(facade.snapshot().displayAccount.has_value());
}

// A picture or a speed test confirms access, and the confirmation is kept. A denial counts only
// while the latest progress reports it, and notRequired stands against both.
TEST_F(PermissionsFacadeTest, LocalNetworkFollowsTheSystemAndWhatTheWaitingScreenSaw) {
    struct Row {
        const char* name;
        LocalNetworkAccess system;
        std::vector<OnboardingWaitingProgress> seen;
        std::vector<LocalNetworkAccess> shown; // after each value
    };
    const auto waiting = progress(false, false, DisplayVisibility::visible());
    const auto picture = progress(true, false, DisplayVisibility::visible());
    const auto speedTest = progress(false, true, DisplayVisibility::visible());
    const auto denied = progress(false, false, deniedVisibility);
    using A = LocalNetworkAccess;
    // In the last row the system starts at denied. The picture confirms, which gives allowed; the
    // denied progress gives denied; the next progress carries no denial, so the kept confirmation
    // shows again as allowed.
    const std::vector<Row> rows{
        {"not required, whatever is seen", A::notRequired, {denied, picture}, {A::notRequired, A::notRequired}},
        {"a picture confirms for good", A::undetermined, {waiting, picture, waiting}, {A::undetermined, A::allowed, A::allowed}},
        {"a speed test confirms", A::allowed, {speedTest}, {A::allowed}},
        {"denial wins over confirmation", A::denied, {picture, denied, waiting}, {A::allowed, A::denied, A::allowed}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a facade without a remembered confirmation. In the first row there is
        // nothing to release.
        facade.reset();
        step.runReady();
        auto& made = started(true, row.system);
        // A fatal check, because the loop below indexes shown with the positions of seen.
        ASSERT_EQ(row.seen.size(), row.shown.size());
        for (std::size_t index = 0; index < row.seen.size(); ++index) {
            sendProgress(row.seen[index]);
            EXPECT_EQ(made.snapshot().localNetwork, row.shown[index]) << index;
        }
    }
}

// The picture sent while the answer is notRequired changes nothing in the snapshot, but it is
// remembered. Once the system answers undetermined, the kept confirmation turns that into allowed.
TEST_F(PermissionsFacadeTest, ReturningToTheProgramReadsTheSystemsAnswerAgain) {
    auto& facade = started(true, LocalNetworkAccess::notRequired);
    sendProgress(progress(true, false, DisplayVisibility::visible()));
    EXPECT_EQ(facade.snapshot().localNetwork, LocalNetworkAccess::notRequired);
    permissions.localNetwork = LocalNetworkAccess::undetermined;
    // The network's return is no reason to ask the system again; becoming active is, as the next
    // event shows.
    events.send(SystemEvent{SystemEvent::NetworkReturned{}});
    step.runReady();
    EXPECT_EQ(facade.snapshot().localNetwork, LocalNetworkAccess::notRequired);
    events.send(SystemEvent{SystemEvent::AppBecameActive{}});
    step.runReady();
    EXPECT_EQ(facade.snapshot().localNetwork, LocalNetworkAccess::allowed);
}

TEST_F(PermissionsFacadeTest, WhileShownTheDesktopControlPermissionIsReadEverySecond) {
    auto& facade = started();
    EXPECT_EQ(facade.snapshot().display->desktopControl, AccessibilityPermission::notGranted);
    facade.disappeared(); // without appearing first: nothing
    facade.appeared();
    // A second appearance is recorded as another screen view, hence two events, but a single
    // disappeared() below is enough to stop the reading.
    facade.appeared();
    step.runReady();
    EXPECT_EQ(screensAppeared(), (std::vector<AnalyticsScreen>(2, AnalyticsScreen::settings(SettingsTab::permissions))));

    posting->set(AccessibilityPermission::granted);
    // 999 ms is one short of the period, so the old answer still shows; one more makes 1000 ms and
    // the read takes place.
    clock->advance(TimeSpan::milliseconds(999));
    step.runReady();
    EXPECT_EQ(facade.snapshot().display->desktopControl, AccessibilityPermission::notGranted);
    clock->advance(TimeSpan::milliseconds(1));
    step.runReady();
    EXPECT_EQ(facade.snapshot().display->desktopControl, AccessibilityPermission::granted);

    // Hidden: nothing is read any more.
    facade.disappeared();
    step.runReady();
    posting->set(AccessibilityPermission::notGranted);
    // Five seconds would hold five reads. The answer stays at granted because none of them
    // happens.
    clock->advance(TimeSpan::seconds(5));
    step.runReady();
    EXPECT_EQ(facade.snapshot().display->desktopControl, AccessibilityPermission::granted);
}

TEST_F(PermissionsFacadeTest, DesktopControlIsAskedOnceThenItsSettingsOpen) {
    auto& facade = started();
    // Granted while the snapshot still holds the notGranted read at start, so the reload after the
    // request has a difference to show.
    posting->set(AccessibilityPermission::granted);
    ASSERT_TRUE(run(facade.requestDesktopControl()));
    EXPECT_EQ(posting->requests(), 1);
    EXPECT_TRUE(opener.opened.empty());
    // Each ends with a reload, so the permission shows at once.
    EXPECT_EQ(facade.snapshot().display->desktopControl, AccessibilityPermission::granted);
    // The second call no longer asks: the count stays at 1 and the privacy pane opens instead,
    // although the permission is already granted.
    ASSERT_TRUE(run(facade.requestDesktopControl()));
    EXPECT_EQ(posting->requests(), 1);
    EXPECT_EQ(opener.opened, std::vector<SystemSettingsPane>{SystemSettingsPane::accessibilityPrivacy});
}

// Seven panes are asked for and five reach the opener, in the order asked. The requests that lack
// their input still complete, and they leave the snapshot equal to the copy taken before.
TEST_F(PermissionsFacadeTest, WhichPanesOpenAndWhichIntentsDoNothingHere) {
    auto& facade = started();
    const auto before = facade.snapshot();
    for (const auto pane : {SystemSettingsPane::localNetworkPrivacy, SystemSettingsPane::diskEncryption,
                            SystemSettingsPane::usersAndGroups, SystemSettingsPane::cameraPrivacy,
                            SystemSettingsPane::microphonePrivacy, SystemSettingsPane::screenRecordingPrivacy,
                            SystemSettingsPane::accessibilityPrivacy}) {
        ASSERT_TRUE(run(facade.openSystemSettings(pane)));
    }
    // The last two belong to the computer role's controls, which this program has not.
    EXPECT_EQ(opener.opened, (std::vector<SystemSettingsPane>{
                                 SystemSettingsPane::localNetworkPrivacy, SystemSettingsPane::diskEncryption,
                                 SystemSettingsPane::usersAndGroups, SystemSettingsPane::cameraPrivacy,
                                 SystemSettingsPane::microphonePrivacy}));
    using Intent = asio::awaitable<void> (LivePermissionsSettingsFacade::*)();
    // Member pointers let one loop make the four calls. The camera and microphone requests have no
    // hub to go to in this test.
    for (const Intent intent : {&LivePermissionsSettingsFacade::requestScreenRecording, &LivePermissionsSettingsFacade::requestAccessibility,
                         &LivePermissionsSettingsFacade::requestCamera, &LivePermissionsSettingsFacade::requestMicrophone}) {
        ASSERT_TRUE(run((facade.*intent)()));
    }
    ASSERT_TRUE(run(facade.setSharesFiles(true))); // no file sharing
    ASSERT_TRUE(run(facade.repairLinkLocalAddresses(PrivilegedPrompt{"repair"}))); // no monitor
    EXPECT_EQ(facade.snapshot(), before);
    EXPECT_FALSE(facade.snapshot().display->sharesFiles.has_value());
    ASSERT_TRUE(run(facade.relaunchApp()));
    EXPECT_EQ(relaunches, 1);
}

// A facade built without display inputs has to bear the same calls: appearing must not create a
// display part, and a desktop control request ends without reaching the posting permission.
TEST_F(PermissionsFacadeTest, WithoutDisplayInputsThereIsNoDisplayPartAndNoPoll) {
    auto& facade = started(false);
    facade.appeared();
    step.runReady();
    EXPECT_FALSE(facade.snapshot().display.has_value());
    ASSERT_TRUE(run(facade.requestDesktopControl()));
    EXPECT_EQ(posting->requests(), 0);
}

} // namespace
} // namespace ov::permissions_settings_facade_test
