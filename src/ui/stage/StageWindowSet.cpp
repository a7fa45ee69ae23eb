/*
 * Keeps the stage windows in step with the view state: one window per computer in the separate
 * layout, one window with a tile per computer in the side-by-side layout. `apply` is the way in:
 * it settles the layout, matches windows and tiles to computers through a `StageWindowPlan`, then
 * sets titles and placements and shows hidden windows. A layout change that cannot happen yet is
 * tried again from `transitionsEnded`, once the shared transition queue is idle. Windows report
 * back through callbacks that hold weak references, several of them run on a later event-loop turn
 * so that they do not land in the middle of an `apply`.
 */
#include "ui/stage/StageWindowSet.h"

#include "application/stage/StageSnapshot.h"
#include "ports/system/SystemPorts.h"
#include "presentation/stage/PictureInPictureGeometry.h"
#include "presentation/stage/StageWindowPlan.h"
#include "text/StageWording.h"
#include "ui/kit/WindowFront.h"
#include "ui/stage/ShellCoordinates.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QScreen>

#include <algorithm>
#include <string>
#include <vector>

namespace ov::ui {

using namespace presentation;

namespace {

// Empty both for a window without tiles and for one whose first tile waits for a computer, so
// callers treat the two alike.
std::optional<InstallationID> firstComputer(const StageWindowController& controller) {
    const auto& tiles = controller.tiles();
    return tiles.empty() ? std::nullopt : tiles.front()->computer();
}

// Keeps the order of the state's windows. That order later sorts the tiles side by side and picks
// the computer that stays in the first window when the layout splits.
std::vector<InstallationID> identifiers(const StageViewState& state) {
    std::vector<InstallationID> ids;
    ids.reserve(state.windows.size());
    for (const auto& w : state.windows) {
        ids.push_back(w.id);
    }
    return ids;
}

} // namespace

// The callbacks are wired here and not in the constructor, because a weak reference to the set
// exists only once a `shared_ptr` owns it. `presentation` is held by reference, gets its `windows`
// and `transitions.onIdle` callbacks replaced, and must outlive the set.
std::shared_ptr<StageWindowSet> StageWindowSet::make(std::shared_ptr<StageViewModel> model, StageVideoViews& videos,
                                                     OverlayMaker makeOverlay, StageWindowPresentation& presentation) {
    std::shared_ptr<StageWindowSet> set(new StageWindowSet(std::move(model), videos, std::move(makeOverlay), presentation));
    const std::weak_ptr<StageWindowSet> weak = set;
    // After the set is gone this yields an empty list, so the shared presentation may go on
    // asking.
    presentation.windows = [weak] {
        auto self = weak.lock();
        return self ? self->controllers_ : std::vector<std::shared_ptr<StageWindowController>>{};
    };
    presentation.transitions.onIdle = [weak] {
        // Waits for the next event-loop turn, because `transitionsEnded` can apply a state and
        // hand out new turns, which should not happen inside the queue's own call.
        QTimer::singleShot(0, [weak] {
            if (auto self = weak.lock()) {
                self->transitionsEnded();
            }
        });
    };
    QObject::connect(&set->settlingWait_, &QTimer::timeout, [weak] {
        if (auto self = weak.lock()) {
            self->arrangeTiles();
        }
    });
    return set;
}

StageWindowSet::StageWindowSet(std::shared_ptr<StageViewModel> model, StageVideoViews& videos, OverlayMaker makeOverlay,
                               StageWindowPresentation& presentation)
    : presentation_(presentation), model_(std::move(model)), videos_(videos), makeOverlay_(std::move(makeOverlay)) {
    // One shot per wait: `arrangeWhenSettled` starts it, and starting it again while it runs
    // begins the delay anew.
    settlingWait_.setSingleShot(true);
    settlingWait_.setInterval(settleDelayMilliseconds);
}

StageWindowSet::~StageWindowSet() {
    // Cleared before the windows close, so that a queue falling idle during the closing no longer
    // calls into this set.
    presentation_.transitions.onIdle = nullptr;
    for (auto& controller : controllers_) {
        controller->close();
    }
}

// Makes a window and wires its callbacks, but does not add it to `controllers_`; the caller does
// that. Without a frame it takes the visible part of the primary screen, then of the first screen,
// and with no screen at all a fixed 960 by 600 rectangle.
std::shared_ptr<StageWindowController> StageWindowSet::makeController(std::optional<ShellRect> frame) {
    if (!frame) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            frame = ShellCoordinates::visibleFrame(*screen);
        } else if (!QGuiApplication::screens().isEmpty()) {
            frame = ShellCoordinates::visibleFrame(*QGuiApplication::screens().front());
        } else {
            frame = ShellRect{0, 0, 960, 600};
        }
    }
    auto controller = StageWindowController::make(*frame, presentation_);
    if (windowMade) {
        windowMade(controller->window());
    }
    // A window made late must take over the state the others already have: kiosk, sheet and,
    // below, yielding to a system prompt that is still open.
    controller->updateKiosk(kiosk, showsSheet);
    if (yieldsToSystemPrompt_ != controller->yieldsToSystemPrompt()) {
        setYield(*controller, yieldsToSystemPrompt_);
    }
    // Needs a set already owned by a `shared_ptr`, so this method cannot be used from the
    // constructor.
    const std::weak_ptr<StageWindowSet> weakSet = weak_from_this();
    const std::weak_ptr<StageWindowController> weakController = controller;
    controller->cameBehind = [weakSet](const std::vector<InstallationID>& arriving, QWidget* inUse) {
        // Told on a later turn: the view model publishes at once, and the set is amid applying
        // the state that brought the picture.
        const bool behindWindow = inUse != nullptr;
        QTimer::singleShot(0, [weakSet, arriving, behindWindow, inUse = QPointer<QWidget>(inUse)] {
            auto set = weakSet.lock();
            // A null `inUse` can mean two things by now: there was no such window, or it was
            // destroyed while the call waited. `behindWindow` keeps them apart, and in the second
            // case nothing is told.
            if (set && (!behindWindow || inUse)) {
                set->tellArrival(arriving, inUse.data());
            }
        });
    };
    auto& pip = controller->pictureInPicture();
    pip.onClick = [weakController, weakModel = std::weak_ptr<StageViewModel>(model_)] {
        auto controller = weakController.lock();
        auto model = weakModel.lock();
        if (!controller || !model || controller->tiles().empty()) {
            return;
        }
        if (const auto computer = controller->tiles().front()->computer()) {
            // Marked before the model is asked, so the controller already knows of the click if
            // the new placement reaches it within the next call.
            controller->returnsByClick();
            model->facade().returnToFullScreen(*computer);
        }
    };
    pip.startFrame = [weakSet, weakController](const ShellRect& visible, ShellSize aspect) {
        auto self = weakSet.lock();
        auto controller = weakController.lock();
        std::vector<ShellRect> others;
        std::optional<ShellRect> kept;
        if (self) {
            kept = self->keptFrame(controller.get());
            // Collects the frames of the other small windows on show, leaving out the one being
            // placed, so the start frame can be chosen with them in mind.
            for (const auto& other : self->controllers_) {
                if (other != controller && other->pictureInPicture().isActive()) {
                    others.push_back(ShellCoordinates::fromQt(QRectF(other->window().geometry())));
                }
            }
        }
        return PictureInPictureGeometry::startFrame(kept, visible, aspect, others);
    };
    pip.onPlaced = [weakSet, weakController](const ShellRect& frame) {
        if (auto self = weakSet.lock()) {
            self->keep(frame, weakController.lock().get());
        }
    };
    controller->fullScreenChanging = [weakSet] {
        if (auto self = weakSet.lock(); self && self->windowFactsChanged) {
            self->windowFactsChanged();
        }
    };
    controller->settledInFullScreen = [weakSet, weakController] {
        // The controller is locked only when the turn comes. If it has gone by then, `settled`
        // gets null, skips the report for its computers and still checks the remaining windows.
        QTimer::singleShot(0, [weakSet, weakController] {
            if (auto self = weakSet.lock()) {
                self->settled(weakController.lock());
            }
        });
    };
    return controller;
}

