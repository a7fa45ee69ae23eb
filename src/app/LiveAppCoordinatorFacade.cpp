#include "app/LiveAppCoordinatorFacade.h"

#include "app/ApplicationStateController.h"
#include "app/onboarding/OnboardingCoordinator.h"

#include <asio/strand.hpp>

namespace ov::app {

LiveAppCoordinatorFacade::LiveAppCoordinatorFacade(std::shared_ptr<ApplicationStateController> state,
                                                   PrepareToQuit prepareToQuit, MainQueue& main,
                                                   const asio::any_io_executor& followers,
                                                   std::shared_ptr<OnboardingCoordinator> onboarding)
    : published_(std::make_shared<PublishedSnapshot<AppCoordinatorSnapshot>>(
          AppCoordinatorSnapshot{.role = state->state.value().role,
                                 .onboarding = onboarding ? onboarding->dueFlow.value() : std::nullopt,
                                 .onboardingRequests = onboarding ? onboarding->raiseRequests.value() : 0,
                                 .onboardingHoldsAdvertising = onboarding && onboarding->holdsAdvertising.value()})),
      prepareToQuit_(std::move(prepareToQuit)) {
    std::weak_ptr<PublishedSnapshot<AppCoordinatorSnapshot>> weak = published_;
    follower_ = spawnTask(asio::make_strand(followers), [states = state->state.stream(), weak, &main]() mutable
                                                            -> asio::awaitable<void> {
        while (auto next = co_await states.next(asio::use_awaitable)) {
            main.post([weak, role = next->role] {
                if (auto published = weak.lock()) {
                    published->modify([&](AppCoordinatorSnapshot& snapshot) { snapshot.role = role; });
                }
            });
        }
    });
    if (onboarding) {
        followOnboarding(onboarding, main, followers);
    }
}

void LiveAppCoordinatorFacade::relaunchingForUpdate(bool relaunches) {
    published_->modify([relaunches](AppCoordinatorSnapshot& snapshot) { snapshot.isRelaunchingForUpdate = relaunches; });
}

LiveAppCoordinatorFacade::~LiveAppCoordinatorFacade() {
    follower_.cancel();
    dueFlowFollower_.cancel();
    raiseFollower_.cancel();
    advertisingFollower_.cancel();
}

namespace {

/// Follows `stream` on `strand` and has `apply` change the snapshot on the main thread.
template <class Value, class Apply>
Task<void> followOnMain(const asio::any_io_executor& strand, AsyncQueue<Value> stream, MainQueue& main,
                        std::weak_ptr<PublishedSnapshot<AppCoordinatorSnapshot>> weak, Apply apply) {
    return spawnTask(strand, [stream = std::move(stream), &main, weak, apply]() mutable -> asio::awaitable<void> {
        while (auto next = co_await stream.next(asio::use_awaitable)) {
            main.post([weak, apply, value = *next] {
                if (auto published = weak.lock()) {
                    published->modify([&](AppCoordinatorSnapshot& snapshot) { apply(snapshot, value); });
                }
            });
        }
    });
}

} // namespace

void LiveAppCoordinatorFacade::followOnboarding(const std::shared_ptr<OnboardingCoordinator>& onboarding, MainQueue& main,
                                                const asio::any_io_executor& followers) {
    std::weak_ptr<PublishedSnapshot<AppCoordinatorSnapshot>> weak = published_;
    dueFlowFollower_ = followOnMain(asio::make_strand(followers), onboarding->dueFlow.stream(), main, weak,
                                    [](AppCoordinatorSnapshot& snapshot, std::optional<OnboardingFlow> flow) {
                                        snapshot.onboarding = flow;
                                    });
    raiseFollower_ = followOnMain(asio::make_strand(followers), onboarding->raiseRequests.stream(), main, weak,
                                  [](AppCoordinatorSnapshot& snapshot, std::int64_t requests) {
                                      snapshot.onboardingRequests = requests;
                                  });
    advertisingFollower_ = followOnMain(asio::make_strand(followers), onboarding->holdsAdvertising.stream(), main, weak,
                                        [](AppCoordinatorSnapshot& snapshot, bool holds) {
                                            snapshot.onboardingHoldsAdvertising = holds;
                                        });
}

asio::awaitable<void> LiveAppCoordinatorFacade::stop() {
    follower_.cancel();
    dueFlowFollower_.cancel();
    raiseFollower_.cancel();
    advertisingFollower_.cancel();
    co_await follower_.handle().finished(asio::use_awaitable);
    if (dueFlowFollower_) {
        co_await dueFlowFollower_.handle().finished(asio::use_awaitable);
    }
    if (raiseFollower_) {
        co_await raiseFollower_.handle().finished(asio::use_awaitable);
    }
    if (advertisingFollower_) {
        co_await advertisingFollower_.handle().finished(asio::use_awaitable);
    }
}

} // namespace ov::app
