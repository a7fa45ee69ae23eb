/*
 * Decides which stage window comes to the front, and follows up when the desktop has not shown it
 * yet or the program has lost the keyboard. The list of windows, the activation and the desktop
 * questions go through replaceable functions, so each decision works on a fresh list from
 * `windows()`. Bringing a window into view records it as viewed, asks for it, then checks on a
 * timer whether it reached the current desktop; the same timer serves the wait after a close, with
 * `showsAfterClose_` telling the two apart. A second timer runs from the moment the program stops
 * being active and may end in asking for activation again.
 */
#include "ui/stage/StageWindowPresentation.h"
#include "ui/kit/WindowFront.h"

#include "ui/stage/StageWindowController.h"

#include <QGuiApplication>

#include <algorithm>

namespace ov::ui {

namespace {

bool anyInPictureInPicture(const std::vector<std::shared_ptr<StageWindowController>>& all) {
    return std::any_of(all.begin(), all.end(),
                       [](const auto& c) { return c->placement() == StagePlacement::pictureInPicture; });
}

} // namespace

StageWindowPresentation::StageWindowPresentation() {
    windows = [] { return std::vector<std::shared_ptr<StageWindowController>>{}; };
    activate = [this] {
        if (auto controller = windowInView()) {
            front(*controller);
        }
    };
    deactivate = [](QWidget& going) { passKeyboardOn(&going); };
    // A desktop that cannot be told counts as the current one, so a visit then ends at its first
    // check instead of asking again.
    isOnCurrentDesktop = [](const QWidget& window) { return StageDesktop::isOnCurrentDesktop(window).value_or(true); };
    activeHolder = [] { return StageDesktop::activeHolder(); };
    visit_.setSingleShot(true);
    QObject::connect(&visit_, &QTimer::timeout, [this] { visitStep(); });
    resignLook_.setSingleShot(true);
    resignLook_.setInterval(resignLookMilliseconds);
    QObject::connect(&resignLook_, &QTimer::timeout, [this] { takeActivationBack(); });
    if (qGuiApp != nullptr) {
        stateWatch_ = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) {
                resignedActive();
            } else {
                resignLook_.stop();
            }
        });
    }
}

// The application outlives this object and the connection names no receiver, so without this a
// later state change would call into a destroyed object.
StageWindowPresentation::~StageWindowPresentation() { QObject::disconnect(stateWatch_); }

void StageWindowPresentation::front(StageWindowController& controller) {
    // A window of the program the person works in (the settings) stays in front with the keyboard.
    if (QWidget* inUse = StageWindowController::otherWindowInUse()) {
        bringForwardBeneath(controller.window(), *inUse);
        return;
    }
    bringForward(controller.window());
}

// True while a window is small or has a full-screen change running, requested or still needed. The
// small form is tested first, so it counts even for a window that yields to a system prompt;
// otherwise a yielding window is passed over.
bool StageWindowPresentation::keepsWindowsNormal() const {
    for (const auto& controller : windows()) {
        if (controller->placement() == StagePlacement::pictureInPicture) {
            return true;
        }
        if (controller->yieldsToSystemPrompt()) {
            continue;
        }
        const auto& fs = controller->fullScreen();
        if (fs.isTransitioning || fs.isToggleRequested || fs.needsToggle(controller->isFullScreen())) {
            return true;
        }
    }
    return false;
}

void StageWindowPresentation::applyLevels() {
    for (const auto& controller : windows()) {
        if (!controller->pictureInPicture().isActive()) {
            controller->applyLevel();
        }
    }
}

// Removing the old entry first keeps each window in the list once, the latest at the end: A, B,
// then A again gives B, A.
void StageWindowPresentation::viewed(const StageWindowController& controller) {
    std::erase(viewed_, &controller);
    viewed_.push_back(&controller);
}

void StageWindowPresentation::forget(const StageWindowController& controller) {
    std::erase(viewed_, &controller);
    transitions.release(&controller);
}

