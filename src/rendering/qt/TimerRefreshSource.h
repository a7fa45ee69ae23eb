#pragma once

#include "rendering/refresh/RefreshSource.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace ov::rendering {

/// The fixed grid of refreshes a timer source names, in seconds of the monotonic clock. A timer
/// armed at a fixed whole-millisecond interval drifts across the grid (16 ms against 16.67): its ticks
/// then name a refresh up to a period old, and now and then two ticks name the same one, so whatever
/// is played out at that refresh waits a whole period more. Each tick is therefore armed for just
/// after the next refresh of the grid.
struct TimerTickGrid {
    double origin = 0;
    double period = 1.0 / 60;

    /// The refresh just past at `now` (at or before it).
    double refreshAt(double now) const;
    /// Whole milliseconds (rounded up, at least 1) from `now` to the refresh after `now`.
    int millisecondsToNext(double now) const;
};

/// A refresh source at the screen mode's rate: a precise timer on the main thread whose ticks name
/// refreshes on a fixed grid of the monotonic clock (the one just past and the next), so that the
/// timeline sees a steady period even when a tick runs late. Used where the window system gives no
/// vertical-blank signal of its own.
class TimerRefreshSource final : public RefreshSource {
public:
    TimerRefreshSource(double refreshHertz, std::function<void(Refresh)> onRefresh);

    bool isPaused() const override { return !timer_.isActive(); }
    void setPaused(bool paused) override;
    void invalidate() override;

private:
    void tick();

    TimerTickGrid grid_;
    std::function<void(Refresh)> onRefresh_;
    QTimer timer_;
};

/// The monotonic clock in seconds, as refresh time stamps count it.
double monotonicSeconds();

} // namespace ov::rendering
