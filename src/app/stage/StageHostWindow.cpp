/*
 * Shows the views of hosted computers in one window, stacked over a waiting line. `placement`
 * hands out callbacks that reach the window through a shared cell, which the destructor clears,
 * and `viewMaker` chooses between OpenGL and in-memory views. Hosting and unhosting update the
 * ordered list `hosted_` and the layout, and both end in `showFront`, which picks the visible
 * widget from that list. The window stores plain pointers to the views, so a view must be unhosted
 * before it is destroyed.
 */
#include "app/stage/StageHostWindow.h"

#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/qt/TimerRefreshSource.h"
#include "rendering/surface/HeadlessSurfaceView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedLayout>
#include <QWidget>

#include <algorithm>

namespace ov::app {

namespace {

/// The window's first size; the window system may change it.
constexpr int initialWidth = 1280;
constexpr int initialHeight = 720;
/// The rate of the in-memory views' refreshes, as a common screen's.
constexpr double headlessRefreshHertz = 60.0;

} // namespace

StageHostWindow::StageHostWindow(const std::string& title, bool headless)
    : headless_(headless), window_(new QWidget), self_(std::make_shared<StageHostWindow*>(this)) {
    window_->setWindowTitle(QString::fromStdString(title));
    window_->resize(initialWidth, initialHeight);
    window_->setStyleSheet("background-color: black;");
    stack_ = new QStackedLayout(window_);
    stack_->setContentsMargins(0, 0, 0, 0);
    // A child of the window, which deletes it; the same holds for the layout.
    waiting_ = new QLabel(window_);
    waiting_->setAlignment(Qt::AlignCenter);
    waiting_->setStyleSheet("color: #d0d0d0; font-size: 20pt;");
    stack_->addWidget(waiting_);
    stack_->setCurrentWidget(waiting_);
}

StageHostWindow::~StageHostWindow() {
    *self_ = nullptr;
    // The cell is cleared first, so a callback that runs during or after the deletion finds no
    // window. The `QPointer` is null if the widget has already gone, and deleting null does
    // nothing.
    delete window_.data();
}

void StageHostWindow::setWaitingLine(const std::string& line) { waiting_->setText(QString::fromStdString(line)); }

std::string StageHostWindow::waitingLine() const { return waiting_->text().toStdString(); }

void StageHostWindow::show() {
    window_->show();
    window_->raise();
}

rendering::VideoSurfacePlacement StageHostWindow::placement() {
    std::weak_ptr<StageHostWindow*> weak = self_;
    // Wraps a body so that it runs only while the window exists. Once it has gone, a callback
    // without a result does nothing and the others return an empty optional.
    const auto with = [weak](auto body) {
        return [weak, body](auto&&... arguments) {
            // This keeps the cell alive, not the window, so the check holds only because callbacks
            // and destructor run on the same thread.
            const auto held = weak.lock();
            using Result = decltype(body(std::declval<StageHostWindow&>(), arguments...));
            if (!held || *held == nullptr) {
                if constexpr (std::is_void_v<Result>) {
                    return;
                } else {
                    return Result{};
                }
            } else {
                return body(**held, arguments...);
            }
        };
    };
    return rendering::VideoSurfacePlacement{
        with([](StageHostWindow& window, rendering::VideoSurfaceView& view, InstallationID computer) {
            window.host(view, computer);
        }),
        with([](StageHostWindow& window, rendering::VideoSurfaceView& view, InstallationID computer) {
            window.unhost(view, computer);
        }),
        with([](StageHostWindow& window, InstallationID) { return window.plan(); }),
        with([](StageHostWindow& window) { return window.stageScreen(); }),
    };
}

std::function<std::unique_ptr<rendering::VideoSurfaceView>(rendering::SurfaceLayers&)> StageHostWindow::viewMaker() {
    if (!headless_) {
        return [](rendering::SurfaceLayers& layers) -> std::unique_ptr<rendering::VideoSurfaceView> {
            return std::make_unique<rendering::GlSurfaceView>(layers);
        };
    }
    return [](rendering::SurfaceLayers& layers) -> std::unique_ptr<rendering::VideoSurfaceView> {
        auto view = std::make_unique<rendering::HeadlessSurfaceView>(layers);
        // An in-memory view has no screen to pace it, so a timer gives its refreshes, about one
        // every 16.7 ms at 60 Hz.
        view->makeSource = [](std::function<void(rendering::RefreshSource::Refresh)> onRefresh) {
            return std::make_unique<rendering::TimerRefreshSource>(headlessRefreshHertz, std::move(onRefresh));
        };
        return view;
    };
}

void StageHostWindow::host(rendering::VideoSurfaceView& view, InstallationID computer) {
    // A view hosted again moves to the end of the list, and so to the front: with A and B hosted,
    // hosting A again gives B, A. Both computer and view must match, so a second view of the same
    // computer gets an entry of its own.
    const auto known = std::find_if(hosted_.begin(), hosted_.end(),
                                    [&](const auto& entry) { return entry.first == computer && entry.second == &view; });
    if (known != hosted_.end()) {
        hosted_.erase(known);
    }
    hosted_.emplace_back(computer, &view);
    // An in-memory view lies where the window is, at the window's size, once it is shown there.
    if (auto* memory = dynamic_cast<rendering::HeadlessSurfaceView*>(&view); memory != nullptr) {
        const QPoint origin = window_->mapToGlobal(QPoint(0, 0));
        memory->setFrame(rendering::ViewRect{static_cast<double>(origin.x()), static_cast<double>(origin.y()),
                                             static_cast<double>(window_->width()),
                                             static_cast<double>(window_->height())});
    }
    if (auto* gl = dynamic_cast<rendering::GlSurfaceView*>(&view); gl != nullptr && gl->widget() != nullptr) {
        // `indexOf` gives -1 for a widget that is not in the layout; the test keeps a view that is
        // hosted again from being added twice.
        if (stack_->indexOf(gl->widget()) < 0) {
            stack_->addWidget(gl->widget());
        }
    }
    showFront();
}

void StageHostWindow::unhost(rendering::VideoSurfaceView& view, InstallationID computer) {
    // Matching the pair leaves another view of the same computer hosted. A pair that is not in the
    // list removes nothing.
    std::erase_if(hosted_, [&](const auto& entry) { return entry.first == computer && entry.second == &view; });
    if (auto* memory = dynamic_cast<rendering::HeadlessSurfaceView*>(&view); memory != nullptr) {
        memory->setFrame(rendering::ViewRect{0, 0, 0, 0});
    }
    if (auto* gl = dynamic_cast<rendering::GlSurfaceView*>(&view); gl != nullptr && gl->widget() != nullptr) {
        // Removing a widget from the layout leaves it a child of the window, so it must also be
        // hidden or it could stay visible.
        stack_->removeWidget(gl->widget());
        gl->widget()->hide();
    }
    showFront();
}

void StageHostWindow::showFront() {
    // Goes from the newest placement back and stops at the first view with a widget. In-memory
    // views have none, so a headless window keeps the waiting line in front even while it hosts
    // computers.
    for (auto entry = hosted_.rbegin(); entry != hosted_.rend(); ++entry) {
        if (auto* gl = dynamic_cast<rendering::GlSurfaceView*>(entry->second); gl != nullptr && gl->widget() != nullptr) {
            stack_->setCurrentWidget(gl->widget());
            return;
        }
    }
    stack_->setCurrentWidget(waiting_);
}

// Gives none when neither the window nor the application has a screen to describe.
std::optional<rendering::VideoSurfacePlan> StageHostWindow::plan() const {
    const QScreen* screen = window_->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return std::nullopt;
    }
    // The content area without the window frame, in Qt's global coordinates: content of 1280 by
    // 720 with its corner at 100, 50 gives the rectangle 100, 50, 1280, 720, which `globalFrame`
    // then converts.
    const QRect area(window_->mapToGlobal(QPoint(0, 0)), window_->size());
    return rendering::VideoSurfacePlan{
        rendering::ScreenDescriptionReader::describe(*screen),
        rendering::ScreenDescriptionReader::globalFrame(rendering::ViewRect{
            static_cast<double>(area.x()), static_cast<double>(area.y()), static_cast<double>(area.width()),
            static_cast<double>(area.height())})};
}

// Picks the screen by the same fallback as `plan`, so the two describe the same screen; keep them
// in step.
std::optional<rendering::ScreenDescription> StageHostWindow::stageScreen() const {
    const QScreen* screen = window_->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return std::nullopt;
    }
    return rendering::ScreenDescriptionReader::describe(*screen);
}

} // namespace ov::app
