// The computer role's connect, sound and camera steps of the onboarding coordinator, over fake
// connection, sound, microphone and camera drivers, on a step executor with a manual clock.
#include "app/onboarding/LiveOnboardingFacade.h"

#include "application/settings/SettingsFacadeFixture.h"
#include "core/concurrency/VirtualClock.h"
#include "ports/testing/FakeLinkWatch.h"

#include <algorithm>

namespace ov::app::onboarding_computer_steps_test {
namespace {

using namespace settingsfacadetest;
using S = OnboardingStep;

// The display that the sound and microphone fakes expect in their calls. `other` stands for a
// second display, used to check that its facts and its choice are not taken for this one's.
const InstallationID studio = InstallationID::fromString("00000000-0000-0000-0000-0000000000B1").value();
const InstallationID other = InstallationID::fromString("00000000-0000-0000-0000-0000000000B2").value();

// Answers at once with what a computer without any permission trouble would answer, so no step in
// these tests waits for a prompt. `screenRecordingUpdates()` hands out a fresh queue that nobody
// here publishes to.
class QuietPermissions final : public PermissionService {
public:
    asio::awaitable<ScreenRecordingPermission> screenRecording() override { co_return ScreenRecordingPermission::granted; }
    AsyncQueue<ScreenRecordingPermission> screenRecordingUpdates() override { return AsyncQueue<ScreenRecordingPermission>(); }
    asio::awaitable<void> requestScreenRecording() override { co_return; }
    asio::awaitable<LocalNetworkAccess> localNetworkAccess() override { co_return LocalNetworkAccess::notRequired; }
};

// Records what the coordinator asks for and lets the test play the connection through `progress`.
// `connect()` only notes the display and returns `connectAnswer`; it publishes nothing, so a test
// has to publish `connectedTo()` itself to move on from the connect step.
class FakeConnection final : public OnboardingConnectionDriver {
public:
    AsyncQueue<OnboardingConnectionProgress> connectionUpdates() override { return progress.stream(); }
    asio::awaitable<void> connectStepEntered(bool overNetwork) override {
        entered.push_back(overNetwork);
        co_return;
    }
    asio::awaitable<void> searchAgain() override {
        ++searches;
        co_return;
    }
    asio::awaitable<bool> connect(InstallationID display) override {
        connects.push_back(display);
        co_return connectAnswer;
    }
    asio::awaitable<void> testAgain() override { co_return; }
    asio::awaitable<void> localNetworkPromptAllowed() override {
        ++promptsAllowed;
        co_return;
    }

    // Starts with a default progress, and a value published before `launch()` still reaches the
    // coordinator. The case with a list from before the connect step relies on that.
    StateBroadcast<OnboardingConnectionProgress> progress{OnboardingConnectionProgress{}};
    std::vector<bool> entered;
    int searches = 0;
    std::vector<InstallationID> connects;
    bool connectAnswer = true;
    int promptsAllowed = 0;
};

// Checks the display and the prompt text inside the call itself, so a wrong one fails the test
// that made it. A call leaves `overview` as it is: the sound shows as on only once the test
// publishes that.
class FakeSound final : public OnboardingSoundDriver {
public:
    AsyncQueue<SoundOverview> soundUpdates() override { return overview.stream(); }
    asio::awaitable<bool> setSound(bool on, InstallationID display, PrivilegedPrompt prompt) override {
        calls.push_back(on);
        EXPECT_EQ(display, studio);
        EXPECT_EQ(prompt.text, "to play sound");
        // Runs while the request is still open, before the answer is returned. A test can look at
        // the coordinator's busy state here, which is cleared again by the time the intent has
        // finished.
        if (duringCall) {
            duringCall();
        }
        co_return answer;
    }

    StateBroadcast<SoundOverview> overview{SoundOverview{}};
    std::vector<bool> calls;
    bool answer = true;
    std::function<void()> duringCall;
};

// Counts `turnOnMicrophone()` apart from `setMicrophone()`, so a test can tell which of the two
// the coordinator used. As with the sound, neither call changes `overview`.
class FakeMicrophone final : public OnboardingMicrophoneDriver {
public:
    AsyncQueue<MicrophoneOverview> microphoneUpdates() override { return overview.stream(); }
    asio::awaitable<void> turnOnMicrophone(InstallationID display) override {
        EXPECT_EQ(display, studio);
        ++turnedOn;
        co_return;
    }
    asio::awaitable<bool> setMicrophone(bool on, InstallationID display, PrivilegedPrompt) override {
        EXPECT_EQ(display, studio);
        calls.push_back(on);
        co_return answer;
    }