std::shared_ptr<StageWindowController> StageWindowSet::addController() {
    std::optional<ShellRect> frame;
    // A further window starts on the screen of the first one, so the stages stay together. The
    // first window of all leaves the choice to `makeController`.
    if (!controllers_.empty()) {
        if (const QScreen* screen = controllers_.front()->window().screen()) {
            frame = ShellCoordinates::visibleFrame(*screen);
        }
    }
    auto controller = makeController(frame);
    controllers_.push_back(controller);
    return controller;
}

// The tile comes back as a raw pointer, and the caller must put it into a window with `setTiles`.
// Without a computer it is a waiting tile.
StageTileView* StageWindowSet::makeTile(std::optional<InstallationID> computer) {
    auto* tile = new StageTileView(model_, makeOverlay_(model_));
    tile->bind(computer, videos_);
    return tile;
}

// Side by side there is one small window, hence one remembered frame for the whole stage.
// Otherwise frames are remembered per computer, so a computer finds its own place again even in
// another window; a waiting window has none.
std::optional<ShellRect> StageWindowSet::keptFrame(const StageWindowController* controller) const {
    if (layout_ == StageLayout::sideBySide) {
        return keptStageFrame_;
    }
    if (!controller) {
        return std::nullopt;
    }
    const auto computer = firstComputer(*controller);
    if (!computer) {
        return std::nullopt;
    }
    const auto found = keptFrames_.find(*computer);
    return found == keptFrames_.end() ? std::nullopt : std::optional<ShellRect>(found->second);
}

