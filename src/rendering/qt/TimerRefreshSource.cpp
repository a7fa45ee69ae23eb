/*
 * Produces refresh ticks from a single-shot timer that arms itself again at each tick. A tick
 * snaps the clock back to the grid and hands out that refresh and the next. Once `invalidate` has
 * cleared the callback, the source cannot be resumed.
 */
#include "rendering/qt/TimerRefreshSource.h"

#include <cmath>
#include <ctime>

namespace ov::rendering {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// With origin 10 s and a period of 16 ms, 10.050 s is 3.125 periods in, which gives 10.048 s.
double TimerTickGrid::refreshAt(double now) const { return origin + std::floor((now - origin) / period) * period; }

int TimerTickGrid::millisecondsToNext(double now) const {
    double next = refreshAt(now) + period;
    // Rounding may leave the refresh just past at or after `now`.
    while (next <= now) {
        next += period;
    }
    // Rounded up, because a timer firing before the refresh would name the previous one again:
    // 13.2 ms becomes 14.
    return std::max(1, static_cast<int>(std::ceil((next - now) * 1000)));
}

// A rate outside 1 to 1000 Hz, or NaN, falls back to 60 Hz.
TimerRefreshSource::TimerRefreshSource(double refreshHertz, std::function<void(Refresh)> onRefresh)
    : grid_{monotonicSeconds(), 1.0 / (refreshHertz >= 1 && refreshHertz <= 1000 ? refreshHertz : 60.0)},
      onRefresh_(std::move(onRefresh)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(grid_.millisecondsToNext(monotonicSeconds()));
}

void TimerRefreshSource::setPaused(bool paused) {
    if (paused) {
        timer_.stop();
    } else if (onRefresh_ && !timer_.isActive()) {
        // Resuming keeps the old origin, so refreshes stay in phase across a pause.
        timer_.start(grid_.millisecondsToNext(monotonicSeconds()));
    }
}

void TimerRefreshSource::invalidate() {
    timer_.stop();
    onRefresh_ = nullptr;
}

void TimerRefreshSource::tick() {
    if (!onRefresh_) {
        return;
    }
    const double now = monotonicSeconds();
    const double refresh = grid_.refreshAt(now);
    // Armed before the callback, which may pause or invalidate this source.
    timer_.start(grid_.millisecondsToNext(now));
    // A copy is called, since `invalidate` from within the callback would otherwise destroy the
    // function while it runs.
    auto callback = onRefresh_;
    callback(Refresh{refresh, refresh + grid_.period});
}

} // namespace ov::rendering