// The stored pointers are only compared with the current windows, never followed, so an entry
// whose window is gone is skipped. With A, B, C viewed in that order and C no longer listed, the
// answer is B; with no match it is the first window, or null when there is none.
std::shared_ptr<StageWindowController> StageWindowPresentation::mostRecentlyViewed() const {
    const auto all = windows();
    for (auto it = viewed_.rbegin(); it != viewed_.rend(); ++it) {
        for (const auto& controller : all) {
            if (controller.get() == *it) {
                return controller;
            }
        }
    }
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<StageWindowController> StageWindowPresentation::windowInView() const {
    const auto all = windows();
    for (const auto& controller : all) {
        if (controller->window().isActiveWindow()) {
            return controller;
        }
    }
    // A window shown on this desktop before one the person hid.
    for (const bool hiddenToo : {false, true}) {
        // Qt still calls a minimised window visible, hence the separate test; the second pass
        // accepts those too.
        for (const auto& controller : all) {
            const QWidget& window = controller->window();
            if (window.isVisible() && (hiddenToo || !window.isMinimized()) && isOnCurrentDesktop(window)) {
                return controller;
            }
        }
    }
    return all.empty() ? nullptr : all.front();
}

void StageWindowPresentation::bringIntoView(const std::shared_ptr<StageWindowController>& controller) {
    const auto all = windows();
    if (!controller || std::find(all.begin(), all.end(), controller) == all.end()) {
        return;
    }
    viewed(*controller);
    if (activate) {
        activate();
    }
    // The default `activate` fronts whichever window is in view, which may be another one, so the
    // requested window is fronted after it.
    front(*controller);
    // Must come before the new visit is set up, since it stops the timer and clears `visiting_`.
    // Passing this window keeps its own wait for the view going when it is visited twice in a row.
    endVisit(controller.get());
    visiting_ = controller;
    visitChecksDone_ = 0;
    showsAfterClose_ = false;
    visit_.start(visitCheckMilliseconds);
}

void StageWindowPresentation::visitStep() {
    if (showsAfterClose_) {
        showsAfterClose_ = false;
        const auto all = windows();
        if (anyInPictureInPicture(all)) {
            return;
        }
        if (auto recent = mostRecentlyViewed(); recent && !recent->window().isMinimized()) {
            // A stage the person minimised stays down.
            const auto& tiles = recent->tiles();
            if (std::any_of(tiles.begin(), tiles.end(), [](const StageTileView* t) { return t->showsPicture; })) {
                bringIntoView(recent);
            }
        }
        return;
    }
    auto controller = visiting_.lock();
    bool checking = controller && controller->window().isVisible() && !isOnCurrentDesktop(controller->window());
    if (checking) {
        ++visitChecksDone_;
        if (visitChecksDone_ == 1) {
            // Still elsewhere after the first wait: ask once more, no more than that.
            if (activate) {
                activate();
            }
            front(*controller);
        }
        // The limit ends a visit that never arrives: were `visitChecks` 3, the first check would
        // ask again, the second only look, and the third end it.
        checking = visitChecksDone_ < visitChecks;
    }
    if (checking) {
        visit_.start(visitCheckMilliseconds);
        return;
    }
    // Reached on arrival, on giving up and when the window is hidden, so its wait always ends
    // here; the flag is cleared before `reconcile` runs.
    if (controller && controller->awaitsView()) {
        controller->setAwaitsView(false);
        controller->reconcile();
    }
}

void StageWindowPresentation::endVisit(const StageWindowController* unless) {
    visit_.stop();
    showsAfterClose_ = false;
    if (auto visiting = visiting_.lock(); visiting && visiting.get() != unless && visiting->awaitsView()) {
        visiting->setAwaitsView(false);
        visiting->reconcile();
    }
    visiting_.reset();
}

void StageWindowPresentation::showRemainingWindowAfterClose() {
    endVisit(nullptr);
    // Set after `endVisit`, which would clear it.
    showsAfterClose_ = true;
    visit_.start(showAfterCloseMilliseconds);
}

// Unlike `endVisit`, this leaves a waiting window's flag alone and does not reconcile it.
void StageWindowPresentation::stop() {
    visit_.stop();
    showsAfterClose_ = false;
    visiting_.reset();
    resignLook_.stop();
}

void StageWindowPresentation::setOptions(presentation::StagePresentationOptions options) {
    if (options != options_) {
        options_ = options;
    }
}

// Starting a running timer begins its interval anew, so the look counts from the latest loss;
// becoming active again cancels it.
void StageWindowPresentation::resignedActive() { resignLook_.start(); }

void StageWindowPresentation::takeActivationBack() {
    const auto all = windows();
    if (all.empty() || anyInPictureInPicture(all)) {
        return;
    }
    // A window the person minimised (Hide) stays down until they bring it back or a new
    // computer's picture does: the keyboard going nowhere after it is not the desktop's doing.
    const auto raised = std::find_if(all.begin(), all.end(), [&](const auto& c) {
        // A sole window qualifies on whatever desktop it is; among several, only one on the
        // current desktop does.
        return c->isRaised() && !c->window().isMinimized() && (all.size() == 1 || isOnCurrentDesktop(c->window()));
    });
    if (raised == all.end()) {
        return;
    }
    // An empty answer differs from both values below, so not knowing the holder also leaves the
    // keyboard where it is.
    const auto holder = activeHolder ? activeHolder() : std::nullopt;
    if (holder != StageDesktop::ActiveHolder::nobody && holder != StageDesktop::ActiveHolder::desktop) {
        // Another program's window, chosen by a person, or nobody can tell: it keeps the keyboard.
        return;
    }
    if (activate) {
        activate();
    }
}

} // namespace ov::ui
