#pragma once

#include "app/onboarding/OnboardingCoordinator.h"
#include "application/onboarding/OnboardingFacade.h"
#include "application/services/PublishedSnapshot.h"
#include "core/concurrency/Task.h"

#include <asio/any_io_executor.hpp>

#include <memory>

namespace ov::app {

/// The onboarding facade over the one onboarding coordinator: it republishes the coordinator's
/// snapshots and hands every intent to the coordinator's handler of the same name. An asynchronous
/// intent runs as a task of its own, so cancelling the caller does not stop it; once it has run the
/// facade shows the coordinator's current snapshot at once (except after relaunching and opening
/// the system's settings, whose effects arrive through the snapshots that follow).
///
/// The computer role's accessibility request finds no accessibility control in this program and
/// only republishes; its connection, sound and camera intents do the coordinator's work, which
/// does nothing without the driver they need.
///
/// Threads: made and used on the coordinator's executor; its follower holds it weakly.
class LiveOnboardingFacade final : public OnboardingFacade, public std::enable_shared_from_this<LiveOnboardingFacade> {
public:
    static std::shared_ptr<LiveOnboardingFacade> make(asio::any_io_executor executor,
                                                      std::shared_ptr<OnboardingCoordinator> coordinator);
    ~LiveOnboardingFacade() override;

    const OnboardingSnapshot& snapshot() const override { return published_.value(); }
    SnapshotPublisher<OnboardingSnapshot> snapshots() const override { return published_.publisher(); }

    void appeared(OnboardingStep step) override;
    void chooseRole(Role role) override;
    void chooseDisplayStart(DisplayStartChoice choice) override;
    void chooseConnection(ConnectionChoice choice) override;
    asio::awaitable<void> goToNextStep() override;
    asio::awaitable<void> goToPreviousStep() override;
    asio::awaitable<void> setUpDisplayLater() override;
    asio::awaitable<void> useForRemoteControl() override;
    asio::awaitable<void> finishForAddingDevice() override;
    asio::awaitable<void> requestScreenRecording() override;
    asio::awaitable<void> requestLocalNetworkAccess() override;
    asio::awaitable<void> requestAccessibility() override;
    asio::awaitable<void> relaunchApp() override;
    asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) override;
    asio::awaitable<void> useNetworkInstead() override;
    asio::awaitable<void> searchAgain() override;
    asio::awaitable<void> chooseDisplay(InstallationID display) override;
    asio::awaitable<void> testConnectionAgain() override;
    asio::awaitable<void> chooseQuality(QualityLevel level) override;
    asio::awaitable<void> continueFromSound(PrivilegedPrompt prompt) override;
    asio::awaitable<void> chooseSound(bool on) override;
    asio::awaitable<void> chooseMicrophone(bool on) override;
    asio::awaitable<void> turnOnCamera() override;
    asio::awaitable<void> requestDesktopControlPermission() override;
    asio::awaitable<void> setSharesFiles(bool on) override;
    asio::awaitable<void> setOpensAtLogin(bool on) override;
    asio::awaitable<void> moveToInstalledPlace() override;
    void windowClosed() override;

private:
    LiveOnboardingFacade(asio::any_io_executor executor, std::shared_ptr<OnboardingCoordinator> coordinator);

    /// Runs `work` (given the coordinator) to its end as a task of its own, then republishes
    /// unless told not to. Not a coroutine.
    template <class Work>
    asio::awaitable<void> forward(Work work, bool republishes = true);
    asio::awaitable<void> awaitThenRepublish(TaskHandle<void> work, bool republishes);
    void republish() { published_.setValue(coordinator_->snapshots.value()); }

    const asio::any_io_executor executor_;
    const std::shared_ptr<OnboardingCoordinator> coordinator_;
    PublishedSnapshot<OnboardingSnapshot> published_;
    Task<void> observation_;
};

} // namespace ov::app
