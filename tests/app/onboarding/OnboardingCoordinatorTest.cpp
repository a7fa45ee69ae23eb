/*
 * Runs the display role's onboarding coordinator over fakes on a step executor with a manual
 * clock, and checks the steps shown, the state stored, the advertising allowed and the events
 * recorded. `launch()` stands for the start of a process: it drops the previous coordinator and
 * makes a new one over the same store, so calling it again tests resuming. Tests press intents
 * through the facade, or publish facts through a fake and then run the executor so that the
 * coordinator takes them. The coordinator gets its parts in `launch()`, so a part has to be set or
 * replaced before that call.
 */
#include "app/onboarding/LiveOnboardingFacade.h"

#include "application/settings/SettingsFacadeFixture.h"
#include "core/concurrency/VirtualClock.h"
#include "ports/testing/FakeLinkWatch.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

namespace ov::app::onboarding_coordinator_test {
namespace {

using namespace settingsfacadetest;
using S = OnboardingStep;

// Fixed answers that do not change during a test. Screen recording is not granted, and the
// display's steps go on regardless.
class ScriptedPermissions final : public PermissionService {
public:
    asio::awaitable<ScreenRecordingPermission> screenRecording() override { co_return ScreenRecordingPermission::notGranted; }
    AsyncQueue<ScreenRecordingPermission> screenRecordingUpdates() override { return AsyncQueue<ScreenRecordingPermission>(); }
    asio::awaitable<void> requestScreenRecording() override { co_return; }
    asio::awaitable<LocalNetworkAccess> localNetworkAccess() override { co_return LocalNetworkAccess::notRequired; }
};

/// The display session layer as the onboarding sees it: counts the advertising it allows.
class FakeWaiting final : public OnboardingWaitingDriver {
public:
    asio::awaitable<void> allowAdvertising() override {
        // Counts calls, not a state. Entering the cable step and then the waiting step gives 2,
        // although advertising was allowed all along.
        ++allowed;
        co_return;
    }
    asio::awaitable<void> withdrawAdvertising() override {
        ++withdrawn;
        co_return;
    }
    AsyncQueue<OnboardingWaitingProgress> progressUpdates() override { return progress.stream(); }

    StateBroadcast<OnboardingWaitingProgress> progress{OnboardingWaitingProgress{}};
    int allowed = 0;
    int withdrawn = 0;
};

/// Desktop control's permission, granted once asked for.
class FakeInputPosting final : public InputPostingPermission {
public:
    asio::awaitable<AccessibilityPermission> permission() override { co_return current; }
    asio::awaitable<void> requestPermission() override {
        // Grants at once, with no prompt to wait for. A test can also set `current` itself, which
        // plays a grant made outside the onboarding.
        current = AccessibilityPermission::granted;
        co_return;
    }
    AccessibilityPermission current = AccessibilityPermission::notGranted;
};

/// The cable ports' polling rate, as the onboarding sets it.
class RecordingPortPolling final : public CablePortPolling {
public:
    asio::awaitable<void> setFrequentPortPolling(bool frequent) override {
        // Keeps the order of the calls, so a test can see frequent polling go on with the cable
        // step and off again after it.
        settings.push_back(frequent);
        co_return;
    }
    std::vector<bool> settings;
};

// Starts from unread facts and fills in the cable alone, so whatever a step does in response comes
// from the cable.
LinkFacts cableFacts(CableState cable) {
    auto facts = LinkFacts::unread();
    facts.cable = std::move(cable);
    return facts;
}

// The progress that completes a first run once the waiting step is reached.
OnboardingWaitingProgress showingPicture() {
    OnboardingWaitingProgress progress;
    progress.isShowingPicture = true;
    progress.visibility = DisplayVisibility::visible();
    return progress;
}

// Keeps the store, the settings and the fakes across launches while the coordinator, the facade
// and the state controller are made anew. That is what separates a new process from a new
// installation; a test that wants the latter replaces `applicationStore`.
class OnboardingCoordinatorTest : public SettingsFacadeFixture {
protected:
    void SetUp() override { information.information.systemVersion = {6, 1, 0}; }
    void TearDown() override { drop(); }

