/*
 * Answers a video view's questions about geometry, screen, refresh rate and pointer from a single
 * Qt widget, chosen at construction to paint with OpenGL or on the processor. The widget is held
 * through a QPointer, which becomes null if the window deletes it first, so the methods test it
 * and fall back to empty or default values. Counters and detaching are reached by a cast to
 * SurfaceWidget.
 */
#include "rendering/qt/GlSurfaceView.h"

#include "rendering/qt/GlPictureWidget.h"
#include "rendering/qt/PictureArea.h"
#include "rendering/qt/RasterPictureWidget.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/qt/TimerRefreshSource.h"

#include <QCursor>
#include <QScreen>
#include <QWidget>

namespace ov::rendering {

GlSurfaceView::GlSurfaceView(SurfaceLayers& layers, SurfacePainter painter, BlockPathOptions blockPath)
    : VideoSurfaceView(layers), painter_(painter) {
    if (painter == SurfacePainter::openGL) {
        widget_ = new GlPictureWidget(*this, layers, std::move(blockPath));
    } else {
        widget_ = new RasterPictureWidget(*this, layers);
    }
}

std::shared_ptr<BlockTileSurface> GlSurfaceView::blockTileSurface() const {
    if (const auto* gl = dynamic_cast<const GlPictureWidget*>(widget_.data())) {
        return gl->blockSurface();
    }
    return nullptr;
}

// QWidget and SurfaceWidget are separate bases, so crossing between them takes a runtime cast. A
// null widget passes through as null, which leaves callers one check to make.
SurfaceWidget* GlSurfaceView::surfaceWidget() const { return dynamic_cast<SurfaceWidget*>(widget_.data()); }

std::uint64_t GlSurfaceView::swapCount() const {
    const SurfaceWidget* widget = surfaceWidget();
    return widget != nullptr ? widget->swapCount() : 0;
}

std::size_t GlSurfaceView::keptPictureBytes() const {
    const SurfaceWidget* widget = surfaceWidget();
    return widget != nullptr ? widget->keptPictureBytes() : 0;
}

bool GlSurfaceView::reportsPaints() const {
    return widget_ && widget_->isVisible() && !widget_->window()->isMinimized();
}

GlSurfaceView::~GlSurfaceView() {
    if (widget_) {
        // The widget was built with a reference to this view, so it is detached before the delete,
        // while the view's members still exist.
        if (SurfaceWidget* widget = surfaceWidget()) {
            widget->detach();
        }
        delete widget_.data();
    }
}

QWidget* GlSurfaceView::widget() const { return widget_.data(); }

ViewRect GlSurfaceView::bounds() const {
    if (!widget_) {
        return {};
    }
    return {0, 0, static_cast<double>(widget_->width()), static_cast<double>(widget_->height())};
}

double GlSurfaceView::backingScale() const { return widget_ ? widget_->devicePixelRatioF() : 1.0; }

bool GlSurfaceView::hasWindow() const { return widget_ && widget_->window()->isVisible(); }

// The result is in Qt's global coordinates, y downwards: with the widget's corner at (100, 50),
// the point (10, 20) becomes (110, 70).
std::optional<StageVector> GlSurfaceView::toStage(ViewPoint point) const {
    if (!widget_) {
        return std::nullopt;
    }
    const QPointF global = widget_->mapToGlobal(QPointF(point.x, point.y));
    return StageVector{global.x(), global.y()};
}

void GlSurfaceView::pictureRectDidLayout() {
    if (widget_) {
        PictureArea::publish(*widget_, pictureRect());
    }
}

void GlSurfaceView::layersChanged() {
    if (widget_) {
        widget_->update();
    }
}

RefreshSourceMaker GlSurfaceView::refreshSourceMaker() {
    // The maker captures a guarded pointer instead of the view, so it may be called after the
    // widget is gone and then returns null. The rate is read at that call; a source already made
    // keeps the rate it was given.
    QPointer<QWidget> widget = widget_;
    return [widget](std::function<void(RefreshSource::Refresh)> onRefresh) -> std::unique_ptr<RefreshSource> {
        if (!widget) {
            return nullptr;
        }
        const QScreen* screen = widget->screen();
        const double rate = screen != nullptr ? screen->refreshRate() : 60.0;
        return std::make_unique<TimerRefreshSource>(rate, std::move(onRefresh));
    };
}

std::optional<std::string> GlSurfaceView::screenID() const {
    return widget_ ? ScreenDescriptionReader::screenID(widget_->screen()) : std::nullopt;
}

bool GlSurfaceView::isWindowHidden() const {
    // Qt still counts a minimised window as visible, so both tests can hold together. A window
    // that was never shown gives false.
    return widget_ && widget_->window()->isVisible() && widget_->window()->isMinimized();
}

bool GlSurfaceView::isMouseOver() const {
    return widget_ && widget_->isVisible() && widget_->rect().contains(widget_->mapFromGlobal(QCursor::pos()));
}

void GlSurfaceView::setPointerShape(bool arrow) {
    if (widget_) {
        widget_->setCursor(arrow ? Qt::ArrowCursor : Qt::BlankCursor);
    }
}

void GlSurfaceView::hidePointerUntilMouseMoves() { setPointerShape(showsLocalPointer); }

double GlSurfaceView::uptimeSeconds() const { return monotonicSeconds(); }

} // namespace ov::rendering