// Counterpart of `keptFrame` and bound to the same split by layout. In the separate layout the
// frame of a window without a computer is not remembered, as there is no key for it.
void StageWindowSet::keep(const ShellRect& frame, const StageWindowController* controller) {
    if (layout_ == StageLayout::sideBySide) {
        keptStageFrame_ = frame;
        return;
    }
    if (controller) {
        if (const auto computer = firstComputer(*controller)) {
            keptFrames_[*computer] = frame;
        }
    }
}

void StageWindowSet::setYield(StageWindowController& controller, bool yields) { controller.setYieldsToSystemPrompt(yields); }

void StageWindowSet::tellArrival(const std::vector<InstallationID>& arriving, QWidget* inUse) {
    if (inUse != nullptr) {
        // Behind a stage in use: that stage tells of it in its joined notice.
        for (const auto& other : controllers_) {
            if (&other->window() == inUse) {
                if (const auto shown = firstComputer(*other)) {
                    model_->arrivedBehind(*shown, windowsArePlaced());
                }
                // Ends the search once the stage in use is found, so the desktop's notification is
                // not sent on top of the notice in the stage.
                return;
            }
        }
    }
    // Beneath another program's window that keeps the keyboard, or behind a window of this program
    // that is no stage (the settings, a question), no stage is seen to tell of it: the desktop
    // does, once per computer, a later arrival of the same computer replacing what it said before.
    // Behind the program's own window the desktop's way between windows may not lead to the stage,
    // so the words name none.
    if (!tellOnDesktop) {
        return;
    }
    if (presentation_.log) {
        presentation_.log(inUse != nullptr
                              ? "a new computer's stage came behind a window of this program the person works in: the "
                                "desktop's notification tells of it"
                              : "a new computer's stage came beneath another program's window the person works in: "
                                "the desktop's notification tells of it");
    }
    const auto& windows = model_->facade().snapshot().windows;
    for (const InstallationID& computer : arriving) {
        // This runs a turn after the arrival, so the computer may have left the snapshot again;
        // the wording then gets an empty name.
        const auto window = std::find_if(windows.begin(), windows.end(),
                                         [&](const StageWindow& w) { return w.computer.installationID == computer; });
        const std::string name = window == windows.end() ? std::string() : window->computer.name;
        tellOnDesktop(UserNotification{"joined." + computer.uuidString(), StageWording::joinedElsewhereTitle(name),
                                       StageWording::joinedElsewhere(inUse == nullptr && windowsArePlaced())});
    }
}

