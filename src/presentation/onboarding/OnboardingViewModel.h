#pragma once

#include "application/onboarding/OnboardingFacade.h"
#include "application/services/PublishedSnapshot.h"
#include "core/concurrency/MainQueue.h"
#include "presentation/onboarding/OnboardingPresenter.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace ov::presentation {

/// Stands between the onboarding facade and the onboarding window. It keeps the latest snapshot,
/// the set of running intents and whether local network access was asked for; hands the window a
/// presentation built afresh on every read; runs each intent as its own task, marking its activity
/// busy until the facade returns and dropping a repeat of an intent whose activity still runs; and
/// tells the facade which step is on screen, once per appearance and once per change of step.
///
/// Threads: made, used and released on the main thread. It subscribes to the facade on `work` (the
/// facade's executor, where the facade publishes) and each snapshot crosses to the main thread
/// through `main`; until the first arrives the snapshot is the empty one. Intents run as tasks on
/// `work` and report back through `main`. A
/// running intent keeps the model, and with it the facade, alive until it returns; the model holds
/// the facade, so the facade never goes away under an open window. Once the model is released,
/// snapshots delivered later are dropped.
class OnboardingViewModel : public std::enable_shared_from_this<OnboardingViewModel> {
public:
    struct Environment {
        MainQueue& main;
        asio::any_io_executor work;
    };

    /// `pressing`: activities that count as running from the start.
    static std::shared_ptr<OnboardingViewModel> make(std::shared_ptr<OnboardingFacade> facade, Environment environment,
                                                     OnboardingActivities pressing = {});
    ~OnboardingViewModel();
    OnboardingViewModel(const OnboardingViewModel&) = delete;
    OnboardingViewModel& operator=(const OnboardingViewModel&) = delete;

    const OnboardingSnapshot& snapshot() const noexcept { return snapshot_; }
    const OnboardingActivities& activities() const noexcept { return activities_; }
    bool hasAskedForLocalNetwork() const noexcept { return hasAskedForLocalNetwork_; }
    OnboardingPresentation presentation() const;

    void screenAppeared();
    void screenDisappeared();
    /// Runs `intent`; true when a task was started for it. The choice intents go to the facade at
    /// once and never count as running; an intent whose activity runs already is dropped.
    /// Takes its own copy of the intent: the caller's may be gone once the model announces the change.
    bool perform(OnboardingIntent intent);

    /// Called after each change of the snapshot, the running intents or the local-network flag.
    std::function<void()> onChange;

private:
    OnboardingViewModel(std::shared_ptr<OnboardingFacade> facade, Environment environment, OnboardingActivities pressing);
    void receive(const OnboardingSnapshot& snapshot);
    void reportStepIfOnScreen();
    void changed();
    void send(std::function<void(OnboardingFacade&)> call);
    bool run(OnboardingIntent intent);

    /// Shared: each intent's task on the work executor holds it until the facade call returns.
    std::shared_ptr<OnboardingFacade> facade_;
    Environment environment_;
    OnboardingSnapshot snapshot_;
    OnboardingActivities activities_;
    bool hasAskedForLocalNetwork_ = false;
    bool hasSnapshot_ = false;
    bool isOnScreen_ = false;
    std::optional<OnboardingStep> reportedStep_;
    /// Made, kept and ended on the facade's executor only; the subscribing task and the ending post
    /// there hold it, so it outlives the model.
    std::shared_ptr<SnapshotSubscription> subscription_ = std::make_shared<SnapshotSubscription>();
};

} // namespace ov::presentation
