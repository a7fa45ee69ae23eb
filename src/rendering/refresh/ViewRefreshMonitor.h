#pragma once

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "rendering/refresh/RefreshLinkLiveness.h"
#include "rendering/refresh/RefreshMonitor.h"
#include "rendering/refresh/RefreshSource.h"
#include "rendering/refresh/RefreshTimeline.h"

#include <memory>
#include <optional>
#include <string>

namespace ov::rendering {

/// The refresh monitor over the refresh source the surface's view offers. It makes the source on
/// the first picture or cursor demand, pauses it after an idle second, resumes it on the next
/// picture, and makes it again when it has gone silent, with a patience that doubles up to a
/// minute (never while the panel sleeps or the window is hidden). Main thread only.
class ViewRefreshMonitor final : public RefreshMonitor {
public:
    /// What the monitor reads of its view; each may answer for a view that is gone.
    struct ViewAccess {
        RefreshSourceMaker makeSource;
        /// The identity of the screen the view's window is on; none without one.
        std::function<std::optional<std::string>()> screenID;
        /// The view's window is fully hidden (minimised or covered).
        std::function<bool()> isWindowHidden;
    };

    /// `timeline` is the owner's and outlives the monitor.
    ViewRefreshMonitor(ViewAccess view, RefreshTimeline& timeline, ClockService& clock, LogSink& log,
                       std::function<void(const RefreshObservation&)> observer = {});
    ~ViewRefreshMonitor() override;

    LatchEdge latchEdge() const override { return LatchEdge::viewLink; }
    void frameDidArrive() override;
    bool setCursorDemand(bool demand) override;
    void screenMayHaveChanged() override;
    void stop() override;

    void windowVisibilityMayHaveChanged();
    void panelDidSleep() { isPanelAsleep_ = true; }
    void panelDidWake();

    /// One refresh of the source (public for the source's callback and for tests).
    void refreshDidOccur(const RefreshSource::Refresh& refresh);

    bool hasLink() const noexcept { return link_ != nullptr; }
    const RefreshLinkLiveness& liveness() const noexcept { return liveness_; }

private:
    bool makeLink(MonotonicInstant at);
    bool runLink(MonotonicInstant at);

    ViewAccess view_;
    RefreshTimeline& timeline_;
    ClockService& clock_;
    LogSink& log_;
    std::function<void(const RefreshObservation&)> observer_;
    std::unique_ptr<RefreshSource> link_;
    RefreshLinkLiveness liveness_;
    std::optional<MonotonicInstant> lastFrame_;
    bool cursorDemand_ = false;
    bool isPanelAsleep_ = false;
    bool isWindowHidden_ = false;
    std::optional<std::optional<std::string>> displayID_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace ov::rendering
