#pragma once

#include "rendering/surface/VideoStageSurfaceProvider.h"

#include <memory>

namespace ov::app {

/// The display's stage-surface provider: every operation continues on the main thread, where the
/// surface registry lives, and the answer comes back on the asking task's executor.
///
/// It does what the rendering module's own provider does, with one difference that matters here:
/// no lambda is handed by value to a coroutine. With GCC 12 such a temporary can be destroyed twice
/// (its captured registry released once too often), which corrupted memory as soon as a computer's
/// surface opened; the hop here is a plain asynchronous operation over a named function.
class StageSurfaces final : public StageSurfaceProvider {
public:
    StageSurfaces(rendering::SurfaceServices services, CursorMotionPolicy cursorMotion,
                  rendering::VideoSurfacePlacement placement, rendering::PresentationOptions presentation);

    asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID installation) override;
    asio::awaitable<void> closeSurface(InstallationID installation) override;
    asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID installation) override;
    AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() override;

    rendering::VideoSurfaceRegistry& pointerSurfaces() { return *registry_; }

private:
    MainQueue& main_;
    rendering::VideoSurfaceRegistry::PanelBroadcast stagePanels_;
    std::shared_ptr<rendering::VideoSurfaceRegistry> registry_;
};

} // namespace ov::app
