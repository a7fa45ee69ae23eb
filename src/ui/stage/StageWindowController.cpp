#include "ui/stage/StageWindowController.h"

#include "presentation/stage/StageWindowPlan.h"
#include "ui/stage/ShellCoordinates.h"
#include "ui/stage/StageWindowPresentation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace ov::ui {

using presentation::StageFullScreen;

StageHostWindow::StageHostWindow() : QWidget(nullptr, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
}

void StageHostWindow::cover(const presentation::ShellRect& frame) {
    const bool changed = coveredFrame != frame;
    coveredFrame = frame;
    if (changed) {
        setGeometry(ShellCoordinates::toQt(frame));
    }
}

void StageHostWindow::uncover() { coveredFrame.reset(); }

void StageHostWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && onStateChanged) {
        onStateChanged();
    }
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && onActivated) {
        onActivated();
    }
}

void StageHostWindow::closeEvent(QCloseEvent* event) {
    // The stage decides when its windows go; the user leaves full screen or quits instead.
    if (locksFullScreen) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

StageRootView::StageRootView(QWidget* parent) : QWidget(parent) {
    container_ = new StageTileContainer(this);
    catcher_ = new QWidget(this);
    catcher_->setAttribute(Qt::WA_TranslucentBackground);
    catcher_->setMouseTracking(true);
    catcher_->installEventFilter(this);
    catcher_->hide();
}

void StageRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    container_->setGeometry(rect());
    catcher_->setGeometry(rect());
}

bool StageRootView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != catcher_ || !pictureInPicture || !pictureInPicture->isActive()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pictureInPicture->pressed(mouse->globalPosition(), mouse->position());
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            pictureInPicture->dragged(mouse->globalPosition());
        }
        return true;
    }
    case QEvent::MouseButtonRelease: pictureInPicture->released(); return true;
    default: return QWidget::eventFilter(watched, event);
    }
}

std::shared_ptr<StageWindowController> StageWindowController::make(const presentation::ShellRect& frame,
                                                                   StageWindowPresentation& presentation) {
    std::shared_ptr<StageWindowController> controller(new StageWindowController(frame, presentation));
    const std::weak_ptr<StageWindowController> weak = controller;
    controller->window_->onStateChanged = [weak] {
        if (auto self = weak.lock()) {
            self->stateChanged();
        }
    };
    controller->window_->onActivated = [weak] {
        if (auto self = weak.lock()) {
            self->presentation_.viewed(*self);
        }
    };
    QObject::connect(&controller->retry_, &QTimer::timeout, controller->window_, [weak] {
        if (auto self = weak.lock()) {
            self->reconcile();
        }
    });
    QObject::connect(&controller->toggleWatch_, &QTimer::timeout, controller->window_, [weak] {
        if (auto self = weak.lock()) {
            if (self->fullScreen_.isToggleRequested || self->fullScreen_.isTransitioning) {
                self->transitionEnded(false);
            }
        }
    });
    return controller;
}

StageWindowController::StageWindowController(const presentation::ShellRect& frame, StageWindowPresentation& presentation)
    : presentation_(presentation) {
    window_ = new StageHostWindow();
    root_ = new StageRootView(window_);
    pictureInPicture_ = new StagePictureInPicture(*window_, root_->catcher());
    root_->pictureInPicture = pictureInPicture_;
    window_->setGeometry(ShellCoordinates::toQt(frame));
    root_->setGeometry(window_->rect());
    retry_.setSingleShot(true);
    retry_.setInterval(retryMilliseconds);
    toggleWatch_.setSingleShot(true);
    toggleWatch_.setInterval(toggleWatchMilliseconds);
    struct RootFollower final : QObject {
        StageRootView* root;
        explicit RootFollower(StageRootView* r, QObject* parent) : QObject(parent), root(r) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize) {
                root->setGeometry(static_cast<QWidget*>(watched)->rect());
            }
            return false;
        }
    };
    window_->installEventFilter(new RootFollower(root_, window_));
}

StageWindowController::~StageWindowController() {
    if (!closed_) {
        close();
    }
}

bool StageWindowController::isFullScreen() const { return window_ && window_->isFullScreen(); }

bool StageWindowController::isSettledInFullScreen() const {
    return !yieldsToSystemPrompt_ && isFullScreen() && !fullScreen_.isTransitioning && !fullScreen_.isToggleRequested &&
           !window_->coveredFrame;
}

void StageWindowController::toggle() {
    expectedFullScreen_ = !isFullScreen();
    fullScreen_.isTransitioning = true;
    toggleWatch_.start();
    if (expectedFullScreen_) {
        window_->uncover();
        window_->showFullScreen();
    } else {
        window_->showNormal();
    }
    if (fullScreenChanging) {
        fullScreenChanging();
    }
}