void StageWindowSet::yieldToSystemPrompt(bool yields) {
    // Remembered for windows made while the prompt is open, which `makeController` brings into
    // line.
    yieldsToSystemPrompt_ = yields;
    // Must be worked out before the loop below, which clears the very flags it reads. It is true
    // only when yielding ends and at least one window had in fact yielded.
    const bool anyYielded = !yields && std::any_of(controllers_.begin(), controllers_.end(),
                                                   [](const auto& c) { return c->yieldsToSystemPrompt(); });
    for (auto& controller : controllers_) {
        if (controller->yieldsToSystemPrompt() != yields) {
            setYield(*controller, yields);
        }
    }
    // When the prompt is over, the window viewed last comes back into view. With a small window
    // among the stages nothing is fronted, so the person's other work is not covered.
    if (anyYielded &&
        std::none_of(controllers_.begin(), controllers_.end(),
                     [](const auto& c) { return c->placement() == StagePlacement::pictureInPicture; })) {
        if (auto recent = presentation_.mostRecentlyViewed()) {
            presentation_.bringIntoView(recent);
        }
    }
}

bool StageWindowSet::isSettledInFullScreen() const {
    // Needed because `all_of` is true for an empty list, and no windows must not count as settled.
    if (controllers_.empty()) {
        return false;
    }
    return std::all_of(controllers_.begin(), controllers_.end(), [](const auto& c) {
        // A small window is not on its way to full screen, so it does not hold up the answer for
        // the others.
        return c->placement() == StagePlacement::pictureInPicture || c->isSettledInFullScreen();
    });
}

// Reports the computers of one window as soon as it settles, but ends the lingering hold only when
// all windows have. With two windows, the first to settle reports its computers and the second
// also ends the hold.
void StageWindowSet::settled(const std::shared_ptr<StageWindowController>& controller) {
    if (controller) {
        std::vector<InstallationID> computers;
        for (const StageTileView* tile : controller->tiles()) {
            if (tile->computer()) {
                computers.push_back(*tile->computer());
            }
        }
        model_->settledInFullScreen(computers);
    }
    if (isSettledInFullScreen()) {
        model_->endLingeringHold();
    }
}

// Foretells where the picture of a computer will appear, also for a computer that has no tile yet.
std::optional<ShellRect> StageWindowSet::plannedSurface(InstallationID computer, const QScreen& screen) const {
    const ShellRect screenFrame = ShellCoordinates::frame(screen);
    // Before the first `apply` no layout has been taken up, so the one in the model's state stands
    // in.
    const StageLayout layout = layout_.value_or(model_->state().layout);
    // The geometry of a window still moving to full screen is not its final one, so until it has
    // settled the whole screen frame is used.
    const auto settledFrame = [&](const StageWindowController& c) {
        return c.isSettledInFullScreen() ? ShellCoordinates::fromQt(QRectF(c.window().geometry())) : screenFrame;
    };
    if (layout == StageLayout::sideBySide) {
        const StageWindowController* first = controllers_.empty() ? nullptr : controllers_.front().get();
        if (first) {
            for (const StageTileView* tile : first->tiles()) {
                if (tile->computer() == computer) {
                    if (auto frame = first->screenFrame(*tile, screenFrame)) {
                        return frame;
                    }
                }
            }
        }
        int shown = 0;
        if (first) {
            shown = static_cast<int>(std::count_if(first->tiles().begin(), first->tiles().end(),
                                                   [](const StageTileView* t) { return t->computer().has_value(); }));
        }
        const ShellRect area = first ? settledFrame(*first) : screenFrame;
        // A computer without a tile is expected as the last one. With two computers shown the area
        // is divided for three, and the third frame is the answer.
        const auto frames = StageWindowLayout::tiledFrames(shown + 1, area);
        if (frames.empty()) {
            return std::nullopt;
        }
        return frames.back();
    }
    const StageWindowController* found = nullptr;
    for (const auto& c : controllers_) {
        if (firstComputer(*c) == computer) {
            found = c.get();
            break;
        }
    }
    if (!found) {
        // A waiting window is the next choice, since a new computer can fill it instead of getting
        // a window of its own.
        for (const auto& c : controllers_) {
            if (!firstComputer(*c)) {
                found = c.get();
                break;
            }
        }
    }
    return found ? settledFrame(*found) : screenFrame;
}

