#include "ui/stage/StagePictureInPicture.h"

#include "ui/kit/WindowLayers.h"
#include "ui/stage/ShellCoordinates.h"
#include "ui/stage/StagePictureInPictureDesktop.h"
#include "ui/stage/StageWindowController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <utility>

namespace ov::ui {

namespace pip = presentation::PictureInPictureGeometry;

StagePictureInPicture::StagePictureInPicture(QWidget& window, StageRootView& root)
    : QObject(&window), window_(window), root_(root) {
    startFrame = [](const presentation::ShellRect& visible, presentation::ShellSize aspect) {
        return pip::defaultStartFrame(visible, aspect);
    };
    keyboardHolder = [] { return StagePictureInPictureDesktop::keyboardHolder(); };
    giveKeyboardBack = [](std::uint32_t window) { StagePictureInPictureDesktop::giveKeyboardBack(window); };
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
    // No window manager manages the small window; the program stacks it itself. A manager keeps a
    // full-screen window with the keyboard above every window but its own transients, and takes
    // those along when the person minimises it, so a managed small window of one computer would
    // stand beneath another computer's stage or go with it. Unmanaged, it never has the keyboard,
    // shows on every desktop, and is moved and resized by its own drags.
    // The stage held the keyboard: it goes on to the window on top once this one leaves, in one
    // step, before the window is made anew (no moment finds it nowhere, or in a window beneath).
    // Where another program's window holds it, that window keeps it.
    const QWidget* active = QApplication::activeWindow();
    const bool anotherHolds = keyboardHolder && keyboardHolder().has_value();
    if (!anotherHolds && (active == nullptr || active == &window_) && deactivate) {
        deactivate();
    }
    window_.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    window_.setWindowState(Qt::WindowNoState);
    pin(screen);
    root_.catcher().setCursor(Qt::ArrowCursor);
    place(startFrame(ShellCoordinates::visibleFrame(screen), area_.size()));
    stackSmallWindowBeforeShowing(window_);
    window_.setAttribute(Qt::WA_ShowWithoutActivating, true);
    window_.show();
    window_.setAttribute(Qt::WA_ShowWithoutActivating, false);
    // On every desktop, as the window says for the program's own desktop checks: written once Qt
    // has made the window anew for its new flags.
    StagePictureInPictureDesktop::keepOnAllDesktops(window_, true);
    const auto changed = [this] { screenChanged(); };
    screenWatch_ = QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
    screenAdded_ = QObject::connect(qApp, &QGuiApplication::screenAdded, this, changed);
    screenRemoved_ = QObject::connect(qApp, &QGuiApplication::screenRemoved, this, changed, Qt::QueuedConnection);
    if (QWindow* handle = window_.windowHandle()) {
        windowScreen_ = QObject::connect(handle, &QWindow::screenChanged, this, [this](QScreen* now) {
            watchScreen(now);
            screenChanged();
        });
    }
    watchScreen(window_.screen());
}

void StagePictureInPicture::watchScreen(QScreen* screen) {
    QObject::disconnect(geometryWatch_);
    QObject::disconnect(workAreaWatch_);
    if (screen == nullptr) {
        return;
    }
    const auto changed = [this] { screenChanged(); };
    geometryWatch_ = QObject::connect(screen, &QScreen::geometryChanged, this, changed);
    workAreaWatch_ = QObject::connect(screen, &QScreen::availableGeometryChanged, this, changed);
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
    held_.reset();
    drag_.reset();
    holderAtPress_.reset();
    QObject::disconnect(screenWatch_);
    QObject::disconnect(screenAdded_);
    QObject::disconnect(screenRemoved_);
    QObject::disconnect(windowScreen_);
    QObject::disconnect(geometryWatch_);
    QObject::disconnect(workAreaWatch_);
}

void StagePictureInPicture::leave() {
    stop();
    root_.content.reset();
    root_.applyScale();
    window_.setWindowFlags(Qt::Window);
    // Hidden by the change of flags: back to the current desktop alone before it is shown again.
    StagePictureInPictureDesktop::keepOnAllDesktops(window_, false);
}

void StagePictureInPicture::pressed(Qt::MouseButton button, QPointF global, QPointF local) {
    if (!isActive_ || held_ || button == Qt::RightButton) {
        return;
    }
    held_ = button;
    if (button != Qt::LeftButton) {
        return;
    }
    const auto frame = ShellCoordinates::fromQt(QRectF(window_.geometry()));
    // Local coordinates run downwards; the edges are decided upwards.
    const presentation::ShellPoint up{local.x(), frame.height - local.y()};
    drag_ = pip::Drag{ShellCoordinates::pointFromQt(global), frame, pip::edges(up, frame.size()), 0};
    holderAtPress_ = keyboardHolder ? keyboardHolder() : std::nullopt;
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

void StagePictureInPicture::released(Qt::MouseButton button) {
    if (held_ != button) {
        return;
    }
    held_.reset();
    if (!drag_) {
        return;
    }
    const bool click = drag_->travelled < pip::dragThreshold;
    drag_.reset();
    const auto holder = std::exchange(holderAtPress_, std::nullopt);
    if (click) {
        if (onClick) {
            onClick();
        }
    } else if (holder && giveKeyboardBack) {
        // A drag is not a click: the window that had the keyboard gets it back, and no other.
        giveKeyboardBack(*holder);
    }
}

} // namespace ov::ui