    /// Lets go of the coordinator and its facade; their tasks end on the next turns.
    void drop() {
        // The follower is cancelled before the rest goes, and the executor then runs so that it
        // and the coordinator's tasks can end. Called with nothing launched yet, this finds empty
        // pointers.
        stateFollower.cancel();
        facade.reset();
        coordinator.reset();
        step.runReady();
    }

    /// A coordinator as the program makes it, over the state stored so far (a new process).
    LiveOnboardingFacade& launch() {
        // The previous coordinator has to be gone first. Otherwise two of them would follow the
        // same fakes, and counts such as `allowed` would mix both processes.
        drop();
        // The settings are made on the first launch and used again afterwards, so values set in
        // one process are there in the next.
        auto& controller = settings ? *settings : makeSettings(Role::display);
        auto loaded = run(ApplicationStateController::load(step.executor(), applicationStore));
        applicationState = *loaded;
        // Follows the stored state from before the coordinator starts, so `stored` begins with the
        // state as it was loaded. The stream is moved into the task, which ends when the stream
        // does or when `drop()` cancels it.
        stateFollower = spawnTask(step.executor(), [this, states = applicationState->state.stream()]() mutable
                                                       -> asio::awaitable<void> {
            while (auto next = co_await states.next(asio::use_awaitable)) {
                stored.push_back(*next);
            }
        });
        // `information` and `log` go in through shared pointers that own nothing, so the fixture
        // has to outlive the coordinator; `drop()` sees to that. `trust` is empty unless a test
        // made one before launching.
        coordinator = OnboardingCoordinator::make(
            step.executor(), {.applicationState = applicationState,
                              .settings = controller,
                              .waiting = waiting,
                              .permissions = permissions,
                              .linkInspector = links,
                              .cablePorts = ports,
                              .systemEvents = events,
                              .systemInformation = std::shared_ptr<SystemInformationProvider>(
                                  std::shared_ptr<void>(), &information),
                              .systemSettings = opener,
                              .clock = clock,
                              .analytics = analytics,
                              .hasVirtualDisplayInterface = false,
                              .relaunchApplication = nullptr,
                              .log = std::shared_ptr<LogSink>(std::shared_ptr<void>(), &log),
                              .localNetworkEvidence = [this] {
                                  // Opens a second stream on the waiting progress, next to the
                                  // coordinator's own feed. The quit test counts both.
                                  return LocalNetworkEvidence::following(step.executor(), waiting->progress.stream());
                              },
                              .displayAccount = nullptr,
                              .environment = OnboardingEnvironment::displayOnlyApp,
                              .controlAndFilesParts = {trust, offersFileSharing}});
        facade = LiveOnboardingFacade::make(step.executor(), coordinator);
        EXPECT_TRUE(run(coordinator->start()));
        return *facade;
    }

    void press(asio::awaitable<void> intent) { EXPECT_TRUE(run(std::move(intent))); }
    S shown() const { return facade->snapshot().step(); }
    // Reads the state controller that this launch loaded, so after another `launch()` it tells
    // what the new process read from the store.
    std::optional<S> storedResume() const { return applicationState->state.value().resumeStep; }