void StageWindowSet::videoChanged(InstallationID computer) {
    for (auto& controller : controllers_) {
        for (StageTileView* tile : controller->tiles()) {
            if (tile->computer() == computer) {
                // A computer can have a video that replaced an earlier one, so the tile is bound
                // again to the same computer to pick it up.
                if (!videos_.video(computer)) {
                    tile->detachVideo();
                } else {
                    tile->bind(computer, videos_);
                }
            }
        }
    }
}

void StageWindowSet::close() {
    settlingWait_.stop();
    settling_ = {};
    // With no layout set, the next `apply` takes the state's layout directly instead of switching
    // to it.
    layout_.reset();
    returnsAfterSwitch_.reset();
    presentation_.stop();
    // The list is emptied first, so callbacks that run while the windows close find no half-closed
    // window in `controllers_`.
    auto closing = std::exchange(controllers_, {});
    for (auto& controller : closing) {
        controller->close();
    }
}

// Looks at the wanted state and at the windows themselves, because the two can differ for a while:
// a window may still be small when the state already says full screen. A pending transition
// refuses the change too.
bool StageWindowSet::mayChangeLayout(const StageViewState& state) const {
    if (state.placement == StagePlacement::pictureInPicture) {
        return false;
    }
    if (std::any_of(state.windows.begin(), state.windows.end(),
                    [](const auto& w) { return w.placement == StagePlacement::pictureInPicture; })) {
        return false;
    }
    if (presentation_.transitions.hasHolder() || presentation_.transitions.hasWaiters()) {
        return false;
    }
    return std::none_of(controllers_.begin(), controllers_.end(),
                        [](const auto& c) { return c->pictureInPicture().isActive(); });
}

