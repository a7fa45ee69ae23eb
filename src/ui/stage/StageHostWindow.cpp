// The stage's host window (its full-screen and windowed frames, closing) and the root view inside it
// that scales and clips the small window's tiles; the controller that drives them is in
// StageWindowController.cpp.
#include "ui/stage/StageWindowController.h"

#include "ui/kit/WindowFront.h"
#include "ui/kit/WindowLayers.h"
#include "ui/stage/ShellCoordinates.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <xcb/xcb.h>

#include <algorithm>

namespace ov::ui {

namespace pip = presentation::PictureInPictureGeometry;

/// Takes the small window's clicks and drags above its tiles; it draws nothing.
class StageZoomLayer final : public QWidget {
public:
    explicit StageZoomLayer(StageRootView& root) : QWidget(&root) { setMouseTracking(true); }
};

StageHostWindow::StageHostWindow() : QWidget(nullptr, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    takeOver_.setSingleShot(true);
    takeOver_.setInterval(takeOverMilliseconds);
    wasPlaced_ = windowsArePlaced();
    markAsStage(*this);
}

void StageHostWindow::takenOverByWindowManager() { takeOver_.start(); }

bool StageHostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "xcb_generic_event_t" && message != nullptr) {
        // A window manager that starts (or restarts) under the window maps it again in its frame.
        const auto* generic = static_cast<const xcb_generic_event_t*>(message);
        if ((generic->response_type & 0x7f) == XCB_MAP_NOTIFY &&
            static_cast<const xcb_map_notify_event_t*>(message)->window == static_cast<xcb_window_t>(winId())) {
            takenOverByWindowManager();
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void StageHostWindow::cover(const presentation::ShellRect& frame) {
    const bool changed = coveredFrame != frame;
    coveredFrame = frame;
    if (changed) {
        setGeometry(ShellCoordinates::toQt(frame));
    }
}

void StageHostWindow::uncover() { coveredFrame.reset(); }

bool StageHostWindow::isExposed() const {
    const QWindow* handle = windowHandle();
    return handle != nullptr && handle->isExposed();
}

bool StageHostWindow::event(QEvent* event) {
    // The native window comes and goes with the flags: follow its exposure wherever it is.
    if (QWindow* handle = windowHandle(); handle != watched_) {
        if (watched_ != nullptr) {
            watched_->removeEventFilter(this);
        }
        watched_ = handle;
        QObject::disconnect(screenWatch_);
        if (watched_ != nullptr) {
            watched_->installEventFilter(this);
            screenWatch_ = QObject::connect(watched_, &QWindow::screenChanged, this, [this](QScreen* now) {
                watchScreen(now);
                fillScreenWhereNobodyPlacesIt();
            });
            watchScreen(watched_->screen());
        }
    }
    return QWidget::event(event);
}

void StageHostWindow::watchScreen(QScreen* screen) {
    QObject::disconnect(geometryWatch_);
    if (screen != nullptr) {
        // A screen whose resolution changes (the display settings, xrandr) keeps its QScreen.
        geometryWatch_ =
            QObject::connect(screen, &QScreen::geometryChanged, this, [this] { fillScreenWhereNobodyPlacesIt(); });
    }
}

void StageHostWindow::fillScreenWhereNobodyPlacesIt() {
    if (!isFullScreen() || coveredFrame || windowsArePlaced()) {
        return;
    }
    // Through the native window: the widget's own setGeometry would drop the full-screen state.
    if (const QScreen* screen = this->screen(); screen && windowHandle() && geometry() != screen->geometry()) {
        windowHandle()->setGeometry(screen->geometry());
    }
}

bool StageHostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::Expose && onExposureChanged) {
        // After Qt has handled the exposure, so the window's state reads the new value.
        QTimer::singleShot(0, this, [this] {
            if (onExposureChanged) {
                onExposureChanged();
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

void StageHostWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        fillScreenWhereNobodyPlacesIt();
    }
    if (event->type() == QEvent::WindowStateChange) {
        const bool wasFullScreen = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowFullScreen;
        // A window manager that was not there before takes the window over and sets its state as it
        // reads it, which no person asked for.
        const bool placed = windowsArePlaced();
        if (placed && !wasPlaced_) {
            takenOverByWindowManager();
        }
        wasPlaced_ = placed;
        // The stage hears first whether the change is the person's, which decides the frame below.
        if (onStateChanged) {
            onStateChanged(wasFullScreen);
        }
        if (wasFullScreen && !isFullScreen() && !coveredFrame && !(returnsToFullScreen && returnsToFullScreen())) {
            placeWindowed();
        }
    }
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && onActivated) {
        onActivated();
    }
}

void StageHostWindow::placeWindowed() {
    const QScreen* screen = this->screen();
    if (!screen) {
        return;
    }
    const QRect usable = screen->availableGeometry();
    // The frame the window had before full screen, unless that fills the screen (a stage window
    // starts at the screen's size): with a title bar above it, its bottom would run off the screen.
    const QRect normal = normalGeometry();
    const bool fits = usable.contains(normal) && normal.width() < usable.width() &&
                      normal.height() + titleBarAllowance <= usable.height();
    QRect windowed = normal;
    if (!fits) {
        const QSize size(usable.width() * 3 / 4, usable.height() * 3 / 4);
        windowed = QRect(usable.topLeft() + QPoint((usable.width() - size.width()) / 2,
                                                   (usable.height() - size.height()) / 2),
                         size);
    }
    if (windowed != geometry()) {
        setGeometry(windowed);
    }
}

void StageHostWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The window manager's close comes from outside the program; the stage's own closes do not.
    // The window goes, a picture or not: its computers stay, and the ways back to the program
    // bring it back as it was.
    if (event->isAccepted() && event->spontaneous()) {
        returnWithProgram(*this);
        if (onClosedByPerson) {
            onClosedByPerson();
        }
    }
}

StageRootView::StageRootView(QWidget* parent) : QWidget(parent) {
    container_ = new StageTileContainer(this);
    catcher_ = new StageZoomLayer(*this);
    catcher_->installEventFilter(this);
    catcher_->hide();
}

QWidget& StageRootView::catcher() noexcept { return *catcher_; }

std::optional<pip::Zoom> StageRootView::zoom() const {
    if (!content) {
        return std::nullopt;
    }
    return pip::zoom(presentation::ShellRect{content->x(), content->y(), content->width(), content->height()},
                     static_cast<double>(width()));
}

void StageRootView::applyScale() {
    QWidget* window = this->window();
    const auto zoom = this->zoom();
    container_->setStageScale(zoom ? zoom->scale : 1.0);
    container_->setGeometry(containerFrame());
    if (zoom) {
        catcher_->setGeometry(rect());
        catcher_->show();
        catcher_->raise();
        // The window's shape gives it its rounded corners; it needs no compositing manager.
        QPainterPath corners;
        corners.addRoundedRect(QRectF(window->rect()), pip::cornerRadius, pip::cornerRadius);
        window->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    } else {
        catcher_->hide();
        if (!window->mask().isEmpty()) {
            window->clearMask();
        }
    }
}

void StageRootView::setPinnedContainer(std::optional<QRect> frame) {
    pinned_ = frame;
    container_->setGeometry(containerFrame());
}

QRect StageRootView::containerFrame() const {
    // The small window lays its tiles out at its own size: the full-screen layout, scaled, with
    // every picture drawn once at the size it shows (a scaled copy of the whole screen's tiles
    // painted at each refresh would cost a screenful of pixels a refresh for nothing).
    if (zoom() || !pinned_) {
        return rect();
    }
    return *pinned_;
}

void StageRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    container_->setGeometry(containerFrame());
    catcher_->setGeometry(rect());
    applyScale();
}

bool StageRootView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != catcher_ || !pictureInPicture || !pictureInPicture->isActive()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pictureInPicture->pressed(mouse->button(), mouse->globalPosition(), mouse->position());
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            pictureInPicture->dragged(mouse->globalPosition());
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        pictureInPicture->released(static_cast<QMouseEvent*>(event)->button());
        return true;
    case QEvent::ContextMenu:
        // A secondary press while another button holds the window is no call for its menu.
        return pictureInPicture->isHeld() || QWidget::eventFilter(watched, event);
    default: return QWidget::eventFilter(watched, event);
    }
}

} // namespace ov::ui
