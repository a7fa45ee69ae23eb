/*
 * Joins the view, layers, refresh monitor and hand-off of one surface and keeps account of what
 * reached the screen. Pictures enter through forwardPicture(), pass to the hand-off and come back
 * through the target methods; their reports leave at once or wait for the paint that drew them.
 * Changes around the view lead to a delayed panel read, repeated until things have settled, whose
 * result is published when it differs. make() is the way to build one, since the wiring needs a
 * shared pointer to the object, and close() ends everything for good.
 */
#include "rendering/surface/VideoSurfaceController.h"

#include "core/time/Saturating.h"
#include "rendering/panel/PanelFactsCalculator.h"

#include <algorithm>
#include <utility>

namespace ov::rendering {

// Built in two steps because finishConstruction() calls weak_from_this() and shared_from_this().
// Inside the constructor no shared pointer owns the object yet: the first would give an empty
// pointer and the second would throw.
std::shared_ptr<VideoSurfaceController> VideoSurfaceController::make(
    const SurfaceServices& services, std::shared_ptr<CursorMotionInbox> cursorInbox,
    const PresentationOptions& presentation, std::function<std::optional<VideoSurfacePlan>()> plan) {
    std::shared_ptr<VideoSurfaceController> controller(
        new VideoSurfaceController(services, std::move(cursorInbox), presentation, std::move(plan)));
    controller->finishConstruction();
    return controller;
}

VideoSurfaceController::VideoSurfaceController(const SurfaceServices& services,
                                               std::shared_ptr<CursorMotionInbox> cursorInbox,
                                               const PresentationOptions& presentation,
                                               std::function<std::optional<VideoSurfacePlan>()> plan)
    : clock_(services.clock), log_(services.log), main_(services.main), presentation_(presentation),
      plan_(std::move(plan)), cursorInbox_(std::move(cursorInbox)),
      panels_(PanelBroadcast::withLatest(std::nullopt, StreamBuffering::bufferingNewest(1))),
      layers_(std::make_unique<SurfaceLayers>()), services_(services),
      panelLines_(services.panelLines ? services.panelLines : std::make_shared<PanelLineLog>(services.log)) {}

VideoSurfaceController::~VideoSurfaceController() {
    close();
    // Members are destroyed in reverse order, so the view goes before the cursor and picture parts
    // that use the layers; a late change notice must not reach it.
    layers_->changed = nullptr;
}

// The order follows the needs: the view is made from the layers, the monitor from the view, and
// the hand-off from the monitor's latch edge. Most callbacks capture a weak pointer, since a
// strong one stored in a part this object owns would keep it alive for ever.
void VideoSurfaceController::finishConstruction() {
    std::weak_ptr<VideoSurfaceController> weak = weak_from_this();
    picture_ = std::make_unique<PictureLayerDriver>(layers_->picture, clock_, log_, main_);
    cursor_ = std::make_unique<CursorLayerController>(
        layers_->cursor, [this] { layers_->markChanged(); }, log_, clock_, main_, services_.pointer);
    view_ = services_.makeView(*layers_);
    blockSurface_ = view_->blockTileSurface();
    view_->pictureDidPaint = [weak](std::uint64_t revision) {
        if (const auto self = weak.lock()) {
            self->pictureDidPaint(revision);
        }
    };
    layers_->changed = [this] {
        if (view_) {
            view_->layersChanged();
        }
    };
    overlay_ = std::make_unique<OverlayLayerController>(*layers_);
    // The monitor's accessors use this plain pointer; the monitor is declared after the view and
    // therefore destroyed before it.
    VideoSurfaceView* view = view_.get();
    refreshMonitor_ = std::make_unique<ViewRefreshMonitor>(
        ViewRefreshMonitor::ViewAccess{view->refreshSourceMaker(), [view] { return view->screenID(); },
                                       [view] { return view->isWindowHidden(); }},
        timeline_, clock_, log_, presentation_.refreshObserver);
    refreshMonitor_->windowVisibilityMayHaveChanged();
    refreshMonitor_->refreshHandler = [weak](const RefreshTick& tick) {
        if (const auto self = weak.lock()) {
            self->cursorTick(tick);
        }
    };
    view_->environmentDidChange = [weak] {
        if (const auto self = weak.lock()) {
            self->environmentDidChange();
        }
    };
    view_->fullScreenTransitionDidChange = [weak](bool started) {
        if (const auto self = weak.lock()) {
            const MonotonicInstant now = self->clock_.now();
            // The reading is told of the transition before environmentDidChange() asks it when to
            // read, so the answer takes the transition into account.
            started ? self->reading_.transitionStarted(now) : self->reading_.transitionEnded(now);
            self->environmentDidChange();
        }
    };
    view_->pictureRectDidChange = [weak](std::optional<ViewRect> rect) {
        if (const auto self = weak.lock()) {
            self->cursor_->setPictureRect(rect);
            self->overlay_->layout(self->view_->bounds(), rect);
        }
    };
    cursor_->warp = [this, view](NormalizedPoint point) {
        // A point the view cannot place on the screen moves nothing, and associate is called only
        // after a warp.
        if (const auto global = view->globalPoint(point); global && services_.pointer.warp) {
            services_.pointer.warp(*global);
            if (services_.pointer.associate) {
                services_.pointer.associate(true);
            }
        }
    };
    cursor_->locate = [view](NormalizedPoint point) { return view->globalPoint(point); };
    picture_->pictureSizeDidChange = [view](PixelSize size) { view->setPictureSize(size); };
    picture_->recoveryHandler = [weak](PresenterRecovery recovery) {
        if (const auto self = weak.lock(); self && self->recoveryHandler) {
            self->recoveryHandler(recovery);
        }
    };
    MainScheduler& main = main_;
    handOff_ = std::make_unique<RefreshHandOff>(
        std::weak_ptr<HandOffTarget>(std::static_pointer_cast<HandOffTarget>(shared_from_this())), timeline_,
        refreshMonitor_->latchEdge(), clock_, presentation_.holdsForRefresh,
        presentation_.holdsForRefresh && presentation_.fillsEmptyWindows,
        [&main](std::function<void()> fired) { return main.makeWake(std::move(fired)); });
    // Comes last, when the callbacks are in place, so whatever this first layout reports has a
    // receiver.
    view_->layoutLayers();
}

void VideoSurfaceController::panelSleepChanged(bool asleep) {
    // close() has stopped the monitor, and a later wake must not reach it.
    if (isClosed_) {
        return;
    }
    if (asleep) {
        refreshMonitor_->panelDidSleep();
    } else {
        refreshMonitor_->panelDidWake();
    }
}

void VideoSurfaceController::cursorTick(const RefreshTick& tick) {
    if (isClosed_) {
        return;
    }
    const CursorMotionFrame frame = cursorInbox_->frame(tick);
    cursor_->place(frame.presence);
    // The resting place is drawn first and only then is the demand for ticks dropped, so the
    // cursor does not stop one step short.
    if (frame.isAtRest) {
        refreshMonitor_->setCursorDemand(false);
    }
}

void VideoSurfaceController::showOverlay(const std::optional<OverlayPicture>& overlay) {
    if (!isClosed_) {
        overlay_->apply(overlay);
    }
}

std::optional<MonotonicInstant> VideoSurfaceController::showPicture(const DisplaySample& sample) {
    if (isClosed_) {
        return std::nullopt;
    }
    return picture_->show(sample);
}

void VideoSurfaceController::pictureDidArrive() { refreshMonitor_->frameDidArrive(); }

// Decides whether a picture is reported now or after its paint, and settles the count of those
// that were never drawn.
void VideoSurfaceController::reportShown(const PresentedFrame& frame) {
    PresentedFrame report = frame;
    if (awaitingPaint_) {
        // Replaced before a paint drew it: the new picture's report counts it (and what it hid).
        // The hand-off's own count for the new picture names at most its predecessor, which is
        // this very picture, so it is counted once.
        const PresentedFrame& replaced = awaitingPaint_->frame;
        // If picture 7 waits with unshownBefore 2 and picture 8 comes with 0 or 1, the result is 2
        // + 1 = 3 either way. The same sequence reported again replaces its waiting entry without
        // being counted as lost.
        if (replaced.sequence != report.sequence) {
            report.unshownBefore =
                addingSaturating(replaced.unshownBefore, std::max(report.unshownBefore, std::int64_t{1}));
        }
        awaitingPaint_.reset();
    }
    // exchange() empties the carried count as it is added, so pictures dropped by a flush enter
    // one report only.
    report.unshownBefore = addingSaturating(report.unshownBefore, std::exchange(unshownCarried_, 0));
    if (view_ && view_->reportsPaints()) {
        // Relies on the picture already being in its layer, so that the revision read here is the
        // one that contains it.
        awaitingPaint_ = AwaitingPaint{report, layers_->picture.pictureRevision()};
        return;
    }
    deliverShown(report);
}

void VideoSurfaceController::pictureDidPaint(std::uint64_t revision) {
    // A paint of an older revision did not draw the waiting picture. When revision 12 is awaited,
    // a paint of 11 is ignored, while 12 or 13 releases the report.
    if (isClosed_ || !awaitingPaint_ || revision < awaitingPaint_->revision) {
        return;
    }
    const PresentedFrame frame = awaitingPaint_->frame;
    // Copied and cleared before the handler runs, so a call back into this surface cannot deliver
    // the same picture twice.
    awaitingPaint_.reset();
    deliverShown(frame);
}

void VideoSurfaceController::deliverShown(const PresentedFrame& frame) {
    if (frameShownHandler) {
        frameShownHandler(frame);
    }
}

void VideoSurfaceController::flushPicture(bool removingPicture) {
    if (removingPicture && awaitingPaint_) {
        // The picture goes before any paint drew it.
        unshownCarried_ = addingSaturating(
            unshownCarried_, addingSaturating(awaitingPaint_->frame.unshownBefore, std::int64_t{1}));
        awaitingPaint_.reset();
    }
    picture_->flush(removingPicture);
}

void VideoSurfaceController::forwardOverlay(const std::optional<OverlayPicture>& overlay) {
    if (!isClosed_ && handOff_) {
        handOff_->applyOverlay(overlay);
    }
}

void VideoSurfaceController::forwardPicture(DisplaySample sample, OverlayPicture overlay) {
    if (!isClosed_ && handOff_) {
        handOff_->offer(std::move(sample), std::move(overlay));
    }
}

void VideoSurfaceController::environmentDidChange() {
    // The monitor hears of a possible screen change at once, while the panel read below waits for
    // things to settle.
    refreshMonitor_->screenMayHaveChanged();
    const MonotonicInstant now = clock_.now();
    const bool hasFacts = panels_.latest().value_or(std::nullopt).has_value();
    if (const auto at = reading_.changed(now, view_->inLiveResize(), hasFacts)) {
        scheduleRead(*at);
    }
}

// Posted reads are not cancelled; the newest token wins. If read 4 is waiting when read 5 is
// scheduled, pendingRead_ becomes 5 and read 4 returns without effect when it fires.
void VideoSurfaceController::scheduleRead(MonotonicInstant at) {
    const std::uint64_t token = ++readCount_;
    pendingRead_ = token;
    std::weak_ptr<VideoSurfaceController> weak = weak_from_this();
    main_.postAfter(at - clock_.now(), [weak, token] {
        const auto self = weak.lock();
        // During a live resize pendingRead_ stays set, so currentPanel() goes on answering with
        // the last published panel until a later change schedules another read.
        if (!self || self->pendingRead_ != token || self->isClosed_ || self->view_->inLiveResize()) {
            return;
        }
        const bool hasFacts = self->panels_.latest().value_or(std::nullopt).has_value();
        // Changes may have moved the settling time since this was posted; the read is then put off
        // under a new token.
        if (const auto later = self->reading_.postponement(self->clock_.now(), hasFacts)) {
            self->scheduleRead(*later);
            return;
        }
        self->pendingRead_.reset();
        self->readPanel();
    });
}

// Compares with the last line only: A, A, B writes two lines, but A, B, A writes three.
void PanelLineLog::say(std::string line) {
    if (line == last_) {
        return;
    }
    log_.info(LogCategory::rendering, line);
    last_ = std::move(line);
}

std::string panelLogLine(const DisplayPanel& panel) {
    std::string line = "Panel " + panel.nativePixelSize.description();
    // The strip is named only when it is at least one pixel high.
    if (panel.notchPixelHeight >= 1) {
        line += " below a " + std::to_string(panel.notchPixelHeight) + " px strip";
    }
    line += ", desktop " + panel.desktopSize.description() + ", surface " + panel.surfacePixelSize.description() +
            " as " + panel.surfaceSize.description() + ", " + panel.scale.description() + ", " + modeDescription(panel) +
            ", " + panel.refreshRate.description();
    if (panel.physicalSize) {
        line += ", " + panel.physicalSize->description();
    }
    return line;
}

// Having no window, no plan callback or no plan yields nullopt, which is published like any other
// result, so listeners learn that the picture left the screen.
std::optional<DisplayPanel> VideoSurfaceController::readPanel() {
    if (isClosed_) {
        return std::nullopt;
    }
    std::optional<DisplayPanel> panel;
    if (view_->hasWindow()) {
        if (const auto plan = plan_ ? plan_() : std::nullopt) {
            panel = PanelFactsCalculator::panel(plan->screen, plan->frame);
        }
    }
    // Two filters apply: an unchanged panel is not published, and a changed one whose line another
    // surface has just written is published without a new line.
    if (panels_.publishIfChanged(panel)) {
        panelLines_->say(panel ? panelLogLine(*panel) : std::string("The picture of this Computer is on no usable screen"));
    }
    return panel;
}

void VideoSurfaceController::echoPointer(const std::optional<PointerEcho>& echo) {
    cursor_->echoPointer(echo);
    if (echo) {
        view_->setPointerIfOver(true);
    }
}

void VideoSurfaceController::applyCursor(const CursorState& state, bool hidesPointer) {
    cursor_->apply(state);
    // Hiding follows the new state, since applying the state afterwards could bring the pointer
    // back.
    if (hidesPointer && !cursor_->isClosed()) {
        cursor_->hideForReset();
    }
}

// May be called more than once, and the destructor calls it too; only the first call acts.
void VideoSurfaceController::close() {
    if (isClosed_) {
        return;
    }
    // Set before the parts are shut down, so calls they make back into this surface return early.
    isClosed_ = true;
    // A picture still waiting for its paint is dropped without a report, as the handlers that
    // would receive it are cleared next.
    awaitingPaint_.reset();
    recoveryHandler = nullptr;
    frameShownHandler = nullptr;
    // The source of pictures is closed first, then the view's notices and the refresh ticks stop,
    // and only then are the layers they drive closed.
    if (handOff_) {
        handOff_->close();
    }
    if (view_) {
        view_->stopObserving();
    }
    if (refreshMonitor_) {
        refreshMonitor_->stop();
    }
    picture_->close();
    overlay_->close();
    cursor_->close();
    // Listeners get "no panel" as the last value before their streams end; after finish() it would
    // come too late.
    panels_.publishIfChanged(std::nullopt);
    panels_.finish();
}

} // namespace ov::rendering