void StageWindowSet::switchLayout(StageLayout target, const std::vector<InstallationID>& order) {
    // Set before windows are made or moved, since `keptFrame` and `keep` choose by it.
    layout_ = target;
    settlingWait_.stop();
    settling_ = {};
    if (target == StageLayout::sideBySide) {
        auto w = presentation_.windowInView();
        if (!w) {
            return;
        }
        // Tiles are taken out before their windows close, so that they move over with their video.
        // Those of the window in view come first for now; `applySideBySide` sorts them by the
        // state afterwards.
        std::vector<StageTileView*> tiles = w->takeTiles();
        for (auto& controller : controllers_) {
            if (controller != w) {
                auto moved = controller->takeTiles();
                tiles.insert(tiles.end(), moved.begin(), moved.end());
            }
        }
        w->setTiles(tiles);
        for (auto& controller : controllers_) {
            if (controller != w) {
                controller->close();
            }
        }
        controllers_ = {w};
        // The window counts as arranged for one tile. If three tiles were joined, the following
        // `applySideBySide` sees 1 against 3 and lets the settle delay pass before it divides the
        // area anew.
        settling_ = {1, std::nullopt};
        return;
    }
    if (controllers_.empty()) {
        return;
    }
    auto stage = controllers_.front();
    std::vector<StageTileView*> tiles = stage->takeTiles();
    const std::optional<InstallationID> first = order.empty() ? std::nullopt : std::optional<InstallationID>(order.front());
    // The first window keeps the tile of the first computer in the state. With tiles A, B, C and
    // the order B, A, C it keeps B, while A and C get new windows in that sequence. If there is no
    // match, the first tile stays.
    auto keep = std::find_if(tiles.begin(), tiles.end(), [&](const StageTileView* t) { return t->computer() == first; });
    if (keep == tiles.end() && !tiles.empty()) {
        keep = tiles.begin();
    }
    StageTileView* kept = keep == tiles.end() ? nullptr : *keep;
    stage->setTiles(kept ? std::vector<StageTileView*>{kept} : std::vector<StageTileView*>{});
    std::optional<ShellRect> frame;
    if (const QScreen* screen = stage->window().screen()) {
        frame = ShellCoordinates::visibleFrame(*screen);
    }
    for (StageTileView* tile : tiles) {
        if (tile == kept) {
            continue;
        }
        auto controller = makeController(frame);
        controller->setTiles({tile});
        controllers_.push_back(controller);
    }
    // The new windows come up after the first one, so it is noted here and brought back into view
    // by `transitionsEnded`. A single window has nothing in front of it to return from.
    returnsAfterSwitch_ = controllers_.size() >= 2 ? stage : nullptr;
}

void StageWindowSet::transitionsEnded() {
    const auto& state = model_->state();
    // Tries a layout change that `apply` had to put off. It comes first because the switch can set
    // `returnsAfterSwitch_`, which is read next.
    if ((!layout_ || *layout_ != state.layout) && mayChangeLayout(state) && needsApply) {
        needsApply();
    }
    // If some window has not settled yet, the note stays and the next idle queue tries again.
    if (auto returning = returnsAfterSwitch_.lock(); returning && isSettledInFullScreen()) {
        returnsAfterSwitch_.reset();
        presentation_.bringIntoView(returning);
    }
    for (auto& controller : controllers_) {
        controller->transitionTurnFreed();
    }
}

void StageWindowSet::apply(const StageViewState& state) {
    if (!layout_) {
        // The first layout is taken as it is. While a later change is not allowed, `layout_` keeps
        // the old value and the state is applied in the old layout.
        layout_ = state.layout;
    } else if (*layout_ != state.layout && mayChangeLayout(state)) {
        switchLayout(state.layout, identifiers(state));
    }
    if (layout_ == StageLayout::sideBySide) {
        applySideBySide(state);
    } else {
        applySeparate(state);
    }
    for (auto& controller : controllers_) {
        const StageWindowState* firstState = nullptr;
        for (StageTileView* tile : controller->tiles()) {
            const StageWindowState* ws = tile->computer() ? state.window(*tile->computer()) : nullptr;
            const bool picture = ws && ws->content.picture();
            tile->showsPicture = picture;
            // Over a picture the clicks belong to the remote computer, so the overlay lets them
            // through; without a picture the overlay takes them itself.
            tile->overlayHost().setPassesClicksThrough(picture);
            tile->overlayHost().setShowsLocalPointer(showsLocalPointer);
        }
        if (!controller->tiles().empty() && controller->tiles().front()->computer()) {
            firstState = state.window(*controller->tiles().front()->computer());
        }
        // The person's own computers come before strangers' (a first picture's way to the front).
        bool persons = false;
        for (StageTileView* tile : controller->tiles()) {
            const StageWindowState* ws = tile->computer() ? state.window(*tile->computer()) : nullptr;
            persons = persons || (ws && ws->isPersons);
        }
        controller->setShowsPersons(persons);
        if (layout_ == StageLayout::sideBySide) {
            // The title of a computer fits only while it is alone. With none, or with two or more
            // sharing the window, the general title is used.
            controller->updateTitle(state.windows.size() == 1 ? state.windows.front().title : state.waitingWindowTitle);
            controller->updatePlacement(state.placement);
        } else {
            controller->updateTitle(firstState ? firstState->title : state.waitingWindowTitle);
            // A window whose computer is not in the state, or that waits for one, is planned as
            // full screen.
            controller->updatePlacement(firstState ? firstState->placement : StagePlacement::fullScreen);
        }
    }
    // A second pass, so that all windows have their title and placement before the first of them
    // is shown.
    for (auto& controller : controllers_) {
        // A window the person closed stays away until they ask for it back, or a first picture
        // brings it.
        if (!controller->window().isVisible() && !isClosedByPerson(controller->window())) {
            // A new stage window comes beneath a window of the program the person works in,
            // another computer's stage with the keyboard too.
            if (QWidget* inUse = windowInUse()) {
                controller->showBeneath(*inUse);
            } else if (const auto other = firstComputer(*controller) ? anotherProgramsWindowInUse() : std::nullopt) {
                // A computer's window comes beneath another program's window the person works in,
                // which keeps the keyboard.
                controller->showBeneath(*other);
            } else {
                bringForward(controller->window());
            }
            controller->reconcile();
        }
    }
}

