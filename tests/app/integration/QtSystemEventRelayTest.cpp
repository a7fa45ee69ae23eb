/*
 * Emits Qt's application and screen signals by hand and checks which events the monitor's queue
 * yields while a relay lives, and that none follow once it is destroyed.
 */
#include "app/host/QtSystemEventRelay.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/Task.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/workspace/SystemEventMonitor.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace ov::app::qt_system_event_relay_test {
namespace {

QGuiApplication& relayApplication() {
    static QGuiApplication* app = [] {
        // Qt picks its platform plugin while the application is constructed, so this must be set
        // first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt refers to argc and argv for the application's whole life, so they are static too.
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        return qGuiApp != nullptr ? qGuiApp : new QGuiApplication(argc, argv);
    }();
    return *app;
}

std::vector<SystemEvent> drained(AsyncQueue<SystemEvent>& events, StepExecutor& step) {
    std::vector<SystemEvent> seen;
    for (;;) {
        std::optional<std::optional<SystemEvent>> next;
        auto task = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { next = co_await events.next(asio::use_awaitable); });
        step.runReady();
        // An empty outer optional means the read still waits; an empty inner one means the queue
        // ended.
        if (!next || !*next) {
            // A waiting read refers to the local next, so it is cancelled and run out before
            // returning.
            task.cancel();
            step.runReady();
            return seen;
        }
        seen.push_back(std::move(**next));
    }
}

TEST(QtSystemEventRelayTest, ActivationAndScreenChangesReachTheMonitorUntilTheRelayGoes) {
    auto& application = relayApplication();
    StepExecutor step;
    RecordingLogSink log;
    SystemEventMonitor monitor({}, log);
    auto events = monitor.events();
    {
        QtSystemEventRelay relay(monitor);
        // Going inactive yields no event: the four signals here give three.
        application.applicationStateChanged(Qt::ApplicationInactive);
        application.applicationStateChanged(Qt::ApplicationActive);
        ASSERT_FALSE(QGuiApplication::screens().isEmpty());
        QGuiApplication::primaryScreen()->geometryChanged(QRect(0, 0, 1280, 720));
        application.primaryScreenChanged(QGuiApplication::primaryScreen());
        EXPECT_EQ(drained(events, step),
                  (std::vector<SystemEvent>{{SystemEvent::AppBecameActive{}}, {SystemEvent::ScreensChanged{}},
                                            {SystemEvent::ScreensChanged{}}}));
    }
    // The queue was drained above, so any event read now would come from these two signals.
    application.applicationStateChanged(Qt::ApplicationActive);
    QGuiApplication::primaryScreen()->geometryChanged(QRect(0, 0, 800, 600));
    EXPECT_TRUE(drained(events, step).empty());
}

} // namespace
} // namespace ov::app::qt_system_event_relay_test
