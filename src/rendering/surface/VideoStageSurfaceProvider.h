#pragma once

#include "core/input/CursorMotionModel.h"
#include "ports/stage/StagePointerSurfaces.h"
#include "ports/stage/StageSurface.h"
#include "ports/tiles/BlockTileSurface.h"
#include "rendering/cursor/CursorLayerPresenter.h"
#include "rendering/overlay/RegionOverlayPresenter.h"
#include "rendering/surface/SurfaceFramePresenter.h"
#include "rendering/surface/VideoSurfaceController.h"

#include <map>
#include <memory>

namespace ov::rendering {

/// The panel-facts port of one surface: the panel is read on the main thread, at once when no read
/// is pending, else the last published one while the surface settles.
class SurfacePanelReader final : public PanelFactsProvider {
public:
    SurfacePanelReader(std::shared_ptr<VideoSurfaceController> surface, MainScheduler& main)
        : surface_(std::move(surface)), main_(main) {}
    asio::awaitable<std::optional<DisplayPanel>> currentPanel() override;
    AsyncQueue<std::optional<DisplayPanel>> panelUpdates() override;

private:
    std::shared_ptr<VideoSurfaceController> surface_;
    MainScheduler& main_;
};

/// One computer's open surface: its controller and the four port objects built with it.
class VideoStageSurface final : public StageSurface {
public:
    VideoStageSurface(const SurfaceServices& services, CursorMotionPolicy cursorMotion,
                      const PresentationOptions& presentation, std::function<std::optional<VideoSurfacePlan>()> plan);

    FramePresenter& presenter() override { return *presenter_; }
    CursorPresenter& cursorPresenter() override { return *cursorPresenter_; }
    OverlayPresenter& overlayPresenter() override { return *overlayPresenter_; }
    PanelFactsProvider& panelFacts() override { return *panelFacts_; }
    std::shared_ptr<BlockTileSurface> blockTileSurface() override { return controller_->blockTileSurface(); }
    VideoSurfaceController& controller() { return *controller_; }

private:
    std::shared_ptr<VideoSurfaceController> controller_;
    std::shared_ptr<SurfaceFramePresenter> presenter_;
    std::unique_ptr<CursorLayerPresenter> cursorPresenter_;
    std::unique_ptr<RegionOverlayPresenter> overlayPresenter_;
    std::unique_ptr<SurfacePanelReader> panelFacts_;
};

/// Four main-thread callbacks of the stage windows: place a computer's surface view, take it
/// away, where a computer's surface is (or would be) shown, and the screen the stage is on.
struct VideoSurfacePlacement {
    std::function<void(VideoSurfaceView&, InstallationID)> show;
    std::function<void(VideoSurfaceView&, InstallationID)> remove;
    std::function<std::optional<VideoSurfacePlan>(InstallationID)> plan;
    std::function<std::optional<ScreenDescription>()> stageScreen;
};

/// One surface per computer, built with everything it needs; also the pointer-surfaces port through
/// which keyboard and mouse routing finds each picture. Stage reads are coalesced: many requests in
/// one main-loop turn give one read, and the stage panel is published only when it changed. Main
/// thread only.
class VideoSurfaceRegistry final : public StagePointerSurfaces {
public:
    using PanelBroadcast = Broadcast<std::optional<DisplayPanel>>;

    VideoSurfaceRegistry(SurfaceServices services, CursorMotionPolicy cursorMotion, VideoSurfacePlacement placement,
                         PresentationOptions presentation, PanelBroadcast stagePanels);

    std::shared_ptr<VideoStageSurface> openSurface(InstallationID computer);
    void closeSurface(InstallationID computer);
    std::optional<DisplayPanel> plannedPanel(InstallationID computer) const;
    /// Asks for a stage read; the window system's screen and window changes call it too.
    void stageMayHaveChanged();
    /// Reads the stage, and from the first call on follows the window system's screen changes.
    void watchStage();
    /// The screens went to sleep (true) or woke; every surface, and each one opened while they
    /// sleep, is told.
    void panelSleepChanged(bool asleep);

    std::optional<KeyboardMouseTileGeometry> geometry(InstallationID installation) const override;
    void echo(const std::optional<PointerEcho>& echo, InstallationID on) override;
    PointerMotion pointerMotion(InstallationID installation) const override;
    void showsLocalPointer(bool shows) override;

    std::size_t openCount() const noexcept { return surfaces_.size(); }

private:
    void readStage();

    SurfaceServices services_;
    CursorMotionPolicy cursorMotion_;
    VideoSurfacePlacement placement_;
    PresentationOptions presentation_;
    PanelBroadcast stagePanels_;
    std::map<InstallationID, std::shared_ptr<VideoStageSurface>> surfaces_;
    bool isLocalPointerShown_ = false;
    bool isStageReadScheduled_ = false;
    bool isWatchingStage_ = false;
    bool isPanelAsleep_ = false;
    std::shared_ptr<VideoSurfaceRegistry*> self_;
};

/// The display's stage-surface provider: every operation continues on the main thread, where the
/// registry lives.
class VideoStageSurfaceProvider final : public StageSurfaceProvider {
public:
    VideoStageSurfaceProvider(SurfaceServices services, CursorMotionPolicy cursorMotion,
                              VideoSurfacePlacement placement, PresentationOptions presentation);

    asio::awaitable<std::shared_ptr<StageSurface>> openSurface(InstallationID installation) override;
    asio::awaitable<void> closeSurface(InstallationID installation) override;
    asio::awaitable<std::optional<DisplayPanel>> plannedPanel(InstallationID installation) override;
    AsyncQueue<std::optional<DisplayPanel>> stagePanelUpdates() override;

    VideoSurfaceRegistry& pointerSurfaces() { return *registry_; }
    /// The screens went to sleep (true) or woke; on the main thread.
    void panelSleepChanged(bool asleep) { registry_->panelSleepChanged(asleep); }

private:
    MainScheduler& main_;
    VideoSurfaceRegistry::PanelBroadcast stagePanels_;
    std::shared_ptr<VideoSurfaceRegistry> registry_;
};

} // namespace ov::rendering
