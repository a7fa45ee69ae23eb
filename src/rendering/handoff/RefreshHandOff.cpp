/*
 * Passes offered pictures to the target at once or parks a single one until the wake fires, then
 * reports those the target accepts. The same wake serves a held picture and the repeats that fill
 * empty windows, and the held picture is dealt with first. Offers, overlays and flushes begin by
 * showing a held picture, which keeps the call order on screen, while closing drops it. The plan
 * decides whether to wait and is told of each accepted picture that holds one.
 */
#include "rendering/handoff/RefreshHandOff.h"

#include "core/common/Overloaded.h"

#include <variant>

namespace ov::rendering {

// Fills depend on holding: with holdsForRefresh false, fillsEmptyWindows has no effect. With an
// empty maker there is no wake, so a held picture stays until the next offer, overlay or flush.
RefreshHandOff::RefreshHandOff(std::weak_ptr<HandOffTarget> target, RefreshTimeline& timeline,
                               LatchEdge latch, ClockService& clock, bool holdsForRefresh, bool fillsEmptyWindows,
                               const WakeMaker& makeWake)
    : target_(std::move(target)), timeline_(timeline), latch_(latch), clock_(clock),
      holdsForRefresh_(holdsForRefresh), fillsEmptyWindows_(fillsEmptyWindows && holdsForRefresh) {
    // The wake is owned here and cancelled when destroyed, so its closure never outlives the hand-off.
    if (makeWake) {
        wake_ = makeWake([this] { fired(); });
    }
}

RefreshHandOff::~RefreshHandOff() {
    if (wake_) {
        wake_->cancel();
    }
}

void RefreshHandOff::showWaitingNow() {
    if (waiting_) {
        // Moved out and cleared before show runs, because show calls the target, which may call
        // back into this object and must not find the same picture still waiting.
        OfferedFrame frame = std::move(*waiting_);
        waiting_.reset();
        show(std::move(frame), true);
    }
}

void RefreshHandOff::offer(DisplaySample sample, std::optional<OverlayPicture> overlay) {
    showWaitingNow();
    if (holdsForRefresh_ && sample.holdsPicture()) {
        const MonotonicInstant now = clock_.now();
        const auto grid = timeline_.grid(now, gridMaximumAge);
        const auto step = plan_.step(now, grid, latch_);
        if (const auto* wait = std::get_if<RefreshHandOffPlan::Wait>(&step)) {
            // The overlay waits together with its picture, so it doesn't appear over the earlier
            // one.
            waiting_ = OfferedFrame{std::move(sample), std::move(overlay)};
            if (wake_) {
                wake_->arm(wait->until - now);
            }
            return;
        }
    }
    show(OfferedFrame{std::move(sample), std::move(overlay)}, false);
}

void RefreshHandOff::show(OfferedFrame frame, bool waited) {
    const auto target = target_.lock();
    if (!target) {
        return;
    }
    // A new picture ends the repeats of the last one, even when the target goes on to refuse it.
    fill_.reset();
    // A missing overlay here leaves the current one in place; it is applyOverlay that passes a
    // missing one on, which removes it.
    if (frame.overlay) {
        target->showOverlay(frame.overlay);
    }
    const auto shownAt = target->showPicture(frame.sample);
    // After a refusal the plan, the last sequence and the report are left untouched, as nothing
    // reached the layer.
    if (!shownAt) {
        return;
    }
    target->pictureDidArrive();
    const auto grid = timeline_.grid(*shownAt, gridMaximumAge);
    const bool holdsPicture = frame.sample.holdsPicture();
    std::int64_t unshown = holdsPicture ? plan_.handedOff(*shownAt, grid, latch_) : 0;
    // Showing the same sequence number again hides no earlier picture, so the count is zeroed. The
    // plan has still recorded the hand-off by then.
    if (lastSequence_ && *lastSequence_ == frame.sample.sequence) {
        unshown = 0;
    }
    lastSequence_ = frame.sample.sequence;

    std::optional<MonotonicInstant> estimate;
    // A grid whose reference refresh lies further than the freshness limit from the showing gives
    // no estimate. Otherwise it is the refresh after the upper window: for window 41, the instant
    // of refresh 42.
    if (grid && (grid->refresh() - *shownAt).magnitude() <= RefreshSample::freshness) {
        const std::int64_t w = grid->windows(*shownAt, latch_).upper;
        estimate = grid->refreshInstant(w + 1);
    }
    PresentedFrame report;
    report.sequence = frame.sample.sequence;
    report.stamps = frame.sample.stamps;
    report.stamps.enqueued = *shownAt;
    report.stamps.estimatedRefresh = estimate;
    report.unshownBefore = unshown;
    report.waitedForRefresh = waited;
    target->reportShown(report);

    if (fillsEmptyWindows_ && holdsPicture && grid) {
        DisplaySample repeat = std::move(frame.sample);
        repeat.beginsNewFormat = false;
        fill_ = Fill{std::move(repeat), fillWindows};
        armFill(*shownAt, *grid);
    }
}

void RefreshHandOff::armFill(MonotonicInstant after, const RefreshGrid& grid) {
    // Aims at the window after the one that took the last showing: for window 7 the wake is due 1
    // ms before window 8 closes, which leaves a new picture almost the whole window to arrive
    // first.
    const std::int64_t w = grid.windows(after, latch_).lower;
    if (!wake_) {
        return;
    }
    const MonotonicInstant deadline = grid.closing(w + 1, latch_) - fillLead;
    wake_->arm(deadline - clock_.now());
}

void RefreshHandOff::fired() {
    const MonotonicInstant now = clock_.now();
    if (waiting_) {
        const auto grid = timeline_.grid(now, gridMaximumAge);
        // The plan is asked again with the present time and grid, so a wake that comes too early
        // arms itself for the remaining time.
        const auto step = plan_.step(now, grid, latch_);
        std::visit(Overloaded{[&](const RefreshHandOffPlan::HandOff&) { showWaitingNow(); },
                              [&](const RefreshHandOffPlan::Wait& wait) {
                                  if (wake_) {
                                      wake_->arm(wait.until - now);
                                  }
                              }},
                   step);
        return;
    }
    const auto target = target_.lock();
    if (!fill_ || !target) {
        return;
    }
    const auto grid = timeline_.grid(now, gridMaximumAge);
    // Without a grid there is no window to aim at, so the repeats end here.
    if (!grid) {
        fill_.reset();
        return;
    }
    if (target->showPicture(fill_->sample)) {
        target->pictureDidArrive();
    }
    if (!fill_) {
        return;  // the target closed the hand-off while showing
    }
    // Starting from 2, the first firing shows the repeat, leaves 1 and arms again; the second
    // shows it and ends the fill. A refused repeat counts as well.
    if (fill_->windowsLeft <= 1) {
        fill_.reset();
        return;
    }
    fill_->windowsLeft -= 1;
    armFill(now, *grid);
}

void RefreshHandOff::applyOverlay(const std::optional<OverlayPicture>& overlay) {
    showWaitingNow();
    if (const auto target = target_.lock()) {
        target->showOverlay(overlay);
    }
}

void RefreshHandOff::flush(bool removingPicture) {
    // Runs before the plan is reset, since showing the held picture records a hand-off in that
    // plan.
    showWaitingNow();
    fill_.reset();
    if (const auto target = target_.lock()) {
        target->flushPicture(removingPicture);
    }
    plan_.reset();
}

void RefreshHandOff::close() {
    if (wake_) {
        wake_->cancel();
    }
    waiting_.reset();
    fill_.reset();
}

} // namespace ov::rendering
