#pragma once

#include "app/AppCoordinatorFacade.h"
#include "application/services/PublishedSnapshot.h"
#include "core/concurrency/Task.h"
#include "core/concurrency/MainQueue.h"

#include <functional>
#include <memory>

namespace ov::app {

class ApplicationStateController;
class OnboardingCoordinator;

/// The app-coordinator facade of the display role: its snapshot follows the application state's
/// role and, when an onboarding is given, the onboarding flow that is due, the count of requests to
/// bring it forward and whether it keeps the display from being advertised, and whether the update
/// engine relaunches the program for an update (told through `relaunchingForUpdate`); logging out is
/// not offered. Preparing to quit hands the cause to the role. Built and read on the main thread;
/// its followers wait on `followers` and hand each value to the main thread.
class LiveAppCoordinatorFacade final : public AppCoordinatorFacade {
public:
    using PrepareToQuit = std::function<asio::awaitable<void>(SessionEndCause)>;

    LiveAppCoordinatorFacade(std::shared_ptr<ApplicationStateController> state, PrepareToQuit prepareToQuit,
                             MainQueue& main, const asio::any_io_executor& followers,
                             std::shared_ptr<OnboardingCoordinator> onboarding = nullptr);
    ~LiveAppCoordinatorFacade() override;

    const AppCoordinatorSnapshot& snapshot() const override { return published_->value(); }
    SnapshotPublisher<AppCoordinatorSnapshot> snapshots() const override { return published_->publisher(); }
    asio::awaitable<void> prepareToQuit(SessionEndCause ending) override { return prepareToQuit_(ending); }
    /// The update port's relaunch handler: true when the program is about to relaunch for an
    /// update, false when an announced relaunch does not happen. Main thread.
    void relaunchingForUpdate(bool relaunches);
    /// Stops following and returns once the followers have ended; an owner that stops the I/O pool
    /// before letting the facade go calls it first, so no follower is left behind.
    asio::awaitable<void> stop();

private:
    void followOnboarding(const std::shared_ptr<OnboardingCoordinator>& onboarding, MainQueue& main,
                          const asio::any_io_executor& followers);

    std::shared_ptr<PublishedSnapshot<AppCoordinatorSnapshot>> published_;
    PrepareToQuit prepareToQuit_;
    Task<void> follower_;
    Task<void> dueFlowFollower_;
    Task<void> raiseFollower_;
    Task<void> advertisingFollower_;
};

} // namespace ov::app
