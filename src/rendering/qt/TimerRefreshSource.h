#pragma once

#include "rendering/refresh/RefreshSource.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace ov::rendering {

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

    double period_;
    double origin_;
    std::function<void(Refresh)> onRefresh_;
    QTimer timer_;
};

/// The monotonic clock in seconds, as refresh time stamps count it.
double monotonicSeconds();

} // namespace ov::rendering