    std::shared_ptr<testing::FakeSettingsStore> applicationStore = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<ApplicationStateController> applicationState;
    std::shared_ptr<FakeInputPosting> inputPosting = std::make_shared<FakeInputPosting>();
    // Empty by default. A test that needs the permission creates it before `launch()`, over
    // `inputPosting`, so that changing the fake changes what the step reads.
    std::shared_ptr<AccessibilityTrust> trust;
    bool offersFileSharing = false;
    std::shared_ptr<FakeWaiting> waiting = std::make_shared<FakeWaiting>();
    std::shared_ptr<ScriptedPermissions> permissions = std::make_shared<ScriptedPermissions>();
    std::shared_ptr<testing::FakeLinkInspector> links = std::make_shared<testing::FakeLinkInspector>();
    std::shared_ptr<RecordingPortPolling> ports = std::make_shared<RecordingPortPolling>();
    std::shared_ptr<testing::FakeSystemEventSource> events = std::make_shared<testing::FakeSystemEventSource>();
    servicetest::RecordingSettingsOpener opener;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<OnboardingCoordinator> coordinator;
    std::shared_ptr<LiveOnboardingFacade> facade;
    // Not cleared by `launch()`: the states of several processes in one test follow each other
    // here.
    std::vector<ApplicationState> stored;
    Task<void> stateFollower;
};

// The whole first run without a cable. The steps before the cable do not advertise, Continue does
// nothing on the cable step until a cable is there, and the way on is the network.
TEST_F(OnboardingCoordinatorTest, AFirstRunWalksToTheWaitingStepAndTheFirstPictureCompletesIt) {
    auto& onboarding = launch();
    EXPECT_EQ(coordinator->dueFlow.value(), OnboardingFlow::firstRun);
    EXPECT_EQ(shown(), S::welcome);
    EXPECT_EQ(waiting->allowed, 0) << "not advertised before the cable step";

    press(onboarding.goToNextStep());
    EXPECT_EQ(shown(), S::controlAndFiles);
    EXPECT_EQ(waiting->allowed, 0);

    press(onboarding.goToNextStep());
    EXPECT_EQ(shown(), S::cable);
    EXPECT_EQ(waiting->allowed, 1) << "the cable step allows advertising";
    EXPECT_FALSE(onboarding.snapshot().canContinue) << "no cable yet";
    // Pressed although the page does not offer it, to show that the coordinator itself refuses and
    // does not rely on a disabled button.
    press(onboarding.goToNextStep());
    EXPECT_EQ(shown(), S::cable);

    press(onboarding.useNetworkInstead());
    EXPECT_EQ(shown(), S::waiting);
    EXPECT_EQ(waiting->allowed, 2);
    EXPECT_EQ(coordinator->dueFlow.value(), OnboardingFlow::firstRun);

    // The first picture ends the flow without a press: the due flow empties and the role is marked
    // as onboarded.
    waiting->progress.publish(showingPicture());
    step.runReady();
    EXPECT_EQ(coordinator->dueFlow.value(), std::nullopt);
    EXPECT_FALSE(coordinator->isActive());

    const auto finalState = applicationState->state.value();
    EXPECT_EQ(finalState.role, Role::display);
    EXPECT_TRUE(finalState.hasCompletedOnboarding(Role::display));
    EXPECT_EQ(finalState.resumeStep, std::nullopt);

    // Persisted in the order the steps were entered.
    std::vector<std::optional<S>> resumes;
    for (const auto& state : stored) {
        resumes.push_back(state.resumeStep);
    }
    // The first empty entry is the state as loaded, before any step was stored. The last one comes
    // from completing the run, which clears the step to resume at.
    EXPECT_EQ(resumes, (std::vector<std::optional<S>>{std::nullopt, S::controlAndFiles, S::cable, S::waiting,
                                                     std::nullopt}));

    // A restart opens no onboarding.
    launch();
    EXPECT_EQ(coordinator->dueFlow.value(), std::nullopt);
    EXPECT_FALSE(coordinator->isActive());
    // Still the count from before the restart, since a completed onboarding enters no step.
    EXPECT_EQ(waiting->allowed, 2);
}

TEST_F(OnboardingCoordinatorTest, TheQuitEndsTheFactFeedsOfAnOpenFirstRunBeforeItGoesOn) {
    launch();
    ASSERT_TRUE(coordinator->isActive());
    // The waiting progress is followed twice: by its own feed and by the Local Network evidence's.
    EXPECT_EQ(waiting->progress.consumerCount(), 2u);
    // Read before the quit, to show below that stopping neither clears nor moves the step a later
    // start resumes at.
    const auto resume = storedResume();
    press(coordinator->stop());
    // The feeds end on later turns of the executor. The coordinator is still held here, so a count
    // of zero shows that `stop()` ended them and not its destruction.
    step.runReady();
    EXPECT_EQ(waiting->progress.consumerCount(), 0u) << "a fact feed outlived the quit";
    EXPECT_FALSE(coordinator->isActive());
    EXPECT_EQ(storedResume(), resume) << "the quit leaves the stored step alone";
}

// Leaves the onboarding in the middle twice, at the cable and at the waiting step. The resumed
// step is entered like any other: the cable step allows advertising once in each of two processes,
// and so does the waiting step, which makes 4.
TEST_F(OnboardingCoordinatorTest, AKilledProgramResumesAtTheStoredStep) {
    auto& first = launch();
    press(first.goToNextStep());
    press(first.goToNextStep());
    ASSERT_EQ(storedResume(), S::cable);

    // The process ends here; the next one resumes at the cable step and allows advertising again.
    auto& second = launch();
    EXPECT_EQ(coordinator->dueFlow.value(), OnboardingFlow::firstRun);
    EXPECT_EQ(second.snapshot().step(), S::cable);
    EXPECT_EQ(waiting->allowed, 2);

    press(second.useNetworkInstead());
    auto& third = launch();
    EXPECT_EQ(third.snapshot().step(), S::waiting);
    EXPECT_EQ(waiting->allowed, 4) << "entering the cable and the waiting step, in each process";
}

TEST_F(OnboardingCoordinatorTest, ADoubleContinueMovesOneStep) {
    // Entering the desktop-control step reads the permission, so the first move is still being
    // applied when the second press arrives.
    trust = std::make_shared<AccessibilityTrust>(step.executor(), *inputPosting, opener);
    auto& onboarding = launch();
    // Both presses are started before the executor runs. Going through `press()` would finish the
    // first move before the second began, and there would be nothing to overlap.
    asio::co_spawn(step.executor(), onboarding.goToNextStep(), asio::detached);
    asio::co_spawn(step.executor(), onboarding.goToNextStep(), asio::detached);
    step.runReady();
    EXPECT_EQ(shown(), S::controlAndFiles);
    EXPECT_EQ(storedResume(), S::controlAndFiles);
}

// Three stored states that do not fit. A missing role does no harm, and the cable step is resumed.
// A step the display's list lacks, or a name that cannot be read, falls back to the welcome step;
// in every case the first run is still due.
TEST_F(OnboardingCoordinatorTest, StoredStepsTheListLacksOrThatCannotBeReadResumeAtTheStart) {
    struct Case {
        const char* name;
        ApplicationState state;
        S expected;
    };
    ApplicationState noRole;
    noRole.resumeStep = S::cable;
    ApplicationState foreignStep;
    foreignStep.role = Role::display;
    foreignStep.resumeStep = S::speedTest;
    // Built from JSON because the enumeration has no value for an unknown step. The tolerant read
    // keeps the state usable in spite of the name it does not know.
    ApplicationState unreadable = ApplicationState::readTolerantly(
        nlohmann::json{{"role", "display"}, {"resumeStep", "someLaterStep"}, {"onboardedRoles", nlohmann::json::array()}});
    for (const auto& c : std::vector<Case>{{"no stored role", noRole, S::cable},
                                           {"a step of another role", foreignStep, S::welcome},
                                           {"an unknown step", unreadable, S::welcome}}) {
        // Written to the store directly, so `launch()` meets it just as a new process would.
        EXPECT_TRUE(run(applicationStore->setApplicationState(c.state)));
        launch();
        EXPECT_EQ(shown(), c.expected) << c.name;
        EXPECT_EQ(coordinator->dueFlow.value(), OnboardingFlow::firstRun) << c.name;
    }
}

TEST_F(OnboardingCoordinatorTest, EnteringTheWaitingStepWithAPictureAlreadyShownFinishesAtOnce) {
    // Shown from the very start. The steps before the waiting step do not end on it, and the
    // waiting step finishes as it is entered, with no new progress to set it off.
    waiting->progress.publish(showingPicture());
    auto& onboarding = launch();
    press(onboarding.goToNextStep());
    press(onboarding.goToNextStep());
    press(onboarding.useNetworkInstead());
    // Entering the waiting step with a picture already on the screen finishes at once.
    EXPECT_EQ(coordinator->dueFlow.value(), std::nullopt);
    EXPECT_TRUE(applicationState->state.value().hasCompletedOnboarding(Role::display));
}

// The same picture means different things on the cable step. Without a cable it can only have come
// over the network, so the coordinator chooses the network and passes through the waiting step to
// the end. With a linked cable it leaves the step alone.
TEST_F(OnboardingCoordinatorTest, AComputersPictureOnTheCablePageWithoutACableGoesOnByTheNetwork) {
    // A computer found the display over the network while the cable page waited for a cable.
    for (const bool cableLinked : {false, true}) {
        SCOPED_TRACE(cableLinked ? "a linked cable" : "no cable");
        // The case without a cable completes the first run, so the next case needs a store that
        // knows nothing of it.
        applicationStore = std::make_shared<testing::FakeSettingsStore>();
        recorder.events.clear();
        // Takes back the picture that the previous case published; otherwise the new coordinator
        // would start with it.
        waiting->progress.publish(OnboardingWaitingProgress{});
        links->publish(cableFacts(cableLinked ? CableState::linked({}) : CableState::none()));
        auto& onboarding = launch();
        press(onboarding.goToNextStep());
        press(onboarding.goToNextStep());
        ASSERT_EQ(shown(), S::cable);
        waiting->progress.publish(showingPicture());
        step.runReady();
        const auto chosen =
            std::count_if(recorder.events.begin(), recorder.events.end(), [](const AnalyticsEvent& event) {
                const auto* link = std::get_if<AnalyticsEvent::LinkChosen>(&event.value);
                return link != nullptr && link->choice == ConnectionChoice::network;
            });
        if (cableLinked) {
            // Continue is the person's own to press.
            EXPECT_EQ(shown(), S::cable);
            EXPECT_TRUE(coordinator->isActive());
            EXPECT_EQ(chosen, 0);
            continue;
        }
        EXPECT_EQ(coordinator->machine().connection, ConnectionChoice::network);
        EXPECT_EQ(coordinator->dueFlow.value(), std::nullopt)
            << "the waiting step saw the picture and ended the first run";
        EXPECT_FALSE(coordinator->isActive());
        EXPECT_TRUE(applicationState->state.value().hasCompletedOnboarding(Role::display));
        EXPECT_EQ(chosen, 1) << "recorded as the network's choice";
        EXPECT_TRUE(log.contains("came over the network on the cable step"));
    }
}

TEST_F(OnboardingCoordinatorTest, ControlAndFilesShowsThePermissionAndTheFileSharingSetting) {
    trust = std::make_shared<AccessibilityTrust>(step.executor(), *inputPosting, opener);
    // Set before `launch()`, which passes the value on to the coordinator. From then on the page
    // has a file-sharing setting to show.
    offersFileSharing = true;
    auto& onboarding = launch();
    // The welcome step is showing, so this press must change nothing, and the context stays
    // without a value.
    press(onboarding.setSharesFiles(true));
    EXPECT_EQ(coordinator->context().sharesFiles, std::nullopt) << "only on its own step";
    press(onboarding.goToNextStep());
    const auto* page = onboarding.snapshot().content.as<OnboardingControlAndFilesStep>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->desktopControl, AccessibilityPermission::notGranted);
    // Now false instead of empty: on its own step the setting has been read.
    EXPECT_EQ(page->sharesFiles, false);

