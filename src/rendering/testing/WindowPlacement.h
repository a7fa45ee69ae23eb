/*
 * Supplies the callbacks through which stage surfaces are put into, taken out of and measured
 * against one ordinary Qt window. The installation passed in is ignored, so every surface gets the
 * same layout and the same plan.
 */
#pragma once

#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"

#include <QLayout>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace ov::rendering {

/// Stage surfaces placed in one plain window, each view filling `layout`: for tests and benchmarks
/// that show a surface without the program's stage. The views must be `GlSurfaceView`s.
inline VideoSurfacePlacement windowPlacement(QWidget& window, QLayout* layout) {
    // The callbacks keep a reference to the window and the bare layout pointer, so both must
    // outlive the placement. The casts are unchecked.
    return VideoSurfacePlacement{
        [layout](VideoSurfaceView& view, InstallationID) { layout->addWidget(static_cast<GlSurfaceView&>(view).widget()); },
        [layout](VideoSurfaceView& view, InstallationID) {
            // Qt only takes the widget out of the layout here; its parent stays the same and it is
            // not deleted.
            layout->removeWidget(static_cast<GlSurfaceView&>(view).widget());
        },
        [&window](InstallationID) -> std::optional<VideoSurfacePlan> {
            const QScreen* screen = window.screen();
            if (screen == nullptr) {
                return std::nullopt;
            }
            // The client area in global coordinates: a window whose content starts at (100, 50)
            // and measures 640 by 480 gives exactly that rectangle.
            const QRect frame(window.mapToGlobal(QPoint(0, 0)), window.size());
            return VideoSurfacePlan{ScreenDescriptionReader::describe(*screen),
                                    ScreenDescriptionReader::globalFrame(ViewRect{
                                        static_cast<double>(frame.x()), static_cast<double>(frame.y()),
                                        static_cast<double>(frame.width()), static_cast<double>(frame.height())})};
        },
        [&window]() -> std::optional<ScreenDescription> {
            return window.screen() ? std::optional(ScreenDescriptionReader::describe(*window.screen())) : std::nullopt;
        }};
}

} // namespace ov::rendering
