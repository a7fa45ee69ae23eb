#include "ui/stage/StagePictureInPicture.h"

#include "ui/stage/ShellCoordinates.h"
#include "ui/stage/StageWindowController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace ov::ui {

namespace pip = presentation::PictureInPictureGeometry;

StagePictureInPicture::StagePictureInPicture(QWidget& window, StageRootView& root)
    : QObject(&window), window_(window), root_(root) {
    startFrame = [](const presentation::ShellRect& visible, presentation::ShellSize aspect) {
        return pip::defaultStartFrame(visible, aspect);
    };
}

QRect StagePictureInPicture::areaInView() const {
    return ShellCoordinates::toQt(area_).translated(-window_.geometry().topLeft());
}

void StagePictureInPicture::pin(QScreen& screen) {
    isPinned_ = true;
    area_ = ShellCoordinates::frame(screen);
    root_.setPinnedContainer(areaInView());
}

void StagePictureInPicture::unpin() {
    isPinned_ = false;
    root_.setPinnedContainer(std::nullopt);
}

void StagePictureInPicture::enter(QScreen& screen) {
    isActive_ = true;
    // The window manager never hands the small window the keyboard.
    window_.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus);
    window_.setWindowState(Qt::WindowNoState);
    pin(screen);
    root_.catcher().setCursor(Qt::ArrowCursor);
    place(startFrame(ShellCoordinates::visibleFrame(screen), area_.size()));
    window_.setAttribute(Qt::WA_ShowWithoutActivating, true);
    window_.show();
    window_.setAttribute(Qt::WA_ShowWithoutActivating, false);
    const QWidget* active = QApplication::activeWindow();
    if ((active == nullptr || active == &window_) && deactivate) {
        deactivate();
    }
    const auto changed = [this] { screenChanged(); };
    screenWatch_ = QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
    screenAdded_ = QObject::connect(qApp, &QGuiApplication::screenAdded, this, changed);
    screenRemoved_ = QObject::connect(qApp, &QGuiApplication::screenRemoved, this, changed, Qt::QueuedConnection);
}

void StagePictureInPicture::screenChanged() {
    if (!isActive_) {
        return;
    }
    QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    pin(*screen);
    place(pip::refitted(ShellCoordinates::fromQt(QRectF(window_.geometry())), ShellCoordinates::visibleFrame(*screen),
                        area_.size()));
}

void StagePictureInPicture::place(const presentation::ShellRect& frame) {
    window_.setGeometry(ShellCoordinates::toQt(frame));
    if (onPlaced) {
        onPlaced(frame);
    }
    // The screen area the small window zooms; the root view lays the tiles out at its size.
    const QRect area = areaInView();
    root_.setPinnedContainer(area);
    root_.content = QRectF(area);
    root_.applyScale();
}

void StagePictureInPicture::stop() {
    isActive_ = false;
    drag_.reset();
    QObject::disconnect(screenWatch_);
    QObject::disconnect(screenAdded_);
    QObject::disconnect(screenRemoved_);
}

void StagePictureInPicture::leave() {
    stop();
    root_.content.reset();
    root_.applyScale();
    window_.setWindowFlags(Qt::Window);
}

void StagePictureInPicture::pressed(QPointF global, QPointF local) {
    if (!isActive_) {
        return;
    }
    const auto frame = ShellCoordinates::fromQt(QRectF(window_.geometry()));
    // Local coordinates run downwards; the edges are decided upwards.
    const presentation::ShellPoint up{local.x(), frame.height - local.y()};
    drag_ = pip::Drag{ShellCoordinates::pointFromQt(global), frame, pip::edges(up, frame.size()), 0};
}

void StagePictureInPicture::dragged(QPointF global) {
    if (!drag_ || !window_.screen()) {
        return;
    }
    const auto visible = ShellCoordinates::visibleFrame(*window_.screen());
    if (const auto frame = pip::dragged(*drag_, ShellCoordinates::pointFromQt(global), visible, area_.size())) {
        place(*frame);
    }
}

void StagePictureInPicture::released() {
    if (!drag_) {
        return;
    }
    const bool click = drag_->travelled < pip::dragThreshold;
    drag_.reset();
    if (click) {
        if (onClick) {
            onClick();
        }
    } else if (deactivate) {
        // A drag is not a click: the program a person used before gets the keyboard back.
        deactivate();
    }
}

} // namespace ov::ui