void StageWindowSet::applySeparate(const StageViewState& state) {
    std::vector<std::optional<InstallationID>> current;
    for (const auto& controller : controllers_) {
        current.push_back(firstComputer(*controller));
    }
    // The plan holds one fate for each current window, at the same index, and lists apart the
    // computers that need a new window.
    const StageWindowPlan plan(current, identifiers(state));
    bool closedVisible = false;
    std::vector<InstallationID> settledMoves;
    std::vector<std::shared_ptr<StageWindowController>> next;
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
        auto& controller = controllers_[i];
        const auto& fate = plan.fates[i];
        if (fate.kind == StageWindowPlan::Fate::Kind::close) {
            // Asked before `close`, after which the window could no longer be seen on top. One
            // such window is enough, so later ones are not examined.
            if (!closedVisible) {
                // The one the person saw: shown on top of its screen, not covered, hidden or
                // minimised, and not the small window.
                closedVisible = controller->placement() != StagePlacement::pictureInPicture &&
                                isSeenOnTop(controller->window());
            }
            controller->close();
            continue;
        }
        const auto shown = firstComputer(*controller);
        // A window already settled in full screen does not settle a second time when its computer
        // changes, so the model is told from here. Example: a settled waiting window receives
        // computer A; `shown` is empty, differs from A, and A is noted. `shown` is read before the
        // tile is bound anew.
        if (fate.computer && (controller->tiles().empty() || shown != fate.computer) && controller->isSettledInFullScreen()) {
            settledMoves.push_back(*fate.computer);
        }
        if (!controller->tiles().empty()) {
            controller->tiles().front()->bind(fate.computer, videos_);
        }
        next.push_back(controller);
    }
    for (const auto& computer : plan.created) {
        // The old list stays in place up to here, so `addController` can still take the screen
        // from its first window.
        auto controller = addController();
        controllers_.pop_back();  // added to `next` below, after the kept windows
        controller->setTiles({makeTile(computer)});
        next.push_back(controller);
    }
    controllers_ = std::move(next);
    for (auto& controller : controllers_) {
        const auto& tiles = controller->tiles();
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            tiles[i]->slot = StageTileSlot{static_cast<int>(i), static_cast<int>(tiles.size())};
        }
        controller->container().layoutTiles();
    }
    if (!settledMoves.empty()) {
        // Told on a later turn, because the model's state is being applied at this moment.
        QTimer::singleShot(0, [weakModel = std::weak_ptr<StageViewModel>(model_), settledMoves] {
            if (auto model = weakModel.lock()) {
                model->settledInFullScreen(settledMoves);
            }
        });
    }
    if (closedVisible) {
        const bool anyPicture = std::any_of(controllers_.begin(), controllers_.end(), [](const auto& c) {
            return std::any_of(c->tiles().begin(), c->tiles().end(), [](const StageTileView* t) { return t->showsPicture; });
        });
        if (anyPicture) {
            presentation_.showRemainingWindowAfterClose();
        }
    }
}

