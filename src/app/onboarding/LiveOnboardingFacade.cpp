/*
 * Passes the onboarding window's intents on to the coordinator and shows the coordinator's
 * snapshots as its own. Snapshots arrive by two paths: the follower started in make() copies what
 * the coordinator publishes, and republish() copies the current one right after an intent, without
 * waiting for the follower. Plain calls go straight to the coordinator; awaitable intents go
 * through forward(), which runs them as separate tasks.
 */
#include "app/onboarding/LiveOnboardingFacade.h"

#include "application/settings/SettingsFacadeTasks.h"

#include <asio/use_awaitable.hpp>

namespace ov::app {

std::shared_ptr<LiveOnboardingFacade> LiveOnboardingFacade::make(asio::any_io_executor executor,
                                                                  std::shared_ptr<OnboardingCoordinator> coordinator) {
    auto facade = std::shared_ptr<LiveOnboardingFacade>(new LiveOnboardingFacade(executor, std::move(coordinator)));
    // The follower needs a weak pointer to the facade, so it can only start once the shared
    // pointer exists, not in the constructor. A strong pointer would let the facade keep itself
    // alive through its own member, and the destructor that cancels the follower wouldn't run.
    facade->observation_ = settingsfacade::follow(
        executor, std::weak_ptr<LiveOnboardingFacade>(facade), facade->coordinator_->snapshots.stream(),
        [](LiveOnboardingFacade& self, const OnboardingSnapshot& snapshot) -> asio::awaitable<void> {
            self.published_.setValue(snapshot);
            co_return;
        });
    return facade;
}

// published_ is initialised from the member coordinator_, since the parameter has been moved from
// by then. That relies on coordinator_ being declared before published_.
LiveOnboardingFacade::LiveOnboardingFacade(asio::any_io_executor executor, std::shared_ptr<OnboardingCoordinator> coordinator)
    : executor_(std::move(executor)), coordinator_(std::move(coordinator)),
      published_(coordinator_->snapshots.value()) {}

LiveOnboardingFacade::~LiveOnboardingFacade() { observation_.cancel(); }

template <class Work>
asio::awaitable<void> LiveOnboardingFacade::forward(Work work, bool republishes) {
    // The task is spawned when the intent is called, not when its awaitable is first awaited, as
    // this is an ordinary function. It shares ownership of the coordinator and doesn't hold the
    // facade, so the work can finish after the facade is gone.
    auto task = spawnTask(executor_, [coordinator = coordinator_, work = std::move(work)]() mutable -> asio::awaitable<void> {
        co_await work(*coordinator);
    });
    return awaitThenRepublish(task.release(), republishes);
}

asio::awaitable<void> LiveOnboardingFacade::awaitThenRepublish(TaskHandle<void> work, bool republishes) {
    // `this` is used after the wait, so whoever awaits an intent must keep the facade alive until
    // it returns.
    co_await work.finished(asio::use_awaitable);
    if (republishes) {
        republish();
    }
}

void LiveOnboardingFacade::appeared(OnboardingStep step) {
    // The display account step reports no screen from here.
    if (step == OnboardingStep::displayAccount) {
        return;
    }
    coordinator_->analytics().screenAppeared(AnalyticsScreen::onboarding(step, coordinator_->machine().flow));
}

void LiveOnboardingFacade::chooseRole(Role role) {
    coordinator_->chooseRole(role);
    // Makes snapshot() show the choice by the time this call returns; the follower would bring it
    // only on a later turn of the executor.
    republish();
}

void LiveOnboardingFacade::chooseDisplayStart(DisplayStartChoice choice) {
    coordinator_->chooseDisplayStart(choice);
    republish();
}

void LiveOnboardingFacade::chooseConnection(ConnectionChoice choice) {
    coordinator_->chooseConnection(choice);
    republish();
}

void LiveOnboardingFacade::windowClosed() {
    coordinator_->windowClosed();
    republish();
}

namespace {

// Has the shape of a coordinator method, so the accessibility request can take the usual path
// through forward().
asio::awaitable<void> nothingForTheOnboarding(OnboardingCoordinator&) { co_return; }

} // namespace

asio::awaitable<void> LiveOnboardingFacade::goToNextStep() {
    return forward([](OnboardingCoordinator& c) { return c.goToNextStep(); });
}

asio::awaitable<void> LiveOnboardingFacade::goToPreviousStep() {
    return forward([](OnboardingCoordinator& c) { return c.goToPreviousStep(); });
}

asio::awaitable<void> LiveOnboardingFacade::setUpDisplayLater() {
    return forward([](OnboardingCoordinator& c) { return c.setUpDisplayLater(); });
}

asio::awaitable<void> LiveOnboardingFacade::useForRemoteControl() {
    return forward([](OnboardingCoordinator& c) { return c.useForRemoteControl(); });
}

asio::awaitable<void> LiveOnboardingFacade::finishForAddingDevice() {
    return forward([](OnboardingCoordinator& c) { return c.finishForAddingDevice(); });
}

asio::awaitable<void> LiveOnboardingFacade::requestScreenRecording() {
    return forward([](OnboardingCoordinator& c) { return c.requestScreenRecording(); });
}

asio::awaitable<void> LiveOnboardingFacade::requestLocalNetworkAccess() {
    // The cable, waiting and connect steps call this same method on entry, so it may run more than
    // once in one onboarding.
    return forward([](OnboardingCoordinator& c) { return c.allowLocalNetworkPrompt(); });
}

// The computer role's accessibility control is not part of this program.
asio::awaitable<void> LiveOnboardingFacade::requestAccessibility() { return forward(nothingForTheOnboarding); }

asio::awaitable<void> LiveOnboardingFacade::relaunchApp() {
    return forward([](OnboardingCoordinator& c) { return c.relaunchApp(); }, false);
}

asio::awaitable<void> LiveOnboardingFacade::openSystemSettings(SystemSettingsPane pane) {
    return forward([pane](OnboardingCoordinator& c) { return c.openSystemSettings(pane); }, false);
}

asio::awaitable<void> LiveOnboardingFacade::useNetworkInstead() {
    return forward([](OnboardingCoordinator& c) { return c.useNetworkInstead(); });
}

asio::awaitable<void> LiveOnboardingFacade::searchAgain() {
    return forward([](OnboardingCoordinator& c) { return c.searchAgain(); });
}
asio::awaitable<void> LiveOnboardingFacade::chooseDisplay(InstallationID display) {
    // Captured by value, as the task may run after this call has returned and its parameters are
    // gone.
    return forward([display](OnboardingCoordinator& c) { return c.chooseDisplay(display); });
}
asio::awaitable<void> LiveOnboardingFacade::testConnectionAgain() {
    return forward([](OnboardingCoordinator& c) { return c.testConnectionAgain(); });
}
asio::awaitable<void> LiveOnboardingFacade::chooseQuality(QualityLevel level) {
    return forward([level](OnboardingCoordinator& c) { return c.chooseQuality(level); });
}
asio::awaitable<void> LiveOnboardingFacade::continueFromSound(PrivilegedPrompt prompt) {
    // The prompt is moved into the lambda, which passes it on as a const lvalue and so still owns
    // it afterwards.
    return forward([prompt = std::move(prompt)](OnboardingCoordinator& c) { return c.continueFromSound(prompt); });
}
asio::awaitable<void> LiveOnboardingFacade::chooseSound(bool on) {
    return forward([on](OnboardingCoordinator& c) { return c.chooseSound(on); });
}
asio::awaitable<void> LiveOnboardingFacade::chooseMicrophone(bool on) {
    return forward([on](OnboardingCoordinator& c) { return c.chooseMicrophone(on); });
}
asio::awaitable<void> LiveOnboardingFacade::turnOnCamera() {
    return forward([](OnboardingCoordinator& c) { return c.turnOnCamera(); });
}

asio::awaitable<void> LiveOnboardingFacade::requestDesktopControlPermission() {
    return forward([](OnboardingCoordinator& c) { return c.requestDesktopControlPermission(); });
}

asio::awaitable<void> LiveOnboardingFacade::setSharesFiles(bool on) {
    return forward([on](OnboardingCoordinator& c) { return c.setSharesFiles(on); });
}

asio::awaitable<void> LiveOnboardingFacade::setOpensAtLogin(bool on) {
    return forward([on](OnboardingCoordinator& c) { return c.setOpensAtLogin(on); });
}

asio::awaitable<void> LiveOnboardingFacade::moveToInstalledPlace() {
    return forward([](OnboardingCoordinator& c) { return c.moveToInstalledPlace(); });
}

} // namespace ov::app
