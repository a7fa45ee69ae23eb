/*
 * Stacks a borrowed video view beneath a transparent overlay host in each tile, and places the
 * tiles in their container. Between the layers two things travel: the picture's area goes up to
 * the overlay and the readout picture goes down to the view, each shifted into the receiver's
 * coordinates. Both are passed on only while the view is still this tile's child, because another
 * tile may have taken it. A resize runs from the container through its tiles to their layers, and
 * ends by passing the area again.
 */
#include "ui/stage/StageTileView.h"

#include "presentation/stage/StageWindowPlan.h"
#include "rendering/qt/PictureArea.h"
#include "rendering/qt/ReadoutPicture.h"

#include <QDynamicPropertyChangeEvent>
#include <QMouseEvent>

namespace ov::ui {

StageOverlayHost::StageOverlayHost(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void StageOverlayHost::setPassesClicksThrough(bool passes) {
    if (passes == passesClicksThrough_) {
        return;
    }
    passesClicksThrough_ = passes;
    // Qt applies this attribute to the host's children as well, so the whole overlay lets the
    // mouse through.
    setAttribute(Qt::WA_TransparentForMouseEvents, passes);
    updateCursor();
}

void StageOverlayHost::setShowsLocalPointer(bool shows) {
    if (shows == showsLocalPointer_) {
        return;
    }
    showsLocalPointer_ = shows;
    updateCursor();
}

void StageOverlayHost::updateCursor() {
    // Both flags decide this, so both setters call here; unsetting falls back to the parent's
    // cursor.
    if (passesClicksThrough_ && !showsLocalPointer_) {
        setCursor(Qt::BlankCursor);
    } else {
        unsetCursor();
    }
}

bool StageOverlayHost::event(QEvent* event) {
    // Shown again after the window was made anew or the tile went to another window.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        watchWindow();
    }
    return QWidget::event(event);
}

void StageOverlayHost::watchWindow() {
    // Null until the native window exists; nothing is watched then, and the next show tries again.
    QWindow* handle = window()->windowHandle();
    if (handle == watched_) {
        return;
    }
    if (watched_) {
        watched_->removeEventFilter(this);
    }
    watched_ = handle;
    if (watched_) {
        watched_->installEventFilter(this);
    }
}

bool StageOverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::MouseMove && onPointerMoved && isVisible()) {
        // The window's coordinates are its top-level widget's.
        const QPoint at = mapFrom(window(), static_cast<QMouseEvent*>(event)->position().toPoint());
        // Side by side tiles watch the same window, so each keeps to its own area: for a host
        // starting at x 960, a move at 1000 maps to 40 and counts, one at 900 maps to -60 and does
        // not.
        if (rect().contains(at)) {
            onPointerMoved();
        }
    }
    return QWidget::eventFilter(watched, event);
}

StageTileView::StageTileView(std::weak_ptr<presentation::StageViewModel> model,
                             std::unique_ptr<StageTileOverlay> overlay, QWidget* parent)
    : QWidget(parent), overlay_(std::move(overlay)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    overlayHost_ = new StageOverlayHost(this);
    overlayHost_->setGeometry(rect());
    overlay_->widget()->setParent(overlayHost_);
    overlay_->widget()->setGeometry(overlayHost_->rect());
    // Changing the parent hides a widget, so it is shown again here.
    overlay_->widget()->show();
    overlayHost_->onPointerMoved = [weak = std::move(model)] {
        if (auto model = weak.lock()) {
            model->revealGear();
        }
    };
}

StageTileView::~StageTileView() {
    // Comes first, so that a view still in this tile is unparented and not deleted with the tile's
    // children.
    detachVideo();
    // The overlay widget is a child of the host; Qt deletes it with the host.
    if (overlay_) {
        overlay_->widget()->setParent(nullptr);
    }
}

void StageTileView::bind(std::optional<InstallationID> computer, const StageVideoViews& videos) {
    if (computer != computer_) {
        computer_ = computer;
        detachVideo();
        overlay_->bind(computer);
    }
    // Runs on a repeated bind too, which picks up a view registered late or replaces one that was
    // deleted.
    if (computer_ && !videoView_) {
        if (QWidget* view = videos.video(*computer_)) {
            view->setParent(this);
            view->setGeometry(rect());
            view->show();
            // A reparented widget lands on top of its siblings and would cover the overlay.
            view->stackUnder(overlayHost_);
            videoView_ = view;
            view->installEventFilter(this);
            // The view may have had its area set before the filter was installed, so the present
            // value is passed once here.
            passPictureArea();
            overlay_->handReadout([this](const std::optional<rendering::ReadoutPicture>& readout) { passReadout(readout); });
        }
    }
}