void StageWindowController::stateChanged() {
    if (!fullScreen_.isTransitioning && !fullScreen_.isToggleRequested) {
        // A change the stage did not ask for (the user or the window manager): follow it.
        reconcile();
        return;
    }
    if (isFullScreen() == expectedFullScreen_) {
        // Qt reports the new state inside the request; finish on a later turn, as a did-notice would.
        QTimer::singleShot(0, window_, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                if (self->fullScreen_.isTransitioning || self->fullScreen_.isToggleRequested) {
                    self->transitionEnded(true);
                }
            }
        });
    }
}

void StageWindowController::transitionEnded(bool succeeded) {
    toggleWatch_.stop();
    fullScreen_.isTransitioning = false;
    fullScreen_.isToggleRequested = false;
    presentation_.transitions.release(this);
    if (fullScreenChanging) {
        // Told on a later turn, once the window has settled its mode below.
        QTimer::singleShot(0, window_, [weak = weak_from_this()] {
            if (auto self = weak.lock(); self && self->fullScreenChanging) {
                self->fullScreenChanging();
            }
        });
    }
    if (!succeeded) {
        ++failures_;
        if (failures_ == refusalsLogged && presentation_.log) {
            presentation_.log("stage window: full-screen change refused " + std::to_string(failures_) +
                              " times in a row; trying again every second");
        }
        retryLater();
        applyLevel();
        return;
    }
    failures_ = 0;
    if (isFullScreen()) {
        window_->uncover();
        pictureInPicture_->unpin();
        updateKiosk(kiosk_, showsSheet_);
        if (isSettledInFullScreen() && settledInFullScreen) {
            settledInFullScreen();
        }
    } else {
        applyWindowMode();
    }
    reconcile();
}

void StageWindowController::retryLater() {
    if (retry_.isActive()) {
        return;
    }
    retry_.start();
}

void StageWindowController::reconcile() {
    if (closed_) {
        return;
    }
    const bool isFS = isFullScreen();
    const bool visible = window_->isVisible() && !awaitsView_;
    if (visible && !fullScreen_.isTransitioning && !fullScreen_.isToggleRequested && fullScreen_.needsToggle(isFS)) {
        const bool granted = presentation_.transitions.requestTurn(shared_from_this());
        if (fullScreen_.next(granted, isFS) == StageFullScreen::Step::toggle) {
            toggle();
        }
        presentation_.applyLevels();
        return;
    }
    if (fullScreen_.next(visible, isFS) == StageFullScreen::Step::toggle) {
        toggle();
    } else if (!fullScreen_.isTransitioning && !fullScreen_.isToggleRequested) {
        presentation_.transitions.release(this);
    }
    presentation_.applyLevels();
}

void StageWindowController::transitionTurnFreed() {
    QTimer::singleShot(0, window_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            if (!self->retry_.isActive()) {
                self->reconcile();
            }
        }
    });
}

void StageWindowController::updateTitle(const std::string& title) {
    const QString text = QString::fromStdString(title);
    if (window_->windowTitle() != text) {
        window_->setWindowTitle(text);
    }
    const bool anyPicture = std::any_of(tiles_.begin(), tiles_.end(), [](const StageTileView* t) { return t->showsPicture; });
    const bool newlyLocked = anyPicture && !fullScreen_.isLocked;
    const auto wishBefore = fullScreen_.desired;
    if (!fullScreen_.yields) {
        if (anyPicture ? !(fullScreen_.isLocked && fullScreen_.isArranged) : !fullScreen_.isArranged) {
            fullScreen_.desired = true;
        }
    }
    if (newlyLocked || anyPicture != fullScreen_.isLocked || wishBefore != fullScreen_.desired) {
        failures_ = 0;  // a new wish gets its retries afresh
    }
    fullScreen_.isArranged = true;
    fullScreen_.isLocked = anyPicture;
    window_->locksFullScreen = anyPicture;
    if (newlyLocked && !yieldsToSystemPrompt_ && placement_ == StagePlacement::fullScreen) {
        const auto all = presentation_.windows ? presentation_.windows() : std::vector<std::shared_ptr<StageWindowController>>{};
        const bool anyPip = std::any_of(all.begin(), all.end(), [](const auto& c) {
            return c->placement() == StagePlacement::pictureInPicture;
        });
        if (!anyPip) {
            window_->raise();
            window_->activateWindow();
            if (presentation_.activate) {
                presentation_.activate();
            }
        }
    }
    reconcile();
    if (!pictureInPicture_->isActive()) {
        applyLevel();
    }
}

