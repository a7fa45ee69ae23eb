#include "rendering/qt/TimerRefreshSource.h"

#include <cmath>
#include <ctime>

namespace ov::rendering {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TimerRefreshSource::TimerRefreshSource(double refreshHertz, std::function<void(Refresh)> onRefresh)
    : period_(1.0 / (refreshHertz >= 1 && refreshHertz <= 1000 ? refreshHertz : 60.0)), origin_(monotonicSeconds()),
      onRefresh_(std::move(onRefresh)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(std::max(1, static_cast<int>(std::floor(period_ * 1000))));
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
}

void TimerRefreshSource::setPaused(bool paused) {
    if (paused) {
        timer_.stop();
    } else if (onRefresh_ && !timer_.isActive()) {
        timer_.start();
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
    const double k = std::floor((now - origin_) / period_);
    const double refresh = origin_ + k * period_;
    // The callback may pause or invalidate this source.
    auto callback = onRefresh_;
    callback(Refresh{refresh, refresh + period_});
}

} // namespace ov::rendering
