#pragma once

#include "rendering/surface/VideoStageSurfaceProvider.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

class QLabel;
class QStackedLayout;


namespace ov::app {

/// The one top-level window that hosts the computers' surface views until the stage windows of
/// the interface take over: titled with the application's name, it shows a waiting line while no
/// computer is on the stage and otherwise the surface of the computer placed last.
///
/// On a window system the views are the OpenGL surface widgets. Without one (Qt's offscreen
/// platform), the views draw into memory at the window's size, so the whole picture road runs and
/// reports shown frames just as it does on a screen. Main thread only; closing the window never
/// quits the program.
class StageHostWindow {
public:
    /// `headless`: make the in-memory views (for the offscreen platform).
    StageHostWindow(const std::string& title, bool headless);
    ~StageHostWindow();
    StageHostWindow(const StageHostWindow&) = delete;
    StageHostWindow& operator=(const StageHostWindow&) = delete;

    /// The placement callbacks the surface registry is built with; they hold the window weakly.
    rendering::VideoSurfacePlacement placement();
    /// The maker of the platform view for each new surface.
    std::function<std::unique_ptr<rendering::VideoSurfaceView>(rendering::SurfaceLayers&)> viewMaker();

    void setWaitingLine(const std::string& line);
    std::string waitingLine() const;
    void show();
    /// How many computers' views the window hosts now.
    std::size_t hostedCount() const noexcept { return hosted_.size(); }
    bool isHeadless() const noexcept { return headless_; }
    QWidget* widget() const { return window_.data(); }

private:
    void host(rendering::VideoSurfaceView& view, InstallationID computer);
    void unhost(rendering::VideoSurfaceView& view, InstallationID computer);
    std::optional<rendering::VideoSurfacePlan> plan() const;
    std::optional<rendering::ScreenDescription> stageScreen() const;
    void showFront();

    bool headless_;
    QPointer<QWidget> window_;
    QLabel* waiting_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    /// In order of placement; the last one is in front.
    std::vector<std::pair<InstallationID, rendering::VideoSurfaceView*>> hosted_;
    std::shared_ptr<StageHostWindow*> self_;
};

} // namespace ov::app
