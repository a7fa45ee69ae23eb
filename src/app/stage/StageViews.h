#pragma once

#include "core/logging/LogSink.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"

#include <functional>
#include <memory>

namespace ov::app {

/// How the computers' surface views are made and placed. On a window system each surface is an
/// OpenGL widget that the stage windows host. Without one (Qt's offscreen platform) each surface
/// draws into memory at the size the stage windows plan for it, so the whole picture road runs
/// and reports shown frames just as it does on a screen. Main thread only.
struct StageViews {
    using ViewMaker = std::function<std::unique_ptr<rendering::VideoSurfaceView>(rendering::SurfaceLayers&)>;

    /// The rate of the in-memory views' refreshes, as a common screen's.
    static constexpr double headlessRefreshHertz = 60.0;

    /// On a window system the views share one account of why a GPU block path failed, said in
    /// `log` (which outlives every view).
    static ViewMaker maker(bool headless, LogSink& log);
    /// The stage windows' placement, with in-memory views given their planned frame when placed
    /// (the planned frame, else the stage's whole screen) and an empty one when removed.
    static rendering::VideoSurfacePlacement placement(rendering::VideoSurfacePlacement stage, bool headless);
};

} // namespace ov::app