    StateBroadcast<MicrophoneOverview> overview{MicrophoneOverview{}};
    int turnedOn = 0;
    std::vector<bool> calls;
    bool answer = true;
};

/// Turning a camera on takes a second of the manual clock.
class FakeCamera final : public CameraControl {
public:
    // Takes the fixture's manual clock, so the wait in `turnCameraOn()` ends only when a test
    // advances that clock.
    explicit FakeCamera(std::shared_ptr<ClockService> clock) : clock_(std::move(clock)) {}
    AsyncQueue<CameraOverview> cameraOverviews() override { return overview.stream(); }
    asio::awaitable<void> turnCameraOn(InstallationID display) override {
        // Noted before the wait, so the list counts the requests that were started, including one
        // that is still waiting.
        turnedOn.push_back(display);
        // Keeps the request open across turns of the executor. Without this wait a second request
        // could not arrive while the first is still being handled.
        co_await clock_->sleepFor(TimeSpan::seconds(1));
    }
    asio::awaitable<void> turnCameraOff(InstallationID) override { co_return; }
    asio::awaitable<void> removeExtension() override { co_return; }
    asio::awaitable<void> installExtension() override { co_return; }
    asio::awaitable<void> tryAgain() override { co_return; }
    asio::awaitable<void> openApprovalPane() override { co_return; }
    asio::awaitable<void> learnMore() override { co_return; }

    // Until a test publishes something else, no display offers a camera and the extension is not
    // installed.
    StateBroadcast<CameraOverview> overview{
        CameraOverview{{}, CameraExtensionState::of(CameraExtensionState::Kind::notInstalled),
                       CameraApprovalPlace::loginItemsAndExtensions, false}};
    std::vector<InstallationID> turnedOn;

private:
    std::shared_ptr<ClockService> clock_;
};

RememberedPeer peer(InstallationID id) { return {id, "Studio", ComputerModelFamily::other, ComputerPlatform::mac}; }

// A list entry is always a computer on Wi-Fi, which is why the recorded display choices are
// expected to carry `LinkKind::wifi`.
OnboardingDisplayChoice listed(InstallationID id) { return {peer(id), DeviceKind::computer, LinkKind::wifi}; }

/// The progress once the computer is on the display and its speed test has run.
OnboardingConnectionProgress connectedTo(InstallationID id, OnboardingSessionStage stage = OnboardingSessionStage::connected()) {
    // The display is named whatever `stage` says. With `reaching()` the coordinator therefore
    // knows the display, its link and its recommendation without the computer being on it, which
    // the tests of single facts use.
    OnboardingConnectionProgress progress;
    progress.search = PeerSearchState::found(LinkKind::wifi);
    progress.stage = stage;
    progress.choices = {listed(id)};
    KnownDisplay display;
    display.display = peer(id);
    display.link = LinkKind::wifi;
    // The same level as the speed test's result below. Choosing `high` is thus choosing the
    // recommendation, while `medium` departs from it.
    display.recommendation = QualityRecommendation{QualityLevel::high, {}};
    SpeedTestResult result;
    result.measurement.link = LinkKind::wifi;
    result.recommendation = QualityLevel::high;
    display.speedTest = SpeedTestState::finished(result);
    progress.display = display;
    return progress;
}

// An overview with an entry for `studio` alone. The default display is left as it is in a new
// overview; a test about where the sound plays sets it afterwards.
SoundOverview soundOf(SoundFact fact) {
    SoundOverview overview;
    overview.displays[studio] = DisplaySound{fact, false};
    return overview;
}

MicrophoneOverview microphoneOf(MicrophoneFact fact) {
    MicrophoneOverview overview;
    overview.displays[studio] = DisplayMicrophone{fact, std::nullopt};
    return overview;
}

// The approval place is fixed to `privacyAndSecurity`, unlike the fake's first overview. A test
// that then sets `loginItemsAndExtensions` can see that the new place was really taken over.
CameraOverview cameraOf(std::vector<DisplayCamera> displays, CameraExtensionState extension) {
    return {std::move(displays), std::move(extension), CameraApprovalPlace::privacyAndSecurity, false};
}

const CameraExtensionState enabledExtension = CameraExtensionState::enabled({"2.1", "45"});

// Builds a coordinator for the computer role over the fakes below. `launch()` hands the fakes'
// pointers to the coordinator, so a test that wants a fresh fake or store has to replace the
// member before `launch()`, `reachConnect()` or `reachSound()`.
class OnboardingComputerStepsTest : public SettingsFacadeFixture {
protected:
    void SetUp() override { information.information.systemVersion = {6, 1, 0}; }
    // Lets go in the reverse order of `launch()`, then runs the executor so that tasks that were
    // still waiting can end while the fakes exist. It may run twice: the tests that loop over
    // cases call it after each case, and the second call finds empty pointers.
    void TearDown() override {
        facade.reset();
        coordinator.reset();
        step.runReady();
    }