void StageWindowSet::applySideBySide(const StageViewState& state) {
    auto w = controllers_.empty() ? addController() : controllers_.front();
    std::vector<std::optional<InstallationID>> current;
    for (const StageTileView* tile : w->tiles()) {
        current.push_back(tile->computer());
    }
    const auto ids = identifiers(state);
    const StageWindowPlan plan(current, ids);
    std::vector<StageTileView*> tiles;
    // A copy, since the tiles of the window are replaced while the plan's fates are matched by
    // index.
    const auto old = w->tiles();
    for (std::size_t i = 0; i < old.size(); ++i) {
        StageTileView* tile = old[i];
        const auto& fate = plan.fates[i];
        if (fate.kind == StageWindowPlan::Fate::Kind::close) {
            // `deleteLater` leaves the tile alive until the event loop runs again, so its pointer
            // callback and its video are cut off now.
            tile->overlayHost().onPointerMoved = nullptr;
            tile->detachVideo();
            tile->setParent(nullptr);
            tile->deleteLater();
            continue;
        }
        tile->bind(fate.computer, videos_);
        tiles.push_back(tile);
    }
    for (const auto& computer : plan.created) {
        tiles.push_back(makeTile(computer));
    }
    // Sorts by the state's order; tiles of equal rank keep their present sequence.
    std::stable_sort(tiles.begin(), tiles.end(), [&](const StageTileView* a, const StageTileView* b) {
        return StageWindowLayout::order(a->computer(), ids) < StageWindowLayout::order(b->computer(), ids);
    });
    w->setTiles(tiles);
    const int n = static_cast<int>(w->tiles().size());
    // Gives a place only to tiles that have none, so the pictures already shown do not jump. When
    // a third tile joins two, it gets slot 2 of 3 while the others keep theirs of 2 until the
    // arrangement.
    const auto slotNewTiles = [&] {
        for (std::size_t i = 0; i < w->tiles().size(); ++i) {
            if (!w->tiles()[i]->slot) {
                w->tiles()[i]->slot = StageTileSlot{static_cast<int>(i), n};
            }
        }
        w->container().layoutTiles();
    };
    // Arranges at once the first time and when the count is what it was. Example with 2 arranged:
    // a third tile sets the awaited count to 3 and starts the delay; another `apply` with 3 leaves
    // the timer running; a fourth starts it anew; a return to 2 arranges at once and ends the
    // wait.
    if (settling_.arrangedCount < 1 || settling_.arrangedCount == n) {
        arrangeTiles();
    } else if (!settling_.awaitedCount || *settling_.awaitedCount != n) {
        settling_.awaitedCount = n;
        slotNewTiles();
        arrangeWhenSettled();
    } else {
        slotNewTiles();
    }
}

// Divides the window evenly by count: every tile gets a new slot, and the count becomes the
// arranged one that `applySideBySide` compares with. Stopping the timer matters when the call does
// not come from it, or a second arrangement would follow.
void StageWindowSet::arrangeTiles() {
    settlingWait_.stop();
    if (controllers_.empty()) {
        return;
    }
    auto& first = *controllers_.front();
    const int n = static_cast<int>(first.tiles().size());
    settling_ = {n, std::nullopt};
    for (std::size_t i = 0; i < first.tiles().size(); ++i) {
        first.tiles()[i]->slot = StageTileSlot{static_cast<int>(i), n};
    }
    first.container().layoutTiles();
}

void StageWindowSet::arrangeWhenSettled() { settlingWait_.start(); }

} // namespace ov::ui