    press(onboarding.requestDesktopControlPermission());
    press(onboarding.setSharesFiles(true));
    // Taken again because the two presses published a new snapshot; the page from before holds the
    // old values.
    page = onboarding.snapshot().content.as<OnboardingControlAndFilesStep>();
    EXPECT_EQ(page->desktopControl, AccessibilityPermission::granted);
    EXPECT_EQ(page->sharesFiles, true);
    EXPECT_TRUE(run(settings->value(SettingsCatalog::sharesFilesWithComputers())).value_or(false));

    press(onboarding.goToNextStep());
    // Leaving the step records its result with the permission and the choice as they were at the
    // end, not as they were on entry.
    const auto finished = std::find_if(recorder.events.begin(), recorder.events.end(), [](const AnalyticsEvent& event) {
        return std::holds_alternative<AnalyticsEvent::OnboardingControlAndFilesFinished>(event.value);
    });
    ASSERT_NE(finished, recorder.events.end());
    EXPECT_EQ(std::get<AnalyticsEvent::OnboardingControlAndFilesFinished>(finished->value),
              (AnalyticsEvent::OnboardingControlAndFilesFinished{AccessibilityPermission::granted, true}));
}

TEST_F(OnboardingCoordinatorTest, TheDesktopControlWatchPicksUpAGrantMadeElsewhere) {
    trust = std::make_shared<AccessibilityTrust>(step.executor(), *inputPosting, opener);
    auto& onboarding = launch();
    press(onboarding.goToNextStep());
    // Changed behind the coordinator's back, with no request made through the onboarding. Only the
    // regular check can notice it.
    inputPosting->current = AccessibilityPermission::granted;
    // One poll interval is enough for the next check. The executor then runs so that the check's
    // result reaches the snapshot.
    clock->advance(OnboardingCoordinator::desktopControlPollInterval);
    step.runReady();
    EXPECT_EQ(onboarding.snapshot().content.as<OnboardingControlAndFilesStep>()->desktopControl,
              AccessibilityPermission::granted);
}

TEST_F(OnboardingCoordinatorTest, TheCableStepPollsItsPortsOftenAndGoesOnOnceACableIsLinked) {
    auto& onboarding = launch();
    press(onboarding.goToNextStep());
    press(onboarding.goToNextStep());
    ASSERT_EQ(shown(), S::cable);
    EXPECT_EQ(ports->settings, (std::vector<bool>{true}));

    links->publish(cableFacts(CableState::none()));
    step.runReady();
    // The same state a second time. It must not be recorded again, so the list of observed
    // categories below has a single `none`.
    links->publish(cableFacts(CableState::none()));
    step.runReady();
    EXPECT_FALSE(onboarding.snapshot().canContinue);
    links->publish(cableFacts(CableState::linked({})));
    step.runReady();
    EXPECT_TRUE(onboarding.snapshot().canContinue);
    EXPECT_EQ(std::get<OnboardingCableStep>(onboarding.snapshot().content.value).cable, CableState::linked({}));

    std::vector<CableStateCategory> observed;
    for (const auto& event : recorder.events) {
        if (const auto* cable = std::get_if<AnalyticsEvent::CableObserved>(&event.value)) {
            observed.push_back(cable->category);
        }
    }
    // The first entry, `unknown`, comes from the facts not having been read when the step opened.
    // The published states follow, one entry for each change.
    EXPECT_EQ(observed, (std::vector<CableStateCategory>{CableStateCategory::unknown, CableStateCategory::none,
                                                         CableStateCategory::linked}));

    press(onboarding.goToNextStep());
    EXPECT_EQ(shown(), S::waiting);
    // Frequent polling is switched off as the step is left, so it lasts no longer than the page
    // that needs it.
    EXPECT_EQ(ports->settings, (std::vector<bool>{true, false}));
}

TEST_F(OnboardingCoordinatorTest, WithoutPortPollingTheCableStepStillFollowsTheCable) {
    // The coordinator has to accept a missing polling control. The cable's state comes from the
    // link inspector, so the step still notices the cable and lets the person go on.
    ports = nullptr;
    auto& onboarding = launch();
    press(onboarding.goToNextStep());
    press(onboarding.goToNextStep());
    ASSERT_EQ(shown(), S::cable);
    links->publish(cableFacts(CableState::linked({})));
    step.runReady();
    EXPECT_TRUE(onboarding.snapshot().canContinue);
    press(onboarding.goToNextStep());
    EXPECT_EQ(shown(), S::waiting);
}

TEST_F(OnboardingCoordinatorTest, TheFacadeShowsAnIntentsOutcomeAtOnceAndRecordsScreenViews) {
    auto& onboarding = launch();
    std::vector<S> seen;
    // A new subscriber gets the current snapshot at once, which is why `seen` begins with the
    // welcome step. The subscription is held in a variable so that it lasts to the end of the
    // test.
    const auto subscription =
        onboarding.snapshots().subscribe([&](const OnboardingSnapshot& snapshot) { seen.push_back(snapshot.step()); });
    bool returned = false;
    // The snapshot is checked inside the coroutine, straight after the intent returns. Checked
    // after `runReady()`, it would pass even if the facade showed the outcome some turns later.
    asio::co_spawn(step.executor(), [&]() -> asio::awaitable<void> {
        co_await onboarding.goToNextStep();
        returned = true;
        EXPECT_EQ(onboarding.snapshot().step(), S::controlAndFiles) << "shown as the intent returns";
    }, asio::detached);
    step.runReady();
    EXPECT_TRUE(returned);
    EXPECT_EQ(seen, (std::vector<S>{S::welcome, S::controlAndFiles}));

    // Choices made on another step than their own change nothing and still republish.
    onboarding.chooseRole(Role::computer);
    // The step with this choice is not showing, so the machine keeps `whenOpened`.
    onboarding.chooseDisplayStart(DisplayStartChoice::atPowerOn);
    EXPECT_EQ(coordinator->machine().displayStart, DisplayStartChoice::whenOpened);

    // The step that is showing, so a screen view is recorded. The next call names a step that is
    // not showing and adds nothing.
    onboarding.appeared(S::controlAndFiles);
    onboarding.appeared(S::displayAccount);
    EXPECT_EQ(screensAppeared(),
              (std::vector<AnalyticsScreen>{AnalyticsScreen::onboarding(S::controlAndFiles, OnboardingFlow::firstRun)}));

    // Closing the window in the first run keeps it open at its step.
    onboarding.windowClosed();
    EXPECT_EQ(coordinator->dueFlow.value(), OnboardingFlow::firstRun);
    EXPECT_EQ(shown(), S::controlAndFiles);
}

// While a flow is open, a request for another one raises the window instead, and the open flow
// stays the first run. Two requests make `raiseRequests` 2, though just one of them writes a log
// line.
TEST_F(OnboardingCoordinatorTest, AskingForAnotherFlowWhileOneIsOpenBringsItForward) {
    launch();
    EXPECT_TRUE(run(coordinator->startAddingDisplay()));
    EXPECT_TRUE(run(coordinator->startSettingUpDisplayAccount()));
    EXPECT_EQ(coordinator->raiseRequests.value(), 2);
    EXPECT_EQ(coordinator->machine().flow, OnboardingFlow::firstRun);
    int logged = 0;
    for (const auto& entry : log.entries()) {
        logged += entry.message == "firstRun onboarding is open already; bringing it forward" ? 1 : 0;
    }
    EXPECT_EQ(logged, 1) << "only adding a display says so";

    // Once the display's first run is complete, neither flow opens in this program.
    waiting->progress.publish(showingPicture());
    press(facade->goToNextStep());
    press(facade->goToNextStep());
    press(facade->useNetworkInstead());
    ASSERT_EQ(coordinator->dueFlow.value(), std::nullopt);
    EXPECT_TRUE(run(coordinator->startAddingDisplay()));
    EXPECT_TRUE(run(coordinator->startSettingUpDisplayAccount()));
    EXPECT_EQ(coordinator->dueFlow.value(), std::nullopt);
    // Unchanged from above: with no flow open there is nothing to bring forward, so the two later
    // requests are dropped without raising anything.
    EXPECT_EQ(coordinator->raiseRequests.value(), 2);
}

TEST_F(OnboardingCoordinatorTest, LocalNetworkDenialIsLoggedOnce) {
    launch();
    OnboardingWaitingProgress denied;
    denied.visibility = DisplayVisibility::hidden(DisplayHiddenReason::localNetworkDenied);
    waiting->progress.publish(denied);
    step.runReady();
    // The denial goes away for a moment and then comes back. The second one must not be logged
    // again, so what was already reported has to be remembered across the change.
    waiting->progress.publish(OnboardingWaitingProgress{});
    step.runReady();
    waiting->progress.publish(denied);
    step.runReady();
    int warnings = 0;
    for (const auto& entry : log.entries()) {
        warnings += entry.message == "Local Network access is denied" ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(coordinator->context().localNetworkEvidence.isDenied);
}

} // namespace
} // namespace ov::app::onboarding_coordinator_test
