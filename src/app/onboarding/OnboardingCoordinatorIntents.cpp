/*
 * Carries out what the person does in the onboarding: choices, moves between steps, permission
 * requests and opening or closing a flow. Each intent first checks that it fits the current state
 * and otherwise returns without an effect. Choices on a step change machine_ and publish at once,
 * while most moves take a transition from machine_ and await apply with it. The moves require
 * isIdle, so a press during a running transition is dropped. Flows opened later build a fresh
 * machine and then await activate.
 */
#include "app/onboarding/OnboardingCoordinator.h"
#include "app/onboarding/OnboardingLogNames.h"

#include "core/settings/SettingsCatalog.h"

#include <string>

namespace ov::app {

using onboardinglog::nameOf;

namespace {


DisplayLaterSearch searchAtDisplayLater(OnboardingStep from, const PeerSearchState& search) {
    // On another step context_ may still hold a search state, which must not be reported as a
    // search the person was waiting for.
    if (from != OnboardingStep::connect) {
        return DisplayLaterSearch::notStarted;
    }
    switch (search.kind) {
    case PeerSearchState::Kind::searching:
        return DisplayLaterSearch::searching;
    case PeerSearchState::Kind::found:
        return DisplayLaterSearch::found;
    case PeerSearchState::Kind::notFound:
        return DisplayLaterSearch::notFound;
    case PeerSearchState::Kind::localNetworkDenied:
        return DisplayLaterSearch::localNetworkDenied;
    }
    // Reached only if kind holds a value outside the cases above.
    return DisplayLaterSearch::notStarted;
}

} // namespace

void OnboardingCoordinator::chooseRole(Role role) {
    if (machine_.isFinished || machine_.step() != OnboardingStep::role ||
        (role == Role::computer && !facts_.computerAvailability.isAvailable())) {
        return;
    }
    machine_.selectedRole = role;
    publish();
}

void OnboardingCoordinator::chooseDisplayStart(DisplayStartChoice choice) {
    if (machine_.isFinished || machine_.step() != OnboardingStep::displayStart) {
        return;
    }
    // An availability that is still unknown refuses the choice just as a negative one does.
    if (choice == DisplayStartChoice::atPowerOn &&
        !(facts_.displayAccountAvailability && facts_.displayAccountAvailability->isAvailable())) {
        return;
    }
    machine_.displayStart = choice;
    publish();
}

void OnboardingCoordinator::chooseConnection(ConnectionChoice choice) {
    // Choosing the current connection again returns early, so nothing is published for it.
    if (machine_.isFinished || machine_.step() != OnboardingStep::linkChoice || choice == machine_.connection) {
        return;
    }
    machine_.connection = choice;
    publish();
}

asio::awaitable<void> OnboardingCoordinator::goToNextStep() {
    // A second Continue while the first is still being applied is dropped, not queued.
    if (!isIdle() || !machine_.canContinue(facts_)) {
        co_return;
    }
    // moveForward changes the machine before apply suspends for the first time, so later code
    // already sees the new step.
    co_await apply(machine_.moveForward(facts_));
}

asio::awaitable<void> OnboardingCoordinator::goToPreviousStep() {
    if (!isIdle()) {
        co_return;
    }
    co_await apply(machine_.retreat(facts_));
}

asio::awaitable<void> OnboardingCoordinator::requestScreenRecording() {
    if (hasRequestedScreenRecording_) {
        co_await parts_.systemSettings.open(SystemSettingsPane::screenRecordingPrivacy);
    } else {
        // Set before the wait, so a second press while the request is still open goes to System
        // Settings instead of requesting again.
        hasRequestedScreenRecording_ = true;
        co_await parts_.permissions->requestScreenRecording();
    }
    // watchForScreenRecordingGrant checks this flag and the reading in facts_, so both are set
    // before it is called. If the read below already says granted, no timer starts.
    isAwaitingScreenRecordingGrant_ = true;
    grantProbeOutcomes_.reset();
    co_await screenRecordingChanged(co_await parts_.permissions->screenRecording());
    watchForScreenRecordingGrant();
}

asio::awaitable<void> OnboardingCoordinator::openSystemSettings(SystemSettingsPane pane) {
    if (pane == SystemSettingsPane::screenRecordingPrivacy) {
        // Set before the pane opens, so that a return to the app at any later moment is treated as
        // a wait for the grant. The timer still needs an earlier request.
        isAwaitingScreenRecordingGrant_ = true;
        co_await parts_.systemSettings.open(pane);
        watchForScreenRecordingGrant();
    } else {
        co_await parts_.systemSettings.open(pane);
    }
}

asio::awaitable<void> OnboardingCoordinator::requestDesktopControlPermission() {
    const auto trust = parts_.controlAndFilesParts.desktopControl;
    if (!isActive_ || machine_.step() != OnboardingStep::controlAndFiles || !trust) {
        co_return;
    }
    co_await trust->request();
    co_await readDesktopControl();
}

asio::awaitable<void> OnboardingCoordinator::setSharesFiles(bool on) {
    // The file sharing conditions match those in readControlAndFiles, which would clear the value
    // again if they did not hold.
    if (!isActive_ || machine_.step() != OnboardingStep::controlAndFiles ||
        !parts_.controlAndFilesParts.offersFileSharing || machine_.displayStart != DisplayStartChoice::whenOpened) {
        co_return;
    }
    // Shown at once so the switch follows the press; after the store, the value is read back, and
    // what the settings hold replaces it.
    context_.sharesFiles = on;
    publish();
    co_await parts_.settings.set(on, SettingsCatalog::sharesFilesWithComputers());
    co_await readControlAndFiles();
}

asio::awaitable<void> OnboardingCoordinator::relaunchApp() {
    // Every step change made so far is stored before the process ends.
    co_await persisted();
    parts_.log->info(LogCategory::onboarding, "relaunching at " + nameOf(machine_.step()));
    if (parts_.relaunchApplication) {
        co_await parts_.relaunchApplication();
    }
}

asio::awaitable<void> OnboardingCoordinator::moveToInstalledPlace() {
    co_await persisted();
    // The move reports the resulting login item state, which replaces the one shown before.
    context_.opensAtLogin = co_await parts_.settings.moveToInstalledPlace();
    publish();
}

asio::awaitable<void> OnboardingCoordinator::setOpensAtLogin(bool on) {
    co_await parts_.settings.set(on, SettingsCatalog::opensAtLogin());
    // The wish is stored first, but what is shown is the outcome of applying it, which may differ
    // from the argument.
    context_.opensAtLogin = co_await parts_.settings.applyLoginItem(on);
    publish();
}

void OnboardingCoordinator::windowClosed() {
    // Closing the window does not end a first run: it stays active at its step.
    if (!isActive_ || machine_.flow == OnboardingFlow::firstRun) {
        return;
    }
    parts_.log->info(LogCategory::onboarding, std::string(toToken(machine_.flow)) + " onboarding closed at " +
                                                  nameOf(machine_.step()));
    if (machine_.step() == OnboardingStep::displayAccount && parts_.displayAccount) {
        // This function is no coroutine and cannot wait, so the step's end runs as a task of its
        // own, holding its own copy of the driver handle while the coordinator deactivates.
        spawnTask(executor_, [driver = parts_.displayAccount]() { return driver->endStep(); }).release();
    }
    deactivate();
}

asio::awaitable<void> OnboardingCoordinator::startSettingUpDisplayAccount() {
    // Any open flow is brought forward instead of being replaced. A count is raised rather than a
    // flag set, so every request is a new value to its observers.
    if (isActive_) {
        raiseRequests.update([](std::int64_t& count) { count += 1; });
        co_return;
    }
    const auto state = parts_.applicationState->state.value();
    if (state.role != Role::display || parts_.environment != OnboardingEnvironment::ordinary || !parts_.displayAccount) {
        co_return;
    }
    // Set before activate is awaited, so a second call during the activation takes the branch
    // above.
    isActive_ = true;
    OnboardingMachine machine;
    machine.flow = OnboardingFlow::setUpDisplayAccount;
    machine.environment = OnboardingEnvironment::ordinary;
    machine.role = Role::display;
    machine.selectedRole = Role::display;
    machine.displayStart = DisplayStartChoice::atPowerOn;
    machine.setStep(OnboardingStep::displayAccount);
    // The machine is replaced whole, so no step, choice or finished mark of an earlier flow
    // carries over.
    machine_ = machine;
    co_await activate();
}

asio::awaitable<void> OnboardingCoordinator::startAddingDisplay() {
    if (isActive_) {
        parts_.log->info(LogCategory::onboarding,
                         std::string(toToken(machine_.flow)) + " onboarding is open already; bringing it forward");
        raiseRequests.update([](std::int64_t& count) { count += 1; });
        co_return;
    }
    const auto state = parts_.applicationState->state.value();
    if (state.role != Role::computer || !state.hasCompletedOnboarding(Role::computer)) {
        co_return;
    }
    isActive_ = true;
    OnboardingMachine machine;
    machine.flow = OnboardingFlow::addDisplay;
    machine.environment = OnboardingEnvironment::ordinary;
    machine.role = Role::computer;
    machine.selectedRole = Role::computer;
    machine.setStep(OnboardingSteps::addDisplaySteps.front());
    machine_ = machine;
    // Stage, speed test, connection and quality belong to the display connected before. Left in
    // place, they would make the new flow appear to have progress already; the other facts are
    // kept.
    facts_.sessionStage = OnboardingFacts::nothingObserved.sessionStage;
    facts_.speedTest = OnboardingFacts::nothingObserved.speedTest;
    context_.connection = OnboardingConnectionProgress{};
    context_.qualityChoice = OnboardingContext::initialQualityChoice();
    // The computer role's connection driver, which would be told of the new flow, is not part of
    // this program.
    co_await activate();
}

asio::awaitable<void> OnboardingCoordinator::useWhenOpenedInstead() {
    if (!isIdle()) {
        co_return;
    }
    auto transition = machine_.useWhenOpenedInstead();
    // Without a transition nothing may be persisted or recorded, so this check comes before both.
    if (!transition) {
        co_return;
    }
    // One change: the display start and the step to resume at land together.
    persist([](ApplicationStateController& state) {
        return state.confirmDisplayStart(DisplayStartChoice::whenOpened, OnboardingStep::cable);
    });
    parts_.analytics.record(AnalyticsEvent::displayStartChosen(DisplayStartChoice::whenOpened));
    parts_.log->info(LogCategory::onboarding, "Display start whenOpened chosen instead");
    co_await apply(std::move(transition));
}

asio::awaitable<void> OnboardingCoordinator::useNetworkInstead() {
    if (!isIdle()) {
        co_return;
    }
    auto transition = machine_.useNetworkInstead();
    if (transition) {
        parts_.analytics.record(AnalyticsEvent::linkChosen(ConnectionChoice::network));
    }
    // Awaited even when there is no transition; only the analytics event depends on one.
    co_await apply(std::move(transition));
}

asio::awaitable<void> OnboardingCoordinator::setUpDisplayLater() {
    if (!isIdle()) {
        co_return;
    }
    // Kept because setStep below overwrites the step, while the record, the log line and leave
    // still need the one being left.
    const auto from = machine_.step();
    if (!machine_.canSetUpDisplayLater(facts_)) {
        co_return;
    }
    machine_.displayLaterFrom = from;
    machine_.setStep(OnboardingStep::done);
    const auto search = searchAtDisplayLater(from, context_.connection.search);
    parts_.analytics.record(AnalyticsEvent::onboardingDisplayLater(from, search));
    parts_.log->info(LogCategory::onboarding,
                     "display set up later from " + nameOf(from) + ", search " + std::string(toToken(search)));
    {
        const TransitionInFlight inFlight(transitionsInFlight_);
        storeResumeStep(OnboardingStep::done);
        co_await leave(from);
        co_await enter(OnboardingStep::done, true);
    }
    // The block above has ended inFlight, so this publishes the state after the transition rather
    // than during it.
    publish();
}

asio::awaitable<void> OnboardingCoordinator::useForRemoteControl() {
    if (!isIdle()) {
        co_return;
    }
    auto transition = machine_.useForRemoteControl(facts_);
    if (transition) {
        parts_.analytics.record(AnalyticsEvent::remote(RemoteEvent{RemoteEvent::SetupChosen{}}));
        parts_.log->info(LogCategory::onboarding, "remote control chosen");
    }
    co_await apply(std::move(transition));
}

asio::awaitable<void> OnboardingCoordinator::finishForAddingDevice() {
    if (!isIdle() || machine_.isFinished || machine_.step() != OnboardingStep::remoteAccess) {
        co_return;
    }
    // The finish is set on the machine by hand, not by moveForward, and before the wait, so a
    // second call is refused by the check above.
    machine_.isFinished = true;
    co_await apply(OnboardingTransition::finished(OnboardingStep::remoteAccess));
}

} // namespace ov::app
