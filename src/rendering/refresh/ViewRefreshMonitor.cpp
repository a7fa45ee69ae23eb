/*
 * Keeps a refresh source running while pictures arrive or the cursor wants ticks, and feeds the
 * timeline from it. A new frame or a cursor demand leads to `runLink`, which makes, resumes or
 * remakes the link as needed. Refreshes come back through `refreshDidOccur`, which records them,
 * tells the observer and the handler, and pauses the link once neither need remains.
 */
#include "rendering/refresh/ViewRefreshMonitor.h"

#include <fmt/format.h>

namespace ov::rendering {

namespace {

// Pictures arriving no further apart than this keep the link from being paused between them.
constexpr TimeSpan idleAfter = TimeSpan::seconds(std::int64_t{1});

} // namespace

ViewRefreshMonitor::ViewRefreshMonitor(ViewAccess view, RefreshTimeline& timeline, ClockService& clock,
                                       LogSink& log, std::function<void(const RefreshObservation&)> observer)
    : view_(std::move(view)), timeline_(timeline), clock_(clock), log_(log), observer_(std::move(observer)) {}

// The flag falls before the link is invalidated, so a callback that still comes does not touch the
// monitor.
ViewRefreshMonitor::~ViewRefreshMonitor() {
    *alive_ = false;
    if (link_) {
        link_->invalidate();
    }
}

bool ViewRefreshMonitor::makeLink(MonotonicInstant at) {
    // The old link ends before a new one is made, so two never feed the timeline together. If none
    // can be made, the next `runLink` tries again.
    if (link_) {
        link_->invalidate();
        link_.reset();
    }
    if (!view_.makeSource) {
        return false;
    }
    // The callback holds the flag weakly, so it can tell that the monitor is gone without keeping
    // anything alive.
    std::weak_ptr<bool> alive = alive_;
    link_ = view_.makeSource([this, alive](RefreshSource::Refresh refresh) {
        if (const auto living = alive.lock(); living && *living) {
            refreshDidOccur(refresh);
        }
    });
    if (!link_) {
        return false;
    }
    liveness_.linkDidStart(at);
    return true;
}

// Answers whether there is a link, not whether it ticks.
bool ViewRefreshMonitor::runLink(MonotonicInstant at) {
    if (!link_) {
        return makeLink(at);
    }
    if (link_->isPaused()) {
        link_->setPaused(false);
        liveness_.linkDidResume(at);
        return true;
    }
    // Silence is expected in these states. Returning before `claimRemake`, which changes state,
    // keeps patience from growing meanwhile.
    if (isPanelAsleep_ || isWindowHidden_) {
        return true;
    }
    const auto remake = liveness_.claimRemake(at);
    if (!remake) {
        return true;
    }
    if (remake->warning) {
        std::string text = fmt::format("The display link gave no refresh for {:.1f} s: made again", remake->silence.seconds());
        if (*remake->warning == RefreshLinkRemake::Warning::reachedLongestPatience) {
            text += ", then every minute without a word until it gives one";
        }
        log_.warning(LogCategory::rendering, std::move(text));
    }
    return makeLink(at);
}

void ViewRefreshMonitor::frameDidArrive() {
    const MonotonicInstant now = clock_.now();
    lastFrame_ = now;
    runLink(now);
}

bool ViewRefreshMonitor::setCursorDemand(bool demand) {
    cursorDemand_ = demand;
    if (!demand) {
        return true;
    }
    const MonotonicInstant now = clock_.now();
    if (!runLink(now)) {
        return false;
    }
    // A link made by this very call has not ticked yet, so in a visible window the answer is then
    // false. A hidden window answers true without ticks.
    return isWindowHidden_ || liveness_.isTicking(now);
}

void ViewRefreshMonitor::screenMayHaveChanged() {
    windowVisibilityMayHaveChanged();
    std::optional<std::string> id = view_.screenID ? view_.screenID() : std::nullopt;
    // An unset id counts as a change too and empties the timeline.
    if (!displayID_ || *displayID_ != id) {
        displayID_ = std::move(id);
        timeline_.forget();
    }
}

// Stopping is not final: the next frame or true demand finds no link and makes one.
void ViewRefreshMonitor::stop() {
    if (link_) {
        link_->invalidate();
        link_.reset();
    }
    cursorDemand_ = false;
    timeline_.forget();
}

void ViewRefreshMonitor::windowVisibilityMayHaveChanged() {
    const bool hidden = view_.isWindowHidden ? view_.isWindowHidden() : false;
    // Only the change from hidden to shown restarts the count; otherwise the hidden time would
    // pass for silence and the link would be remade at once.
    if (isWindowHidden_ && !hidden) {
        liveness_.suspensionDidEnd(clock_.now());
    }
    isWindowHidden_ = hidden;
}

void ViewRefreshMonitor::panelDidWake() {
    const MonotonicInstant now = clock_.now();
    isPanelAsleep_ = false;
    liveness_.suspensionDidEnd(now);
    // Goes straight to `makeLink`, without waiting for patience to run out. A paused link that has
    // ticked before is left for `runLink` to resume.
    if (link_ && liveness_.needsRemakeAtWake(link_->isPaused(), now) && !isWindowHidden_) {
        log_.info(LogCategory::rendering, "The panel woke: the display link made again");
        makeLink(now);
    }
}

void ViewRefreshMonitor::refreshDidOccur(const RefreshSource::Refresh& refresh) {
    // Stamps of 10.000 and 10.016 s give a period of 16 ms. If the target is not later than the
    // stamp, both conversions yield none, so nothing is recorded and no tick is counted.
    const double period = refresh.targetTimestamp - refresh.timestamp;
    const auto target = RefreshSample::fromMediaTime(refresh.targetTimestamp, period);
    if (target) {
        timeline_.record(*target);
    }
    const auto current = RefreshSample::fromMediaTime(refresh.timestamp, period);
    const MonotonicInstant now = clock_.now();
    if (current) {
        liveness_.tickDidArrive(now);
        if (observer_ && target) {
            observer_(RefreshObservation{current->refresh, target->refresh, now});
        }
        if (cursorDemand_ && refreshHandler) {
            refreshHandler(RefreshTick{current->refresh, current->period});
        }
    }
    // A frame stamped later than `now` counts as recent.
    const bool recentFrame = lastFrame_ && (now < *lastFrame_ || now - *lastFrame_ <= idleAfter);
    // Both members are read after the handler has run, since it may have withdrawn the demand or
    // stopped the monitor.
    if (link_ && !cursorDemand_ && !recentFrame) {
        link_->setPaused(true);
    }
}

} // namespace ov::rendering
