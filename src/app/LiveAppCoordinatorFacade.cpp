#include "app/LiveAppCoordinatorFacade.h"

#include "app/ApplicationStateController.h"

#include <asio/strand.hpp>

namespace ov::app {

LiveAppCoordinatorFacade::LiveAppCoordinatorFacade(std::shared_ptr<ApplicationStateController> state,
                                                   PrepareToQuit prepareToQuit, MainQueue& main,
                                                   const asio::any_io_executor& followers)
    : published_(std::make_shared<PublishedSnapshot<AppCoordinatorSnapshot>>(
          AppCoordinatorSnapshot{state->state.value().role})),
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
}

LiveAppCoordinatorFacade::~LiveAppCoordinatorFacade() { follower_.cancel(); }

asio::awaitable<void> LiveAppCoordinatorFacade::stop() {
    follower_.cancel();
    co_await follower_.handle().finished(asio::use_awaitable);
}

} // namespace ov::app
