/*
 * Chooses how surface views are made and placed, with one headless flag deciding both. The maker
 * returns a factory for either OpenGL views or in-memory views driven by a timer. The placement
 * wraps the stage's callbacks so that in-memory views also get a frame. Pass the same flag to
 * both: the wrapped callbacks set no frame on a view of another type.
 */
#include "app/stage/StageViews.h"

#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/TimerRefreshSource.h"
#include "rendering/surface/HeadlessSurfaceView.h"

namespace ov::app {

StageViews::ViewMaker StageViews::maker(bool headless, LogSink& log) {
    if (!headless) {
        // The reports object is created once per maker call and shared by the views this factory
        // makes.
        return [reports = std::make_shared<rendering::BlockPathReports>(log)](
                   rendering::SurfaceLayers& layers) -> std::unique_ptr<rendering::VideoSurfaceView> {
            rendering::BlockPathOptions blockPath;
            blockPath.reports = reports;
            return std::make_unique<rendering::GlSurfaceView>(layers, rendering::surfacePainterForThisMachine(),
                                                              std::move(blockPath));
        };
    }
    return [](rendering::SurfaceLayers& layers) -> std::unique_ptr<rendering::VideoSurfaceView> {
        auto view = std::make_unique<rendering::HeadlessSurfaceView>(layers);
        view->makeSource = [](std::function<void(rendering::RefreshSource::Refresh)> onRefresh) {
            return std::make_unique<rendering::TimerRefreshSource>(headlessRefreshHertz, std::move(onRefresh));
        };
        return view;
    };
}

rendering::VideoSurfacePlacement StageViews::placement(rendering::VideoSurfacePlacement stage, bool headless) {
    if (!headless) {
        return stage;
    }
    auto placement = stage;
    // A plan wins over the stage screen. Without a plan, a 1920 by 1080 screen frame becomes the
    // view's frame; a plan with an empty frame leaves the view's frame as it was, and the screen
    // is not asked.
    placement.show = [stage](rendering::VideoSurfaceView& view, InstallationID computer) {
        if (auto* memory = dynamic_cast<rendering::HeadlessSurfaceView*>(&view)) {
            std::optional<rendering::ViewRect> frame;
            if (const auto plan = stage.plan ? stage.plan(computer) : std::nullopt) {
                frame = plan->frame;
            } else if (const auto screen = stage.stageScreen ? stage.stageScreen() : std::nullopt) {
                frame = screen->frame;
            }
            if (frame && !frame->isEmpty()) {
                memory->setFrame(*frame);
            }
        }
        // The stage's own callback runs after the frame is set, so it sees the view at its new
        // size.
        if (stage.show) {
            stage.show(view, computer);
        }
    };
    placement.remove = [stage](rendering::VideoSurfaceView& view, InstallationID computer) {
        if (auto* memory = dynamic_cast<rendering::HeadlessSurfaceView*>(&view)) {
            memory->setFrame(rendering::ViewRect{0, 0, 0, 0});
        }
        if (stage.remove) {
            stage.remove(view, computer);
        }
    };
    return placement;
}

} // namespace ov::app