    /// A computer whose first run stopped at the link choice, started again.
    LiveOnboardingFacade& launch() {
        auto& controller = makeSettings(Role::computer);
        // Loads from `applicationStore`, so a state left there by an earlier case would decide
        // where the onboarding opens.
        applicationState = *run(ApplicationStateController::load(step.executor(), applicationStore));
        // Stores the role and the step to resume at before the coordinator exists. `start()` then
        // opens at the link choice, and the steps before it need no presses.
        EXPECT_TRUE(run(applicationState->confirmRole(Role::computer, S::linkChoice)));
        // `information` and `log` are members of the fixture, passed through shared pointers that
        // own nothing. Dropping the coordinator therefore does not delete them, but they must
        // outlive it, which `TearDown()` ensures. The drivers for the display role are null.
        coordinator = OnboardingCoordinator::make(
            step.executor(), {.applicationState = applicationState,
                              .settings = controller,
                              .waiting = nullptr,
                              .permissions = permissions,
                              .linkInspector = links,
                              .cablePorts = nullptr,
                              .systemEvents = events,
                              .systemInformation = std::shared_ptr<SystemInformationProvider>(
                                  std::shared_ptr<void>(), &information),
                              .systemSettings = opener,
                              .clock = clock,
                              .analytics = analytics,
                              .hasVirtualDisplayInterface = false,
                              .relaunchApplication = nullptr,
                              .log = std::shared_ptr<LogSink>(std::shared_ptr<void>(), &log),
                              .localNetworkEvidence = [] { return AsyncQueue<LocalNetworkEvidence>(); },
                              .displayAccount = nullptr,
                              .environment = OnboardingEnvironment::ordinary,
                              .controlAndFilesParts = {},
                              .connection = connection,
                              .sound = sound,
                              .microphone = microphone,
                              .camera = camera});
        // Made before the check below, because `shown()` reads the step through the facade and not
        // from the coordinator.
        facade = LiveOnboardingFacade::make(step.executor(), coordinator);
        EXPECT_TRUE(run(coordinator->start()));
        EXPECT_EQ(shown(), S::linkChoice);
        return *facade;
    }

    // Fails for an intent that is still waiting when the executor has nothing more to run. An
    // intent that needs the clock to advance, such as turning the camera on, has to go through
    // `run()` directly.
    void press(asio::awaitable<void> intent) { EXPECT_TRUE(run(std::move(intent))); }
    S shown() const { return facade->snapshot().step(); }
    // Publishing only offers the value to the followers. Running the executor lets the
    // coordinator's feed take it, so the facts and the step are up to date on return.
    void progress(OnboardingConnectionProgress value) {
        connection->progress.publish(std::move(value));
        step.runReady();
    }

    /// Over the network to the connect step.
    void reachConnect() {
        auto& onboarding = launch();
        // A plain call and not an awaitable, so there is nothing to press. The executor runs
        // before the next intent so that the choice is in place when the step is left.
        onboarding.chooseConnection(ConnectionChoice::network);
        step.runReady();
        press(onboarding.goToNextStep());
        ASSERT_EQ(shown(), S::connect);
    }

