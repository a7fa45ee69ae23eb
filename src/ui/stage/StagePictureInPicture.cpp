#include "ui/stage/StagePictureInPicture.h"

#include "ui/stage/ShellCoordinates.h"

#include <QGuiApplication>
#include <QScreen>

namespace ov::ui {

namespace pip = presentation::PictureInPictureGeometry;

StagePictureInPicture::StagePictureInPicture(QWidget& window, QWidget& catcher)
    : QObject(&window), window_(window), catcher_(catcher) {
    startFrame = [](const presentation::ShellRect& visible, presentation::ShellSize aspect) {
        return pip::defaultStartFrame(visible, aspect);
    };
}

void StagePictureInPicture::pin(QScreen& screen) {
    isPinned_ = true;
    area_ = ShellCoordinates::frame(screen);
}

void StagePictureInPicture::enter(QScreen& screen) {
    isActive_ = true;
    pin(screen);
    const bool wasVisible = window_.isVisible();
    window_.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_.setWindowState(Qt::WindowNoState);
    catcher_.show();
    catcher_.raise();
    catcher_.setCursor(Qt::ArrowCursor);
    place(startFrame(ShellCoordinates::visibleFrame(screen), area_.size()));
    window_.setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (wasVisible || true) {
        window_.show();
    }
    window_.setAttribute(Qt::WA_ShowWithoutActivating, false);
    screenWatch_ = QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { screenChanged(); });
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
}

void StagePictureInPicture::stop() {
    isActive_ = false;
    drag_.reset();
    QObject::disconnect(screenWatch_);
    catcher_.hide();
}

void StagePictureInPicture::leave() {
    stop();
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
    } else if (onDragEnded) {
        onDragEnded();
    }
}

} // namespace ov::ui
