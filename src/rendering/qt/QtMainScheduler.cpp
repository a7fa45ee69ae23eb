/*
 * Runs work on Qt's main event loop, at once through a queued call or later through a timer, and
 * makes wakes that can be armed again.
 */
#include "rendering/qt/QtMainScheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace ov::rendering {

namespace {

// Rounding up keeps a timer from being set shorter than asked: 1 ns becomes 1 ms, and 16,666,667
// ns becomes 17 ms.
std::chrono::milliseconds roundedUp(TimeSpan span) {
    if (span <= TimeSpan::zero) {
        return std::chrono::milliseconds(0);
    }
    return std::chrono::milliseconds((span.nanoseconds() + 999'999) / 1'000'000);
}

class QtRefreshWake final : public RefreshWake {
public:
    explicit QtRefreshWake(std::function<void()> fired) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [fired = std::move(fired)] { fired(); });
    }
    // Starting a running timer restarts it, so arming again replaces the pending wake.
    void arm(TimeSpan after) override { timer_.start(roundedUp(after)); }
    void cancel() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

void QtMainScheduler::post(std::move_only_function<void()> work) {
    // A move-only function cannot be copied; behind a shared pointer the lambda that carries it
    // can be.
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(work));
    QMetaObject::invokeMethod(QCoreApplication::instance(), [shared] { (*shared)(); }, Qt::QueuedConnection);
}

// A positive delay starts counting when the main thread reaches the queued call, not when this is
// called.
void QtMainScheduler::postAfter(TimeSpan after, std::move_only_function<void()> work) {
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(work));
    if (after <= TimeSpan::zero) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [shared] { (*shared)(); }, Qt::QueuedConnection);
        return;
    }
    // Timers belong to the thread that starts them: start this one on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, after] {
            QTimer::singleShot(roundedUp(after), Qt::PreciseTimer, QCoreApplication::instance(), [shared] { (*shared)(); });
        },
        Qt::QueuedConnection);
}

std::unique_ptr<RefreshWake> QtMainScheduler::makeWake(std::function<void()> fired) {
    return std::make_unique<QtRefreshWake>(std::move(fired));
}

} // namespace ov::rendering