void StageTileView::detachVideo() {
    if (videoView_) {
        videoView_->removeEventFilter(this);
    }
    // Another tile's bind may have reparented the view already; hiding it or clearing its readout
    // then would disturb that tile.
    if (videoView_ && videoView_->parentWidget() == this) {
        // A view that goes to another tile, or nowhere, draws this tile's panel no more.
        rendering::ReadoutPicture::publish(*videoView_, std::nullopt);
        videoView_->hide();
        videoView_->setParent(nullptr);
    }
    videoView_ = nullptr;
    if (overlay_) {
        overlay_->handReadout({});
    }
    // With the view forgotten, this tells the overlay that there is no picture area.
    passPictureArea();
}

void StageTileView::passReadout(const std::optional<rendering::ReadoutPicture>& readout) {
    if (!videoView_ || videoView_->parentWidget() != this) {
        return;
    }
    if (!readout) {
        rendering::ReadoutPicture::publish(*videoView_, std::nullopt);
        return;
    }
    // From the overlay's coordinates to the video view's (both usually cover the tile).
    rendering::ReadoutPicture moved = *readout;
    // The view's corner in overlay coordinates is subtracted: with the overlay at the tile's
    // origin and the view at (0, 40), a panel at (10, 100) becomes (10, 60).
    moved.at -= QPointF(overlay_->widget()->mapFrom(this, videoView_->pos()));
    rendering::ReadoutPicture::publish(*videoView_, moved);
}

bool StageTileView::eventFilter(QObject* watched, QEvent* event) {
    // The area is a dynamic property of the view, so a change to it arrives as this event.
    if (watched == videoView_.data() && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == rendering::PictureArea::propertyName) {
        passPictureArea();
    }
    return QWidget::eventFilter(watched, event);
}

void StageTileView::passPictureArea() {
    if (!overlay_) {
        return;
    }
    std::optional<QRectF> area;
    if (videoView_ && videoView_->parentWidget() == this) {
        area = rendering::PictureArea::of(*videoView_);
        if (area) {
            // From the video view's coordinates to the overlay's (both usually cover the tile).
            QWidget* overlay = overlay_->widget();
            // The opposite shift to `passReadout`: with the view at (0, 40), an area starting at
            // (0, 60) starts at (0, 100) for the overlay.
            area->translate(QPointF(overlay->mapFrom(this, videoView_->pos())));
        }
    }
    overlay_->setPictureArea(area);
}

void StageTileView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlayHost_->setGeometry(rect());
    overlay_->widget()->setGeometry(overlayHost_->rect());
    if (videoView_ && videoView_->parentWidget() == this) {
        videoView_->setGeometry(rect());
    }
    // Comes after the layers are placed, since the shift is read from their positions.
    passPictureArea();
}

void StageTileView::setStageScale(double scale) {
    if (overlay_) {
        overlay_->setScale(scale);
    }
}

StageTileContainer::StageTileContainer(QWidget* parent) : QWidget(parent) {}

void StageTileContainer::setStageScale(double scale) {
    scale_ = scale;
    layoutTiles();
}

void StageTileContainer::layoutTiles() {
    for (QObject* child : children()) {
        auto* tile = dynamic_cast<StageTileView*>(child);
        if (!tile) {
            continue;
        }
        // Set before the slot check, so a tile without a slot gets the zoom too.
        tile->setStageScale(scale_);
        if (!tile->slot) {
            continue;
        }
        // Tiles span the full height, so the turn to y upwards changes nothing here.
        const auto frames = presentation::StageWindowLayout::tiledFrames(
            tile->slot->count, presentation::ShellRect{0, 0, static_cast<double>(width()), static_cast<double>(height())});
        const int index = tile->slot->index;
        if (index < 0 || index >= static_cast<int>(frames.size())) {
            continue;
        }
        const auto& f = frames[static_cast<std::size_t>(index)];
        const QRect frame(static_cast<int>(f.x), 0, static_cast<int>(f.width), static_cast<int>(f.height));
        if (tile->geometry() != frame) {
            tile->setGeometry(frame);
        }
    }
}

void StageTileContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTiles();
}

} // namespace ov::ui
