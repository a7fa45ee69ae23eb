/*
 * Keeps one video surface per computer and carries each request for it to the main thread. The
 * provider's coroutines hop there and call the registry, which holds the surface map and the
 * pointer and sleep states that a newly opened surface must take over. Opening or closing a
 * surface also asks for a stage read, which is posted and coalesced, and its result goes out
 * through a broadcast shared with the provider. Callbacks that may fire late hold weak handles, so
 * they do nothing once the registry is gone.
 */
#include "rendering/surface/VideoStageSurfaceProvider.h"

#include "core/concurrency/MainHop.h"
#include "rendering/panel/PanelFactsCalculator.h"

namespace ov::rendering {

asio::awaitable<std::optional<DisplayPanel>> SurfacePanelReader::currentPanel() {
    // Named, not written inside the co_await: see onMain.
    auto read = [surface = surface_]() -> std::optional<DisplayPanel> {
        if (surface->isClosed()) {
            return std::nullopt;
        }
        // With nothing pending the surface has settled, so the panel is read afresh; that read
        // also publishes a changed panel, which keeps panelUpdates() in step with this answer.
        if (!surface->hasPendingRead()) {
            return surface->readPanel();
        }
        // latest() is an optional around an optional: nothing published yet and "no panel"
        // published both come out as nullopt.
        return surface->panels().latest().value_or(std::nullopt);
    };
    co_return co_await onMain<std::optional<DisplayPanel>>(main_, read);
}

AsyncQueue<std::optional<DisplayPanel>> SurfacePanelReader::panelUpdates() { return surface_->panels().makeStream(); }

VideoStageSurface::VideoStageSurface(const SurfaceServices& services, CursorMotionPolicy cursorMotion,
                                     const PresentationOptions& presentation,
                                     std::function<std::optional<VideoSurfacePlan>()> plan) {
    // One inbox for both sides: the controller takes its cursor frame from it at each refresh
    // tick, and the cursor presenter below must be given the same one.
    auto inbox = std::make_shared<CursorMotionInbox>(cursorMotion);
    controller_ = VideoSurfaceController::make(services, inbox, presentation, std::move(plan));
    presenter_ = std::make_shared<SurfaceFramePresenter>(controller_, services.main);
    // The presenter is handed the controller and the controller stores these handlers, so a strong
    // capture could make each keep the other alive until close() clears the handlers.
    std::weak_ptr<SurfaceFramePresenter> weak = presenter_;
    controller_->recoveryHandler = [weak](PresenterRecovery recovery) {
        if (const auto presenter = weak.lock()) {
            presenter->reportRecovery(recovery);
        }
    };
    controller_->frameShownHandler = [weak](const PresentedFrame& frame) {
        if (const auto presenter = weak.lock()) {
            presenter->report(frame);
        }
    };
    cursorPresenter_ = std::make_unique<CursorLayerPresenter>(controller_, inbox, services.main);
    overlayPresenter_ = std::make_unique<RegionOverlayPresenter>(controller_, services.main);
    panelFacts_ = std::make_unique<SurfacePanelReader>(controller_, services.main);
}

// self_ holds a plain pointer to this registry, and posted callbacks keep only weak references to
// it. It is declared last and so destroyed first, after which those callbacks find nothing to
// call.
VideoSurfaceRegistry::VideoSurfaceRegistry(SurfaceServices services, CursorMotionPolicy cursorMotion,
                                           VideoSurfacePlacement placement, PresentationOptions presentation,
                                           PanelBroadcast stagePanels)
    : services_(std::move(services)), cursorMotion_(cursorMotion), placement_(std::move(placement)),
      presentation_(std::move(presentation)), stagePanels_(std::move(stagePanels)),
      self_(std::make_shared<VideoSurfaceRegistry*>(this)) {
    // Must happen before a surface is built: a controller given no line log makes its own, and
    // surfaces on the same screen would then repeat each other's line.
    if (!services_.panelLines) {
        services_.panelLines = std::make_shared<PanelLineLog>(services_.log);
    }
}

// Opening a computer twice returns the same surface and does not call the show callback again.
std::shared_ptr<VideoStageSurface> VideoSurfaceRegistry::openSurface(InstallationID computer) {
    if (const auto found = surfaces_.find(computer); found != surfaces_.end()) {
        return found->second;
    }
    // The plan is asked for anew at every panel read, so the surface follows its window without
    // being told its new place.
    auto surface = std::make_shared<VideoStageSurface>(services_, cursorMotion_, presentation_, [this, computer] {
        return placement_.plan ? placement_.plan(computer) : std::nullopt;
    });
    // Entered before the show callback runs, so a lookup made during it, such as geometry(),
    // already finds the surface.
    surfaces_.emplace(computer, surface);
    VideoSurfaceView& view = surface->controller().view();
    // showsLocalPointer() and panelSleepChanged() reach only the surfaces open at the time, so a
    // new one is brought up to date here. Sleep is passed on only when true, as there is no wake
    // to report to a new surface.
    if (view.showsLocalPointer != isLocalPointerShown_) {
        view.showsLocalPointer = isLocalPointerShown_;
        view.setPointerIfOver(false);
    }
    if (isPanelAsleep_) {
        surface->controller().panelSleepChanged(true);
    }
    if (placement_.show) {
        placement_.show(view, computer);
    }
    stageMayHaveChanged();
    return surface;
}

void VideoSurfaceRegistry::closeSurface(InstallationID computer) {
    const auto found = surfaces_.find(computer);
    if (found == surfaces_.end()) {
        return;
    }
    // Holds the surface past the erase, because the remove callback still needs its view. It
    // leaves the map first, so a lookup made while it closes no longer finds it.
    const auto surface = found->second;
    surfaces_.erase(found);
    surface->controller().close();
    if (placement_.remove) {
        placement_.remove(surface->controller().view(), computer);
    }
    stageMayHaveChanged();
}

// Needs no open surface and publishes nothing: it works out the panel a computer would get from
// the placement alone.
std::optional<DisplayPanel> VideoSurfaceRegistry::plannedPanel(InstallationID computer) const {
    const auto plan = placement_.plan ? placement_.plan(computer) : std::nullopt;
    if (!plan) {
        return std::nullopt;
    }
    return PanelFactsCalculator::panel(plan->screen, plan->frame);
}

// The flag stays set until readStage() runs, so opening three computers in one main-loop turn
// posts one read, which sees the placement left by the last of them.
void VideoSurfaceRegistry::stageMayHaveChanged() {
    if (isStageReadScheduled_) {
        return;
    }
    isStageReadScheduled_ = true;
    services_.main.post([weak = std::weak_ptr<VideoSurfaceRegistry*>(self_)] {
        if (const auto self = weak.lock(); self && *self != nullptr) {
            (*self)->readStage();
        }
    });
}

// Each call asks for a read, so a new listener gets the stage looked at again, but the watch is
// installed only once. Where no watcher exists, reads come from explicit requests alone.
void VideoSurfaceRegistry::watchStage() {
    stageMayHaveChanged();
    if (isWatchingStage_ || !services_.watchScreens) {
        return;
    }
    isWatchingStage_ = true;
    services_.watchScreens([weak = std::weak_ptr<VideoSurfaceRegistry*>(self_)] {
        if (const auto self = weak.lock(); self && *self != nullptr) {
            (*self)->stageMayHaveChanged();
        }
    });
}

void VideoSurfaceRegistry::panelSleepChanged(bool asleep) {
    if (asleep == isPanelAsleep_) {
        return;
    }
    isPanelAsleep_ = asleep;
    for (auto& [computer, surface] : surfaces_) {
        surface->controller().panelSleepChanged(asleep);
    }
}

void VideoSurfaceRegistry::readStage() {
    // Cleared before the read, so that a change reported while it runs posts another read instead
    // of being swallowed.
    isStageReadScheduled_ = false;
    std::optional<DisplayPanel> panel;
    if (const auto screen = placement_.stageScreen ? placement_.stageScreen() : std::nullopt) {
        // The whole screen stands in for the surface's frame, as though the picture filled it.
        panel = PanelFactsCalculator::panel(*screen, screen->frame);
    }
    // Losing the stage's screen is published as nullopt but writes no log line.
    if (stagePanels_.publishIfChanged(panel) && panel) {
        services_.log.info(LogCategory::rendering,
                           "The stage's screen: " + panel->nativePixelSize.description() + ", " + modeDescription(*panel));
    }
}

std::optional<KeyboardMouseTileGeometry> VideoSurfaceRegistry::geometry(InstallationID installation) const {
    const auto found = surfaces_.find(installation);
    return found == surfaces_.end() ? std::nullopt : found->second->controller().view().globalGeometry();
}

void VideoSurfaceRegistry::echo(const std::optional<PointerEcho>& echo, InstallationID on) {
    if (const auto found = surfaces_.find(on); found != surfaces_.end()) {
        found->second->controller().echoPointer(echo);
    }
}

PointerMotion VideoSurfaceRegistry::pointerMotion(InstallationID installation) const {
    const auto found = surfaces_.find(installation);
    return found == surfaces_.end() ? PointerMotion::pointsOnly : found->second->controller().cursor().pointerMotion();
}

void VideoSurfaceRegistry::showsLocalPointer(bool shows) {
    isLocalPointerShown_ = shows;
    for (auto& [computer, surface] : surfaces_) {
        VideoSurfaceView& view = surface->controller().view();
        // Views that already agree are skipped, so their pointer is not set again; the stored flag
        // serves surfaces opened later.
        if (view.showsLocalPointer != shows) {
            view.showsLocalPointer = shows;
            view.setPointerIfOver(false);
        }
    }
}

// The registry publishes on its own copy of stagePanels_ while stagePanelUpdates() makes streams
// from this one, so copies must share one channel. Members are initialised in declaration order,
// which lets main_ be taken from services before services is moved into the registry.
VideoStageSurfaceProvider::VideoStageSurfaceProvider(SurfaceServices services, CursorMotionPolicy cursorMotion,
                                                     VideoSurfacePlacement placement, PresentationOptions presentation)
    : main_(services.main),
      stagePanels_(VideoSurfaceRegistry::PanelBroadcast::withLatest(std::nullopt, StreamBuffering::bufferingNewest(1))),
      registry_(std::make_shared<VideoSurfaceRegistry>(std::move(services), cursorMotion, std::move(placement),
                                                       std::move(presentation), stagePanels_)) {}

// The strong capture keeps the registry alive until the posted work has run, even if the provider
// goes meanwhile.
asio::awaitable<std::shared_ptr<StageSurface>> VideoStageSurfaceProvider::openSurface(InstallationID installation) {
    auto open = [registry = registry_, installation]() -> std::shared_ptr<StageSurface> {
        return registry->openSurface(installation);
    };
    co_return co_await onMain<std::shared_ptr<StageSurface>>(main_, open);
}

asio::awaitable<void> VideoStageSurfaceProvider::closeSurface(InstallationID installation) {
    auto close = [registry = registry_, installation] {
        registry->closeSurface(installation);
        // onMain is used with a result type here; the value means nothing, and the caller resumes
        // once the close has run.
        return true;
    };
    co_await onMain<bool>(main_, close);
}

asio::awaitable<std::optional<DisplayPanel>> VideoStageSurfaceProvider::plannedPanel(InstallationID installation) {
    auto plan = [registry = registry_, installation] { return registry->plannedPanel(installation); };
    co_return co_await onMain<std::optional<DisplayPanel>>(main_, plan);
}

AsyncQueue<std::optional<DisplayPanel>> VideoStageSurfaceProvider::stagePanelUpdates() {
    // Made before the watch is posted, so the change found by the first read reaches this stream.
    auto stream = stagePanels_.makeStream();
    main_.post([registry = std::weak_ptr<VideoSurfaceRegistry>(registry_)] {
        if (const auto living = registry.lock()) {
            living->watchStage();
        }
    });
    return stream;
}

} // namespace ov::rendering
