#include "ui/stage/StageWindowController.h"
#include "ui/kit/WindowFront.h"

#include "presentation/stage/StageWindowPlan.h"
#include "ui/stage/ShellCoordinates.h"
#include "ui/stage/StageTileView.h"
#include "ui/stage/StageWindowPresentation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace ov::ui {

using presentation::StageFullScreen;
using presentation::StagePresentationOptions;

std::shared_ptr<StageWindowController> StageWindowController::make(const presentation::ShellRect& frame,
                                                                   StageWindowPresentation& presentation) {
    std::shared_ptr<StageWindowController> controller(new StageWindowController(frame, presentation));
    const std::weak_ptr<StageWindowController> weak = controller;
    controller->window_->onStateChanged = [weak](bool wasFullScreen) {
        if (auto self = weak.lock()) {
            self->stateChanged(wasFullScreen);
        }
    };
    controller->window_->returnsToFullScreen = [weak] {
        const auto self = weak.lock();
        return self && self->returnsToFullScreen();
    };
    controller->window_->onActivated = [weak] {
        if (auto self = weak.lock()) {
            // The person works in it now, not in the other program's window it came beneath.
            self->shownBeneathOther_.reset();
            self->presentation_.viewed(*self);
        }
    };
    QObject::connect(&controller->takesKeyboardAgain_, &QTimer::timeout, controller->window_, [weak] {
        if (auto self = weak.lock(); self && !self->closed_) {
            setTakesKeyboard(*self->window_, true);
        }
    });
    controller->window_->onExposureChanged = [weak] {
        if (auto self = weak.lock()) {
            self->exposureChanged();
        }
    };
    controller->pictureInPicture_->deactivate = [weak] {
        if (auto self = weak.lock(); self && self->presentation_.deactivate) {
            self->presentation_.deactivate(*self->window_);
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
    pictureInPicture_ = new StagePictureInPicture(*window_, *root_);
    root_->pictureInPicture = pictureInPicture_;
    window_->setGeometry(ShellCoordinates::toQt(frame));
    root_->setGeometry(window_->rect());
    retry_.setSingleShot(true);
    retry_.setInterval(retryMilliseconds);
    toggleWatch_.setSingleShot(true);
    toggleWatch_.setInterval(toggleWatchMilliseconds);
    takesKeyboardAgain_.setSingleShot(true);
    takesKeyboardAgain_.setInterval(keyboardAfterTransitionMilliseconds);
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
    // The program goes on without the window; the log says so, and how to get it back.
    window_->onClosedByPerson = [&presentation, window = window_] {
        if (!presentation.log) {
            return;
        }
        presentation.log(window->locksFullScreen
                             ? "The stage window was closed; the display keeps running and its computers stay "
                               "connected, and starting the program again shows the stage with their pictures"
                             : "The stage window was closed; the display keeps running and waiting for computers, and "
                               "starting the program again shows the stage");
    };
}

StageWindowController::~StageWindowController() {
    if (!closed_) {
        close();
    }
}

QWidget* StageWindowController::otherWindowInUse() {
    QWidget* inUse = windowInUse();
    return inUse != nullptr && dynamic_cast<StageHostWindow*>(inUse) == nullptr ? inUse : nullptr;
}

QWidget* StageWindowController::windowInUseBesides() const {
    QWidget* inUse = windowInUse();
    return inUse != window_ ? inUse : nullptr;
}

bool StageWindowController::keepsBehind(const QWidget& inUse) const {
    if (dynamic_cast<const StageHostWindow*>(&inUse) == nullptr) {
        return true;
    }
    if (isTypedInto(inUse)) {
        return true;
    }
    if (!isUsedByPerson(inUse)) {
        // A stage that only holds the keyboard: nobody is kept from anything there.
        return false;
    }
    if (!showsPersons_ || !presentation_.windows) {
        return true;
    }
    const auto all = presentation_.windows();
    const auto stage = std::find_if(all.begin(), all.end(), [&](const auto& c) { return &c->window() == &inUse; });
    return stage == all.end() || (*stage)->showsPersons();
}

bool StageWindowController::isFullScreen() const { return window_ && window_->isFullScreen(); }

bool StageWindowController::isOnCurrentDesktop() const {
    return !presentation_.isOnCurrentDesktop || presentation_.isOnCurrentDesktop(*window_);
}

StagePresentationOptions StageWindowController::willUseFullScreenOptions(StagePresentationOptions proposed) const {
    // No desktop here has a per-window switch for its hot corners.
    return StagePresentationOptions::willUse(proposed, kiosk_, false);
}

void StageWindowController::applyPresentationOptions() {
    if (!isFullScreen() || fullScreen_.isTransitioning || fullScreen_.isToggleRequested) {
        return;
    }
    if (presentation_.windows().size() >= 2 && !isOnCurrentDesktop()) {
        return;
    }
    presentation_.setOptions(StagePresentationOptions::inFullScreen(kiosk_, false));
}

void StageWindowController::exposureChanged() {
    if (closed_) {
        return;
    }
    if (awaitsView_ && isOnCurrentDesktop()) {
        awaitsView_ = false;
    }
    if (asksForAttention(*window_) && isSeenOnTop(*window_)) {
        // Seen: the attention it asked for is had.
        stopAskingForAttention(*window_);
    }
    if (!retry_.isActive()) {
        reconcile();
    }
}

bool StageWindowController::isSettledInFullScreen() const {
    return !yieldsToSystemPrompt_ && isFullScreen() && !fullScreen_.isTransitioning && !fullScreen_.isToggleRequested &&
           !window_->coveredFrame;
}

void StageWindowController::toggle() {
    expectedFullScreen_ = !isFullScreen();
    fullScreen_.isTransitioning = true;
    toggleWatch_.start();
    if (expectedFullScreen_) {
        // What the desktop proposes for a full-screen window, answered with the kiosk's wish.
        presentation_.setOptions(willUseFullScreenOptions(
            StagePresentationOptions{StagePresentationOptions::fullScreen | StagePresentationOptions::autoHideDock |
                                     StagePresentationOptions::autoHideMenuBar}));
        window_->uncover();
        const auto fullScreenWithoutActivation = [this] {
            // Not even the window manager's focus for a window that goes full screen.
            takesKeyboardAgain_.stop();
            setTakesKeyboard(*window_, false);
            window_->setWindowState((window_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) |
                                    Qt::WindowFullScreen);
        };
        const bool beneath = fillsScreenBeneath();
        if (std::exchange(returnsByClick_, false)) {
            // Back from the small window by the person's click: in front, whichever window had
            // the keyboard a moment ago (Qt may not know yet that this one has it now).
            window_->showFullScreen();
        } else if (QWidget* inUse = beneath ? windowInUseBesides() : nullptr) {
            // Beneath a window of the program the person works in (the settings, another stage):
            // full screen without Qt's activation, and stacked beneath again.
            fullScreenWithoutActivation();
            stackBeneath(*window_, *inUse);
            inUse->raise();
        } else if (beneath) {
            // Beneath another program's window the person still works in, the same way.
            fullScreenWithoutActivation();
            stackBeneath(*window_, *shownBeneathOther_);
        } else {
            window_->showFullScreen();
        }
    } else {
        window_->showNormal();
    }
    if (fullScreenChanging) {
        fullScreenChanging();
    }
}

bool StageWindowController::fillsScreenBeneath() const {
    return !returnsByClick_ && (windowInUseBesides() != nullptr ||
                                (shownBeneathOther_ && anotherProgramsWindowInUse() == shownBeneathOther_));
}

bool StageWindowController::returnsToFullScreen() const {
    return !fullScreen_.isTransitioning && !fullScreen_.isToggleRequested && fullScreen_.needsToggle(false);
}

void StageWindowController::stateChanged(bool wasFullScreen) {
    if (!fullScreen_.isTransitioning && !fullScreen_.isToggleRequested) {
        // A change the stage did not ask for: the person's (their full-screen key, the window
        // manager's own control), which stands even while a picture holds the window, unless the
        // window manager is only taking the window over and gives the state back a moment later.
        if (wasFullScreen != isFullScreen() && !fullScreen_.yields && !window_->isBeingTakenOver() &&
            !window_->isMinimized()) {
            fullScreen_.chosenByPerson(isFullScreen());
        }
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
    if (fullScreen_.isTransitioning || fullScreen_.isToggleRequested) {
        // The window manager's answer to the change (its focus among it) has come by now.
        takesKeyboardAgain_.start();
    }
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
        // Each refusal is retried every second for as long as it lasts: the first is written and
        // then each that doubles the count, so a refusal that goes on is still told, and a
        // window manager that never gives in adds a line a doubling.
        if ((failures_ & (failures_ - 1)) == 0 && presentation_.log) {
            std::string stage;
            for (const StageTileView* tile : tiles_) {
                if (tile->computer()) {
                    stage += (stage.empty() ? "" : ", ") + tile->computer()->uuidString();
                }
            }
            stage = stage.empty() ? "the waiting stage window" : "the stage window of Computer " + stage;
            presentation_.log(stage + ": " + (expectedFullScreen_ ? "entering" : "leaving") + " full screen refused " +
                              (failures_ == 1 ? std::string("once") : std::to_string(failures_) + " times in a row") +
                              "; trying again every second");
        }
        retryLater();
        applyLevel();
        return;
    }
    failures_ = 0;
    if (isFullScreen()) {
        window_->uncover();
        pictureInPicture_->unpin();
        applyPresentationOptions();
        applyLevel();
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
    // Shown by the window system, or on another desktop (a full-screen window there counts as
    // visible; one that is not exposed on the current desktop does not).
    const bool visible = window_->isVisible() && !awaitsView_ && !awaitsKeyboard_ &&
                         (window_->isExposed() || !isOnCurrentDesktop());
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
    // The title may hold a computer's name: its control characters (a line break, an escape
    // sequence's ESC, C1 controls) are dropped, so the window manager and the taskbar show words.
    QString text = QString::fromStdString(title);
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    if (window_->windowTitle() != text) {
        window_->setWindowTitle(text);
    }
    const bool anyPicture = std::any_of(tiles_.begin(), tiles_.end(), [](const StageTileView* t) { return t->showsPicture; });
    const bool newlyLocked = anyPicture && !fullScreen_.isLocked;
    std::set<InstallationID> pictured;
    for (const StageTileView* tile : tiles_) {
        if (tile->showsPicture && tile->computer()) {
            pictured.insert(*tile->computer());
        }
    }
    std::vector<InstallationID> arriving;
    std::copy_if(pictured.begin(), pictured.end(), std::back_inserter(arriving),
                 [this](const InstallationID& c) { return !pictured_.contains(c); });
    const bool newComputer = !arriving.empty();
    pictured_ = std::move(pictured);
    if (pictured_.empty()) {
        // Its computers left: nothing here asks to be seen any more.
        stopAskingForAttention(*window_);
    }
    // A first picture brings the window forward: the window's first, or a new computer's in a
    // window the person hid.
    const bool comesForward = newlyLocked || (newComputer && window_->isMinimized());
    if (newlyLocked) {
        // A first picture is shown in full screen, whatever the waiting window was.
        fullScreen_.isWindowedByPerson = false;
    }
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
    if (comesForward && !yieldsToSystemPrompt_ && placement_ == StagePlacement::fullScreen) {
        const auto all = presentation_.windows ? presentation_.windows() : std::vector<std::shared_ptr<StageWindowController>>{};
        const bool anyPip = std::any_of(all.begin(), all.end(), [](const auto& c) {
            return c->placement() == StagePlacement::pictureInPicture;
        });
        // The first picture brings the stage forward; a full-screen window on another desktop is
        // not pulled over.
        // A small window takes no keyboard: beside it alone, the keyboard is nobody's, and the
        // picture takes it with the front.
        const bool smallWindowsAside = !anyPip || !anotherProgramsWindowInUse();
        if (smallWindowsAside && (all.size() < 2 || !isFullScreen() || isOnCurrentDesktop())) {
            if (QWidget* inUse = windowInUseBesides(); inUse && keepsBehind(*inUse)) {
                // A window of the program the person works in (the settings, a question, another
                // computer's stage they use) stays in front with the keyboard: this one comes
                // beneath it, asks to be seen, and the window in use tells of it.
                bringForwardBeneath(*window_, *inUse);
                askForAttention(*window_);
                if (cameBehind) {
                    cameBehind(arriving, inUse);
                }
            } else {
                // The picture is what the person asked for: the stage comes to the front with the
                // keyboard, over another program's window too, where the window manager gives it
                // the keyboard; else it stays beneath that window and asks for attention. Its way
                // to full screen waits for the answer, so that it goes there with the keyboard or
                // beneath the window that kept it. The keyboard goes back to the program that had
                // it when the stage gives it away.
                rememberAnotherProgramsKeyboard();
                shownBeneathOther_.reset();
                awaitsKeyboard_ = true;
                takesKeyboardAgain_.stop();
                inviteForward(*window_, [weak = weak_from_this(), arriving](bool tookKeyboard) {
                    auto self = weak.lock();
                    if (!self || self->closed_) {
                        return;
                    }
                    self->awaitsKeyboard_ = false;
                    if (!tookKeyboard) {
                        self->shownBeneathOther_ = anotherProgramsWindowInUse();
                        // The window manager kept the keyboard where it was: the stage stays
                        // beneath, unseen.
                        if (self->cameBehind) {
                            self->cameBehind(arriving, nullptr);
                        }
                    }
                    self->reconcile();
                });
            }
        } else if (window_->isVisible() && !window_->isMinimized()) {
            // Not brought forward (a small window shows while another program's window has the
            // keyboard, or the stage is on another desktop): the new picture asks to be seen.
            askForAttention(*window_);
            if (!smallWindowsAside && cameBehind) {
                cameBehind(arriving, nullptr);
            }
        }
    }
    reconcile();
    if (!pictureInPicture_->isActive()) {
        applyLevel();
    }
}

void StageWindowController::wishFullScreenAgain() {
    if (closed_ || fullScreen_.yields || placement_ != StagePlacement::fullScreen || isFullScreen()) {
        return;
    }
    fullScreen_.desired = true;
    fullScreen_.isWindowedByPerson = false;
    failures_ = 0;
    reconcile();
}

void StageWindowController::updateKiosk(const std::optional<presentation::StageKioskOptions>& kiosk, bool showsSheet) {
    showsSheet_ = showsSheet;
    if (kiosk != kiosk_) {
        kiosk_ = kiosk;
        applyPresentationOptions();
    }
    if (!pictureInPicture_->isActive()) {
        applyLevel();
    }
}

std::optional<StageRect> StageWindowController::smallWindowFrame() const {
    if (!pictureInPicture_->isActive() || !window_->isVisible()) {
        return std::nullopt;
    }
    const QRect frame = window_->frameGeometry();
    return StageRect{static_cast<double>(frame.x()), static_cast<double>(frame.y()), static_cast<double>(frame.width()),
                     static_cast<double>(frame.height())};
}

void StageWindowController::updatePlacement(StagePlacement placement) {
    if (placement == placement_) {
        return;
    }
    failures_ = 0;
    placement_ = placement;
    // Kept for the way to full screen that follows (see `toggle`).
    const bool byClick = placement != StagePlacement::pictureInPicture && returnsByClick_;
    returnsByClick_ = byClick;
    presentation_.applyLevels();
    QScreen* screen = window_->screen();
    if (placement == StagePlacement::pictureInPicture && screen) {
        awaitsView_ = false;
        if (isFullScreen() && !isOnCurrentDesktop() && presentation_.windows().size() >= 2) {
            // Shrinking a window on another desktop: it is brought here before it leaves full screen.
            awaitsView_ = true;
            presentation_.bringIntoView(shared_from_this());
        }
        pictureInPicture_->pin(*screen);
    } else {
        awaitsView_ = false;
        if (pictureInPicture_->isActive()) {
            pictureInPicture_->leave();
            const bool computersLeft =
                std::none_of(tiles_.begin(), tiles_.end(), [](const StageTileView* t) { return t->computer().has_value(); });
            if (byClick) {
                // The person's own choice: in front with the keyboard, over the window they worked
                // in (another computer's stage too), which the presentation's own activation would
                // bring back in front.
                bringForward(*window_);
            } else if (computersLeft) {
                // Not asked for by the person, who may be working in another window: that one keeps
                // the screen and the keyboard.
                returnBeneathWindowInUse();
            } else if (QWidget* inUse = windowInUseBesides()) {
                // Back to full screen (desktop control ended) while the person works in another
                // window of the program: beneath it, which keeps the keyboard.
                bringForwardBeneath(*window_, *inUse);
            } else {
                window_->show();
                window_->raise();
                askForKeyboard(*window_);
                if (presentation_.activate) {
                    presentation_.activate();
                }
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
            // Back from the small window, the stage fills the screen again.
            fullScreen_.isWindowedByPerson = false;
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
    if (!yields && window_->coveredFrame) {
        presentation_.setOptions(StagePresentationOptions::none());
    }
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
            presentation_.setOptions(StagePresentationOptions::none());
            pictureInPicture_->enter(*screen);
        }
        return true;
    }
    if (!yieldsToSystemPrompt_ && !pictureInPicture_->isPinned()) {
        return false;
    }
    // Covering: an ordinary window over the whole screen while the stage steps aside.
    window_->cover(ShellCoordinates::frame(*screen));
    presentation_.setOptions(StagePresentationOptions::whileCovering());
    if (pictureInPicture_->isPinned()) {
        pictureInPicture_->pin(*screen);
    }
    return true;
}

void StageWindowController::applyLevel() {
    const bool allPictures = !tiles_.empty() && std::all_of(tiles_.begin(), tiles_.end(), [](const StageTileView* t) {
        return t->showsPicture;
    });
    raised_ = !showsSheet_ && allPictures && isFullScreen() && !fullScreen_.isTransitioning &&
              !fullScreen_.isToggleRequested && !presentation_.keepsWindowsNormal();
}

void StageWindowController::setTiles(std::vector<StageTileView*> tiles) {
    tiles_ = std::move(tiles);
    for (StageTileView* tile : tiles_) {
        if (tile->parentWidget() != &container()) {
            tile->setParent(&container());
            tile->show();
        }
        // A tile that comes from another window takes this window's zoom.
        tile->setStageScale(container().stageScale());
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
    takesKeyboardAgain_.stop();
    presentation_.forget(*this);
    settledInFullScreen = nullptr;
    fullScreenChanging = nullptr;
    cameBehind = nullptr;
    window_->onStateChanged = nullptr;
    window_->returnsToFullScreen = nullptr;
    window_->onActivated = nullptr;
    window_->onExposureChanged = nullptr;
    pictureInPicture_->deactivate = nullptr;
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