void StageWindowController::updateKiosk(const std::optional<presentation::StageKioskOptions>& kiosk, bool showsSheet) {
    showsSheet_ = showsSheet;
    kiosk_ = kiosk;
    if (!pictureInPicture_->isActive()) {
        applyLevel();
    }
}

void StageWindowController::updatePlacement(StagePlacement placement) {
    if (placement == placement_) {
        return;
    }
    failures_ = 0;
    placement_ = placement;
    presentation_.applyLevels();
    QScreen* screen = window_->screen();
    if (placement == StagePlacement::pictureInPicture && screen) {
        awaitsView_ = false;
        pictureInPicture_->pin(*screen);
    } else {
        awaitsView_ = false;
        if (pictureInPicture_->isActive()) {
            pictureInPicture_->leave();
            window_->show();
            window_->raise();
            window_->activateWindow();
            if (presentation_.activate) {
                presentation_.activate();
            }
        }
    }
    if (yieldsToSystemPrompt_) {
        if (!fullScreen_.yields) {
            fullScreen_.yields = true;
            fullScreen_.desired = false;
        }
    } else {
        const bool inPip = placement_ == StagePlacement::pictureInPicture;
        if (inPip != fullScreen_.yields) {
            fullScreen_.yields = inPip;
            fullScreen_.desired = !inPip;
        }
    }
    applyWindowMode();
    reconcile();
}

void StageWindowController::setYieldsToSystemPrompt(bool yields) {
    if (yields == yieldsToSystemPrompt_) {
        return;
    }
    yieldsToSystemPrompt_ = yields;
    failures_ = 0;
    if (yields) {
        if (!fullScreen_.yields) {
            fullScreen_.yields = true;
            fullScreen_.desired = false;
        }
    } else {
        const bool inPip = placement_ == StagePlacement::pictureInPicture;
        if (inPip != fullScreen_.yields) {
            fullScreen_.yields = inPip;
            fullScreen_.desired = !inPip;
        }
    }
    applyWindowMode();
    reconcile();
}

bool StageWindowController::applyWindowMode() {
    QScreen* screen = window_->screen();
    if (isFullScreen() || fullScreen_.isTransitioning || fullScreen_.isToggleRequested || !screen) {
        return false;
    }
    if (placement_ == StagePlacement::pictureInPicture) {
        if (!pictureInPicture_->isActive()) {
            window_->uncover();
            pictureInPicture_->enter(*screen);
        }
        return true;
    }
    if (!yieldsToSystemPrompt_ && !pictureInPicture_->isPinned()) {
        return false;
    }
    // Covering: an ordinary window over the whole screen while the stage steps aside.
    window_->cover(ShellCoordinates::frame(*screen));
    if (pictureInPicture_->isPinned()) {
        pictureInPicture_->pin(*screen);
    }
    return true;
}

void StageWindowController::applyLevel() {
    // The window manager keeps a full-screen window above the panels; the raised level of the
    // other platform has no Linux counterpart that does not re-create the window, so the rule only
    // decides whether the stage takes activation back (see the presentation).
}

void StageWindowController::setTiles(std::vector<StageTileView*> tiles) {
    tiles_ = std::move(tiles);
    for (StageTileView* tile : tiles_) {
        if (tile->parentWidget() != &container()) {
            tile->setParent(&container());
            tile->show();
        }
    }
}

std::optional<presentation::ShellRect> StageWindowController::screenFrame(const StageTileView& tile,
                                                                          const presentation::ShellRect& frame) const {
    if (tile.parentWidget() != &root_->container() || !tile.slot) {
        return std::nullopt;
    }
    presentation::ShellRect area = frame;
    if (!yieldsToSystemPrompt_ && isFullScreen() && !fullScreen_.isTransitioning && !fullScreen_.isToggleRequested &&
        !window_->coveredFrame) {
        area = ShellCoordinates::fromQt(QRectF(window_->geometry()));
    }
    const auto frames = presentation::StageWindowLayout::tiledFrames(tile.slot->count, area);
    if (tile.slot->index < 0 || tile.slot->index >= static_cast<int>(frames.size())) {
        return std::nullopt;
    }
    return frames[static_cast<std::size_t>(tile.slot->index)];
}

void StageWindowController::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    retry_.stop();
    toggleWatch_.stop();
    presentation_.forget(*this);
    settledInFullScreen = nullptr;
    fullScreenChanging = nullptr;
    window_->onStateChanged = nullptr;
    window_->onActivated = nullptr;
    for (StageTileView* tile : tiles_) {
        tile->overlayHost().onPointerMoved = nullptr;
        tile->detachVideo();
        tile->setParent(nullptr);
        tile->deleteLater();
    }
    tiles_.clear();
    pictureInPicture_->stop();
    window_->locksFullScreen = false;
    window_->hide();
    window_->deleteLater();
}

} // namespace ov::ui
