/*
 * Carries surface requests from a coroutine to the main thread and brings the answers back.
 * Opening, closing and planning each wrap one registry call in a std::function and await
 * answerFromMain, which posts it to the main queue. That work shares ownership of the registry, so
 * a queued request keeps it alive. Panel updates flow the other way, through a broadcast that is
 * also handed to the registry.
 */
#include "app/stage/StageSurfaces.h"

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>

namespace ov::app {

namespace {

/// Runs `work` on the main thread after everything posted there before it, and completes on
/// `executor` with its answer. Not a coroutine: nothing is copied into a coroutine frame.
template <class T>
asio::awaitable<T> answerFromMain(MainQueue& main, asio::any_io_executor executor, std::function<T()> work) {
    // The queue is captured by reference, so it must outlive the request.
    return asio::async_initiate<const asio::use_awaitable_t<>, void(T)>(
        [&main, executor = std::move(executor), work = std::move(work)](auto handler) mutable {
            main.post([handler = std::move(handler), executor, work = std::move(work)]() mutable {
                T answer = work();
                // Posting the handler to the caller's executor ends the main-queue job here,
                // instead of running the caller's continuation inside it.
                asio::post(executor, [handler = std::move(handler), answer = std::move(answer)]() mutable {
                    std::move(handler)(std::move(answer));
                });
            });
        },
        asio::use_awaitable);
}

} // namespace

// Members initialise in declaration order: main_ is bound before services is moved away, and
// stagePanels_ exists before the registry receives it.
StageSurfaces::StageSurfaces(rendering::SurfaceServices services, CursorMotionPolicy cursorMotion,
                             rendering::VideoSurfacePlacement placement, rendering::PresentationOptions presentation)
    : main_(services.main), stagePanels_(rendering::VideoSurfaceRegistry::PanelBroadcast::withLatest(
                                std::nullopt, StreamBuffering::bufferingNewest(1))),
      registry_(std::make_shared<rendering::VideoSurfaceRegistry>(std::move(services), cursorMotion, std::move(placement),
                                                                  std::move(presentation), stagePanels_)) {}

asio::awaitable<std::shared_ptr<StageSurface>> StageSurfaces::openSurface(InstallationID installation) {
    auto executor = co_await asio::this_coro::executor;
    std::function<std::shared_ptr<StageSurface>()> work = [registry = registry_, installation] {
        return std::shared_ptr<StageSurface>(registry->openSurface(installation));
    };
    auto answer = answerFromMain(main_, std::move(executor), std::move(work));
    co_return co_await std::move(answer);
}

asio::awaitable<void> StageSurfaces::closeSurface(InstallationID installation) {
    auto executor = co_await asio::this_coro::executor;
    // The constant answer is dropped: answerFromMain needs a value to pass on, so T cannot be
    // void.
    std::function<bool()> work = [registry = registry_, installation] {
        registry->closeSurface(installation);
        return true;
    };
    auto answer = answerFromMain(main_, std::move(executor), std::move(work));
    co_await std::move(answer);
}

asio::awaitable<std::optional<DisplayPanel>> StageSurfaces::plannedPanel(InstallationID installation) {
    auto executor = co_await asio::this_coro::executor;
    std::function<std::optional<DisplayPanel>()> work = [registry = registry_, installation] {
        return registry->plannedPanel(installation);
    };
    auto answer = answerFromMain(main_, std::move(executor), std::move(work));
    co_return co_await std::move(answer);
}

AsyncQueue<std::optional<DisplayPanel>> StageSurfaces::stagePanelUpdates() {
    // The stream is made before watchStage is queued, so it is already in place for whatever that
    // call publishes.
    auto stream = stagePanels_.makeStream();
    main_.post([registry = std::weak_ptr<rendering::VideoSurfaceRegistry>(registry_)] {
        if (const auto living = registry.lock()) {
            living->watchStage();
        }
    });
    return stream;
}

} // namespace ov::app
