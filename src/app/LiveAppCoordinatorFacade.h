#pragma once

#include "app/AppCoordinatorFacade.h"
#include "application/services/PublishedSnapshot.h"
#include "core/concurrency/Task.h"
#include "core/concurrency/MainQueue.h"

#include <functional>
#include <memory>

namespace ov::app {

class ApplicationStateController;

/// The app-coordinator facade of the display role: its snapshot follows the application state's
/// role; no onboarding flow opens and no update relaunches the application here, and logging out
/// is not offered. Preparing to quit hands the cause to the role. Built and read on the main
/// thread; its follower waits on `followers` and hands each state to the main thread.
class LiveAppCoordinatorFacade final : public AppCoordinatorFacade {
public:
    using PrepareToQuit = std::function<asio::awaitable<void>(SessionEndCause)>;

    LiveAppCoordinatorFacade(std::shared_ptr<ApplicationStateController> state, PrepareToQuit prepareToQuit,
                             MainQueue& main, const asio::any_io_executor& followers);
    ~LiveAppCoordinatorFacade() override;

    const AppCoordinatorSnapshot& snapshot() const override { return published_->value(); }
    SnapshotPublisher<AppCoordinatorSnapshot> snapshots() const override { return published_->publisher(); }
    asio::awaitable<void> prepareToQuit(SessionEndCause ending) override { return prepareToQuit_(ending); }
    /// Stops following the application state and returns once the follower has ended; an owner that
    /// stops the I/O pool before letting the facade go calls it first, so no follower is left behind.
    asio::awaitable<void> stop();

private:
    std::shared_ptr<PublishedSnapshot<AppCoordinatorSnapshot>> published_;
    PrepareToQuit prepareToQuit_;
    Task<void> follower_;
};

} // namespace ov::app