    /// On the sound step with the display's sound off, reached through the connect and speed-test steps.
    void reachSound() {
        reachConnect();
        // Published before the display connects. The coordinator knows that the sound is off by
        // the time the speed test is left, and that is what puts the sound step next.
        sound->overview.publish(soundOf(SoundFact::off()));
        progress(connectedTo(studio));
        ASSERT_EQ(shown(), S::speedTest) << "being on the display ends the connect step";
        press(facade->goToNextStep());
        ASSERT_EQ(shown(), S::sound);
    }

    // Picks the recorded events of one type, in the order they were recorded. `std::get_if` gives
    // null for an event of another type, which is passed over.
    template <class Event>
    std::vector<Event> recorded() const {
        std::vector<Event> found;
        for (const auto& event : recorder.events) {
            if (const auto* wanted = std::get_if<Event>(&event.value)) {
                found.push_back(*wanted);
            }
        }
        return found;
    }

    std::shared_ptr<testing::FakeSettingsStore> applicationStore = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<ApplicationStateController> applicationState;
    std::shared_ptr<QuietPermissions> permissions = std::make_shared<QuietPermissions>();
    std::shared_ptr<testing::FakeLinkInspector> links = std::make_shared<testing::FakeLinkInspector>();
    std::shared_ptr<testing::FakeSystemEventSource> events = std::make_shared<testing::FakeSystemEventSource>();
    servicetest::RecordingSettingsOpener opener;
    // Built on `step`, the executor that also runs the coordinator, so time passes only when a
    // test advances it.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<FakeConnection> connection = std::make_shared<FakeConnection>();
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
    std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
    // Has to be declared after `clock`: members are initialised in the order of their declaration,
    // and the fake camera takes the clock in its constructor.
    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>(clock);
    std::shared_ptr<OnboardingCoordinator> coordinator;
    std::shared_ptr<LiveOnboardingFacade> facade;
};

// Walks the whole path from the connect step to the end. At the display, the sound and the camera
// alike, the request alone does not end the step; the overview or progress published afterwards
// does.
TEST_F(OnboardingComputerStepsTest, AComputerConnectsTurnsItsSoundAndCameraOnAndReachesTheLastStep) {
    reachConnect();
    EXPECT_EQ(connection->entered, std::vector<bool>{true}) << "the search runs over the network";
    // At least one and not an exact count: what matters is that the connect step passed the
    // permission on to the driver.
    EXPECT_GE(connection->promptsAllowed, 1);

    clock->advance(TimeSpan::seconds(4));
    // A found search with a list but no display yet. One progress yields two events, the end of
    // the search and the list being shown, and the connect step stays.
    auto found = OnboardingConnectionProgress{};
    found.search = PeerSearchState::found(LinkKind::wifi);
    found.choices = {listed(studio)};
    progress(found);
    EXPECT_EQ(recorded<AnalyticsEvent::DisplaySearchFinished>().size(), 1u);
    EXPECT_EQ(recorded<AnalyticsEvent::DisplayChoiceShown>().size(), 1u);

    clock->advance(TimeSpan::seconds(2));
    press(facade->chooseDisplay(studio));
    EXPECT_EQ(connection->connects, std::vector<InstallationID>{studio});
    EXPECT_EQ(recorded<AnalyticsEvent::DisplayChosen>().size(), 1u);

    // Both overviews go out before the display connects, so its facts are known as soon as it
    // does. The sound being off leads to the sound step, and the camera being off leads to the
    // camera step after it.
    sound->overview.publish(soundOf(SoundFact::off()));
    camera->overview.publish(cameraOf({{peer(studio), CameraFact{CameraFact::Off{}}, false, std::nullopt}},
                                      CameraExtensionState::of(CameraExtensionState::Kind::notInstalled)));
    progress(connectedTo(studio));
    EXPECT_EQ(shown(), S::speedTest);
    press(facade->goToNextStep());
    ASSERT_EQ(shown(), S::sound) << "the display's sound is off";

    bool busyDuringCall = false;
    // `setSound()` calls this in the middle of the press below. The flag is read there because it
    // is false again once the press returns.
    sound->duringCall = [&] { busyDuringCall = coordinator->facts().isTurningOnSound; };
    press(facade->continueFromSound({"to play sound"}));
    EXPECT_EQ(sound->calls, std::vector<bool>{true});
    EXPECT_TRUE(busyDuringCall);
    EXPECT_FALSE(coordinator->facts().isTurningOnSound);
    EXPECT_EQ(microphone->turnedOn, 0) << "no microphone fact: the microphone is not wanted";
    EXPECT_EQ(shown(), S::sound) << "the step waits for the display's sound to show on";

    // The step ends on this fact. The fake had already answered true to the request, and the step
    // stayed.
    sound->overview.publish(soundOf(SoundFact::on()));
    step.runReady();
    ASSERT_EQ(shown(), S::camera);

    // A second request while the first waits for the camera is ignored.
    EXPECT_FALSE(run(facade->turnOnCamera()));
    EXPECT_TRUE(run(facade->turnOnCamera())) << "the second returns at once";
    EXPECT_TRUE(coordinator->facts().isTurningOnCamera);
    // Exactly the second that the fake camera waits. The first request now finishes and clears the
    // busy state, and the single entry in `turnedOn` shows that the second request never reached
    // the driver.
    clock->advance(TimeSpan::seconds(1));
    step.runReady();
    EXPECT_EQ(camera->turnedOn, std::vector<InstallationID>{studio});
    EXPECT_FALSE(coordinator->facts().isTurningOnCamera);
    EXPECT_EQ(recorded<AnalyticsEvent::OnboardingCameraChosen>().size(), 1u);
    EXPECT_EQ(shown(), S::camera) << "the camera is not on yet";

    // The camera shows as ready together with an enabled extension, and with this overview the
    // step ends. The finished request above was not enough.
    camera->overview.publish(cameraOf(
        {{peer(studio), CameraFact{CameraFact::Ready{}}, true, DisplayCameraAvailability::of(DisplayCameraAvailability::Kind::ready)}},
        enabledExtension));
    step.runReady();
    EXPECT_EQ(shown(), S::done);
}

// One row: the facts before Continue, the choices made on the step, the sound driver's answer, and
// what has to follow. The two call lists hold the expected arguments in order, so an empty list
// means that the driver must not be called.
struct SoundCase {
    const char* name;
    SoundFact soundFact;
    // Without a value no microphone overview is published, so the coordinator has no microphone
    // fact for the display.
    std::optional<MicrophoneFact> microphoneFact;
    bool usesSound;
    bool usesMicrophone;
    bool soundAnswer;
    std::vector<bool> soundCalls;
    std::vector<bool> microphoneCalls;
    bool movesOn;
};

// The sound is switched before the microphone, and a failure stops there. With both on and neither
// wanted, `setSound(false)` answering false leaves the microphone untouched and the step in place;
// answering true, it is followed by `setMicrophone(false)` and the step ends.
TEST_F(OnboardingComputerStepsTest, ContinuingFromTheSoundStepSwitchesOnlyWhatDiffersFromTheChoices) {
    // An unavailable microphone is judged by its reason. After `installFailed` it is asked for
    // again with `true`; with `noInput` it is not asked for, and the step still moves on. The row
    // that turns the sound on stays because nothing publishes the sound as on.
    const SoundCase cases[] = {
        {"everything as chosen", SoundFact::on(), MicrophoneFact::off(), true, false, true, {}, {}, true},
        {"sound to turn on", SoundFact::off(), std::nullopt, true, false, true, {true}, {}, false},
        {"sound off fails", SoundFact::on(), MicrophoneFact::on(), false, false, false, {false}, {}, false},
        {"sound off, microphone too", SoundFact::on(), MicrophoneFact::on(), false, false, true, {false}, {false}, true},
        {"microphone retried", SoundFact::on(), MicrophoneFact::unavailable(MicrophoneUnavailableReason::installFailed),
         true, true, true, {}, {true}, true},
        {"microphone the display cannot lend", SoundFact::on(),
         MicrophoneFact::unavailable(MicrophoneUnavailableReason::noInput), true, true, true, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store, or the next case would resume from the state the previous one saved. The
        // sound, microphone and connection fakes are replaced too, so that their call lists start
        // empty; the camera fake is kept and gets its overview again.
        applicationStore = std::make_shared<testing::FakeSettingsStore>();
        recorder.events.clear();
        sound = std::make_shared<FakeSound>();
        microphone = std::make_shared<FakeMicrophone>();
        connection = std::make_shared<FakeConnection>();
        freshStore();
        // The camera step follows, so that the sound step can be come back to.
        camera->overview.publish(cameraOf({{peer(studio), CameraFact{CameraFact::Off{}}, false, std::nullopt}},
                                          CameraExtensionState::of(CameraExtensionState::Kind::notInstalled)));
        reachSound();
        if (c.soundFact == SoundFact::on()) {
            // The sound turning on ends the step: come back to it with the sound on.
            sound->overview.publish(soundOf(SoundFact::on()));
            step.runReady();
            // The camera step is showing now, so one step back is the sound step, this time with
            // the sound already on.
            press(facade->goToPreviousStep());
            ASSERT_EQ(shown(), S::sound);
        }
        if (c.microphoneFact) {
            microphone->overview.publish(microphoneOf(*c.microphoneFact));
            step.runReady();
        }
        // Both choices are set in every case, whatever they were before, so that a row does not
        // depend on the defaults.
        press(facade->chooseSound(c.usesSound));
        press(facade->chooseMicrophone(c.usesMicrophone));
        // Set after the step is reached and before Continue, the one press in a case that may call
        // `setSound()`.
        sound->answer = c.soundAnswer;

        press(facade->continueFromSound({"to play sound"}));
        EXPECT_EQ(sound->calls, c.soundCalls);
        EXPECT_EQ(microphone->calls, c.microphoneCalls);
        EXPECT_EQ(shown() != S::sound, c.movesOn);
        // Holds for the failed case as well: the busy state must not outlive a request that was
        // refused.
        EXPECT_FALSE(coordinator->facts().isTurningOnSound);
        // Ends this case's coordinator before the next round replaces the fakes and launches
        // again.
        TearDown();
    }
}

// Being on the display is decided by the session's stage. The progress still names the display and
// its sound is still off, yet Continue asks the driver for nothing.
TEST_F(OnboardingComputerStepsTest, NothingIsSwitchedWhileTheComputerIsNotOnTheDisplay) {
    reachSound();
    progress(connectedTo(studio, OnboardingSessionStage::reaching()));
    // Taken before the press, so that the comparison at the end covers everything the page shows
    // and not just its step.
    const auto published = facade->snapshot();

    press(facade->continueFromSound({"to play sound"}));
    EXPECT_TRUE(sound->calls.empty());
    EXPECT_EQ(shown(), S::sound);
    EXPECT_EQ(facade->snapshot(), published) << "no busy state was shown";
}

// The camera's fact, availability and on state are looked up by display, while the extension and
// its approval place belong to the computer. An overview that lists just another display therefore
// empties the first group and still replaces the second.
TEST_F(OnboardingComputerStepsTest, ACameraOverviewWithoutTheDisplayClearsItsCameraButKeepsTheExtensionState) {
    reachConnect();
    progress(connectedTo(studio, OnboardingSessionStage::reaching()));
    const auto ready = DisplayCameraAvailability::of(DisplayCameraAvailability::Kind::ready);
    // Handed to the coordinator directly instead of through the fake's stream, so the facts can be
    // read as soon as the press returns.
    press(coordinator->cameraChanged(
        cameraOf({{peer(studio), CameraFact{CameraFact::Ready{}}, true, ready}}, enabledExtension)));
    EXPECT_TRUE(coordinator->facts().cameraIsOn);
    EXPECT_EQ(coordinator->facts().cameraAvailability, ready);

    auto elsewhere = cameraOf({{peer(other), CameraFact{CameraFact::Ready{}}, true, ready}},
                              CameraExtensionState::of(CameraExtensionState::Kind::awaitingApproval));
    // Differs from the place in the overview before, so the check below cannot pass on the old
    // value.
    elsewhere.approvalPlace = CameraApprovalPlace::loginItemsAndExtensions;
    press(coordinator->cameraChanged(elsewhere));
    const auto& facts = coordinator->facts();
    EXPECT_EQ(facts.cameraFact, std::nullopt);
    EXPECT_EQ(facts.cameraAvailability, std::nullopt);
    EXPECT_FALSE(facts.cameraIsOn);
    EXPECT_EQ(facts.cameraExtension, CameraExtensionState::of(CameraExtensionState::Kind::awaitingApproval));
    EXPECT_EQ(facts.cameraApprovalPlace, CameraApprovalPlace::loginItemsAndExtensions);
    // The context keeps the overview as it came, including the display that this onboarding is not
    // about.
    EXPECT_EQ(coordinator->context().camera, elsewhere);
}

// Within one search the first outcome counts: found and then not found gives a single event.
// `searchAgain()` starts a new search, which may report once more and has its own start time.
TEST_F(OnboardingComputerStepsTest, TheSearchIsReportedOncePerSearchAndTimedFromItsStart) {
    reachConnect();
    clock->advance(TimeSpan::seconds(4));
    auto found = OnboardingConnectionProgress{};
    found.search = PeerSearchState::found(LinkKind::wifi);
    progress(found);
    found.search = PeerSearchState::notFound();
    progress(found);
    using Finished = AnalyticsEvent::DisplaySearchFinished;
    // The clock advanced 4 seconds between entering the step and the find, which falls into
    // `threeToFiveSeconds`.
    EXPECT_EQ(recorded<Finished>(), (std::vector<Finished>{{DisplaySearchOutcome::found(LinkKind::wifi, WaitBucket::threeToFiveSeconds)}}));

    // The fake only counts the call. The new search's outcome is the progress published below, 12
    // seconds later, hence `tenToThirtySeconds`.
    press(facade->searchAgain());
    EXPECT_EQ(connection->searches, 1);
    clock->advance(TimeSpan::seconds(12));
    found.search = PeerSearchState::found(LinkKind::ethernet);
    progress(found);
    EXPECT_EQ(recorded<Finished>().back(), (Finished{DisplaySearchOutcome::found(LinkKind::ethernet, WaitBucket::tenToThirtySeconds)}));
    EXPECT_EQ(recorded<Finished>().size(), 2u);
}

// The wait runs from the moment the list shows on the connect step to the choice. Advancing 2
// seconds gives `oneToThreeSeconds` when the list arrived there, but `underOneSecond` when it was
// known before the step.
TEST_F(OnboardingComputerStepsTest, ChoosingADisplayConnectsOnlyToAListedOneAndTimesTheChoice) {
    struct Case {
        const char* name;
        bool listShownOnTheConnectStep;
        InstallationID chosen;
        bool connects;
        WaitBucket wait;
    };
    const Case cases[] = {
        {"listed, 2 s after the list showed", true, studio, true, WaitBucket::oneToThreeSeconds},
        {"listed before the connect step", false, studio, true, WaitBucket::underOneSecond},
        {"not listed", true, other, false, WaitBucket::underOneSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        applicationStore = std::make_shared<testing::FakeSettingsStore>();
        connection = std::make_shared<FakeConnection>();
        freshStore();
        auto listing = OnboardingConnectionProgress{};
        listing.choices = {listed(studio)};
        if (c.listShownOnTheConnectStep) {
            reachConnect();
            progress(listing);
        } else {
            // Published before the coordinator exists, so the list is the first value its feed
            // sees and is there when the connect step opens.
            connection->progress.publish(listing);
            reachConnect();
        }
        clock->advance(TimeSpan::seconds(2));
        press(facade->chooseDisplay(c.chosen));
        using Chosen = AnalyticsEvent::DisplayChosen;
        if (c.connects) {
            EXPECT_EQ(connection->connects, std::vector<InstallationID>{c.chosen});
            EXPECT_EQ(recorded<Chosen>(), (std::vector<Chosen>{{OnboardingFlow::firstRun, LinkKind::wifi, c.wait}}));
        } else {
            // A display that is not in the list is ignored altogether: no call to the driver and
            // no event, although the press itself finishes normally.
            EXPECT_TRUE(connection->connects.empty());
            EXPECT_TRUE(recorded<Chosen>().empty());
        }
        TearDown();
    }
}

// The recommendation is `high`. Choosing `medium` is kept as that level, while choosing `high` is
// kept as `recommended()` and not as `level(high)`.
TEST_F(OnboardingComputerStepsTest, TheRecommendedLevelIsStoredAsTheRecommendationAndReadBack) {
    reachConnect();
    progress(connectedTo(studio, OnboardingSessionStage::reaching()));

    press(facade->chooseQuality(QualityLevel::medium));
    EXPECT_EQ(coordinator->context().qualityChoice, QualityChoice::level(QualityLevel::medium));
    press(facade->chooseQuality(QualityLevel::high));
    EXPECT_EQ(coordinator->context().qualityChoice, QualityChoice::recommended());
    EXPECT_EQ(facade->snapshot(), coordinator->snapshots.value());
    // The choice is stored per display and link, so it is read back with the display and the Wi-Fi
    // link that `connectedTo()` gives.
    EXPECT_EQ(run(settings->qualityChoice(studio, LinkKind::wifi)), std::optional(QualityChoice::recommended()));
}

// The default is compared with the current display. Without a default nothing plays elsewhere;
// with a default but no current display it counts as elsewhere, even when the default is `studio`.
TEST_F(OnboardingComputerStepsTest, TheSoundPlaysElsewhereOnlyWhenAnotherDisplayIsTheDefault) {
    struct Case {
        const char* name;
        bool hasDisplay;
        std::optional<InstallationID> defaultDisplay;
        bool playsElsewhere;
    };
    const Case cases[] = {
        {"no default, no display", false, std::nullopt, false},
        {"no default", true, std::nullopt, false},
        {"the display is the default", true, studio, false},
        {"another display is the default", true, other, true},
        {"a default but no display", false, studio, true},
    };
    // Reached once for all cases. They share one coordinator, and each case overwrites both the
    // display and the sound overview.
    reachConnect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connected = connectedTo(studio, OnboardingSessionStage::reaching());
        if (!c.hasDisplay) {
            connected.display.reset();
        }
        // The display comes first, because the sound overview is then read against the display
        // that is current at that moment.
        progress(connected);
        auto overview = soundOf(SoundFact::off());
        overview.defaultDisplay = c.defaultDisplay;
        press(coordinator->soundChanged(overview));
        EXPECT_EQ(coordinator->facts().soundPlaysElsewhere, c.playsElsewhere);
        // The overview has an entry for `studio` in every case, so a missing fact comes from the
        // missing display alone.
        EXPECT_EQ(coordinator->facts().soundFact.has_value(), c.hasDisplay);
    }
}

TEST_F(OnboardingComputerStepsTest, AProgressWithoutADisplayForgetsTheSpeedTestButKeepsTheQualityChoice) {
    reachConnect();
    progress(connectedTo(studio, OnboardingSessionStage::reaching()));
    press(facade->chooseQuality(QualityLevel::medium));
    ASSERT_EQ(coordinator->context().qualityChoice, QualityChoice::level(QualityLevel::medium));

    // A default progress names no display. The speed test falls back to not tested, but the
    // person's choice of `medium` stays.
    progress(OnboardingConnectionProgress{});
    EXPECT_EQ(coordinator->facts().speedTest, SpeedTestState::notTested());
    EXPECT_EQ(coordinator->context().qualityChoice, QualityChoice::level(QualityLevel::medium));
    EXPECT_EQ(coordinator->facts().soundFact, std::nullopt) << "the media facts follow the display";
}

TEST_F(OnboardingComputerStepsTest, ADeniedLocalNetworkIsLoggedAndRecordedOnce) {
    reachConnect();
    auto denied = OnboardingConnectionProgress{};
    denied.search = PeerSearchState::localNetworkDenied();
    progress(denied);
    // The list makes this a different progress that is still denied, so it tests a second denial
    // and not a plain repeat of the first value.
    denied.choices = {listed(studio)};
    progress(denied);

    EXPECT_TRUE(coordinator->context().localNetworkEvidence.isDenied);
    const auto lines = log.messages(LogCategory::onboarding);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Local Network access is denied"), 1);
    using Denied = AnalyticsEvent::LocalNetworkDenied;
    EXPECT_EQ(recorded<Denied>(), std::vector<Denied>{{Role::computer}});
    using Finished = AnalyticsEvent::DisplaySearchFinished;
    // The denial also ends the search, as an outcome of its own that carries neither a link nor a
    // waiting time.
    EXPECT_EQ(recorded<Finished>(), (std::vector<Finished>{{DisplaySearchOutcome::localNetworkDenied()}}));
}

} // namespace
} // namespace ov::app::onboarding_computer_steps_test
