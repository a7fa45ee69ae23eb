/*
 * Feeds a system event monitor and a screen recording permission service by hand, then compares
 * what they publish and log with what is expected. Their work is queued on a StepExecutor and run
 * by runReady, so a test decides when queued work happens. Streams are read through drain, which
 * takes values until a read stays pending. The permission tests share a fixture whose flags answer
 * for the system, with a virtual clock and a fake power service to set off new reads.
 */
#include "platform/workspace/ScreenRecordingPermissionService.h"
#include "platform/workspace/SystemEventMonitor.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakePowerService.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

namespace ov::system_events_permission_test {
namespace {

/// Everything a stream holds now.
template <class T>
std::vector<T> drain(AsyncQueue<T>& queue, StepExecutor& step) {
    std::vector<T> values;
    bool waiting = true;
    while (waiting) {
        // Two layers: the outer optional stays empty while the read is still waiting, and the
        // inner one is empty when the read finished without a value. Either ends the loop.
        std::optional<std::optional<T>> next;
        // The coroutine writes to next by reference, and next lives for a single pass, so no read
        // may stay pending when the pass ends.
        auto spawned = spawnTask(step.executor(), [&]() -> asio::awaitable<void> {
            next = co_await queue.next(asio::use_awaitable);
        });
        step.runReady();
        if (next && *next) {
            values.push_back(std::move(**next));
        } else {
            // Cancelling only asks the read to stop; the runReady after it lets the coroutine
            // unwind while next is still alive. An abandoned read could otherwise take a later
            // value from the queue and write it to a dead local.
            spawned.cancel();
            step.runReady();
            waiting = false;
        }
    }
    return values;
}

const SystemEvent active{SystemEvent::AppBecameActive{}};
const SystemEvent screens{SystemEvent::ScreensChanged{}};

TEST(SystemEventMonitorTest, TheFirstStreamGetsTheNewestEventsFromBeforeItOpened) {
    StepExecutor step;
    auto log = std::make_shared<RecordingLogSink>();
    SystemEventMonitor monitor({"Orvane"}, *log);
    // 70 screen changes and one activation make 71 events. The backlog keeps 64, so the oldest 7
    // are gone and the activation is the last one read.
    for (int i = 0; i < 70; ++i) {
        monitor.screensChanged();
    }
    monitor.applicationBecameActive();
    auto first = monitor.events();
    const auto early = drain(first, step);
    ASSERT_EQ(early.size(), 64u);
    EXPECT_EQ(early.back(), active);
    auto second = monitor.events();
    EXPECT_TRUE(drain(second, step).empty()) << "a later stream sees nothing from before it";
    // Both streams are open now, and each must get its own copy of these two events rather than
    // share them out.
    monitor.screensChanged();
    monitor.applicationBecameActive();
    EXPECT_EQ(drain(second, step), (std::vector<SystemEvent>{screens, active}));
    EXPECT_EQ(drain(first, step), (std::vector<SystemEvent>{screens, active}));
}

TEST(SystemEventMonitorTest, OnlyAddressesOfTheProgramsSchemesArrive) {
    StepExecutor step;
    auto log = std::make_shared<RecordingLogSink>();
    SystemEventMonitor monitor({"Orvane"}, *log);
    auto events = monitor.events();
    // The scheme is compared without regard to case and as a whole: "Orvane" matches "ORVANE" and
    // "orvane" but not "orvane-x". A colon after the scheme is enough, as in "orvane:x", and the
    // published address keeps its own spelling.
    monitor.receive({"ORVANE://pair?code=1", "https://orvane.example/", "no scheme", ":empty", "orvane-x://y", "orvane:x"});
    EXPECT_EQ(drain(events, step), (std::vector<SystemEvent>{{SystemEvent::UrlReceived{"ORVANE://pair?code=1"}},
                                                             {SystemEvent::UrlReceived{"orvane:x"}}}));
    // Six addresses give six lines in the order received. A line names the scheme at most, in
    // lower case, and never the address itself, whose query may carry a code.
    EXPECT_EQ(log->messages(LogCategory::app),
              (std::vector<std::string>{"An address arrived for orvane", "Ignored an address of another scheme",
                                        "Ignored an address of another scheme", "Ignored an address of another scheme",
                                        "Ignored an address of another scheme", "An address arrived for orvane"}));
    // With no schemes given, no address matches, so nothing is published.
    SystemEventMonitor none({}, *log);
    auto nothing = none.events();
    none.receive({"orvane://x"});
    EXPECT_TRUE(drain(nothing, step).empty());
}

TEST(SystemEventMonitorTest, TheNetworksReturnIsToldThenPublished) {
    StepExecutor step;
    auto log = std::make_shared<RecordingLogSink>();
    SystemEventMonitor monitor({}, *log);
    auto events = monitor.events();
    monitor.networkReturned();
    // The log is read before the executor is stepped, so the line has to be written within
    // networkReturned itself.
    EXPECT_EQ(log->messages(LogCategory::app), std::vector<std::string>{"The network returned"});
    EXPECT_EQ(drain(events, step), std::vector<SystemEvent>{{SystemEvent::NetworkReturned{}}});
}

class ScreenRecordingPermissionTest : public ::testing::Test {
protected:
    // A service's tasks end on their executor once it is gone: let them, so nothing they hold leaks.
    void TearDown() override { step.runReady(); }

    // The three callbacks read the fixture's fields when they are called, so a test changes the
    // system's answer by setting a flag after the service is built. They capture this, so a
    // service must not be used after its fixture is gone.
    ScreenRecordingPermissionService make() {
        return ScreenRecordingPermissionService(
            {step.executor(), clock, power, nullptr,
             {[this] { return granted; }, [this] { ++requests; }, [this] { return displayAsleep; }}},
            *log);
    }
    template <class T>
    T run(asio::awaitable<T> work) {
        // The work has to finish within one runReady. If it is still waiting, result is empty and
        // value() throws, which fails the test.
        std::optional<T> result;
        asio::co_spawn(step.executor(), std::move(work), [&](std::exception_ptr, T value) { result = value; });
        step.runReady();
        return result.value();
    }
    void run(asio::awaitable<void> work) {
        asio::co_spawn(step.executor(), std::move(work), asio::detached);
        step.runReady();
    }
    std::vector<std::string> said() const { return log->messages(LogCategory::permissions); }

    // Declared before clock, which is built from it: members are initialised in this order and
    // destroyed in reverse.
    StepExecutor step;
    VirtualClock clock{step};
    std::shared_ptr<testing::FakePowerService> power = std::make_shared<testing::FakePowerService>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    bool granted = false;
    bool displayAsleep = false;
    int requests = 0;
};

TEST_F(ScreenRecordingPermissionTest, AWithdrawalCountsOnlyWhileTheConsoleIsAwakeAndPresent) {
    auto service = make();
    // Without an earlier grant the answer is notGranted; revoked is kept for a permission that was
    // granted and then withdrawn.
    EXPECT_EQ(run(service.screenRecording()), ScreenRecordingPermission::notGranted);
    EXPECT_EQ(said(), std::vector<std::string>{"Screen sharing: notGranted"}) << "the first read is always told";
    granted = true;
    EXPECT_EQ(run(service.screenRecording()), ScreenRecordingPermission::granted);

    // The rows run in order on one service, so each starts from the state the row before it left.
    // Each needs an event, because the loop dereferences it without a check.
    struct Row {
        const char* name;
        std::optional<PowerEvent> event;
        bool displayAsleep;
        ScreenRecordingPermission expected;
    };
    const Row rows[] = {
        {"screens asleep", PowerEvent::screensDidSleep, false, ScreenRecordingPermission::granted},
        {"screens awake again", PowerEvent::screensDidWake, false, ScreenRecordingPermission::revoked},
        {"a revoked one stays revoked while away", PowerEvent::sessionLeftConsole, false, ScreenRecordingPermission::revoked},
        {"back on the console", PowerEvent::sessionReturnedToConsole, false, ScreenRecordingPermission::revoked},
    };
    // The grant is gone before the first row. Sleeping screens hide that, so granted is held; the
    // wake lets the same answer count, and it becomes revoked.
    granted = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        displayAsleep = row.displayAsleep;
        power->report(*row.event);
        step.runReady();
        EXPECT_EQ(run(service.screenRecording()), row.expected);
    }
    // The main display asleep alone also holds a granted permission.
    granted = true;
    // This read has to come before the flag is cleared: the service must see the new grant, or it
    // would still be holding revoked.
    run(service.screenRecording());
    granted = false;
    displayAsleep = true;
    EXPECT_EQ(run(service.screenRecording()), ScreenRecordingPermission::granted);
    // Eight reads give four lines, because a read that leaves the value as it was logs nothing.
    EXPECT_EQ(said(), (std::vector<std::string>{"Screen sharing: notGranted", "Screen sharing: granted",
                                                "Screen sharing: revoked", "Screen sharing: granted"}));
}

TEST_F(ScreenRecordingPermissionTest, PollingSeesAGrantAndStreamsStartWithTheLatestValue) {
    auto service = make();
    auto updates = service.screenRecordingUpdates();
    // The current value arrives without the clock moving, so a new stream does not wait for the
    // first poll.
    EXPECT_EQ(drain(updates, step), std::vector<ScreenRecordingPermission>{ScreenRecordingPermission::notGranted});
    granted = true;
    // Nothing here asks for the permission directly, so the grant can reach the stream only
    // through the poll that falls due after one interval.
    clock.advance(ScreenRecordingPermissionService::pollInterval);
    step.runReady();
    EXPECT_EQ(drain(updates, step), std::vector<ScreenRecordingPermission>{ScreenRecordingPermission::granted});
    // A stream opened now gets the latest value alone, not the notGranted that came before it.
    auto late = service.screenRecordingUpdates();
    EXPECT_EQ(drain(late, step), std::vector<ScreenRecordingPermission>{ScreenRecordingPermission::granted});

    run(service.requestScreenRecording());
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(said().back(), "Screen sharing needs no permission on X11");
    EXPECT_EQ(run(service.localNetworkAccess()), LocalNetworkAccess::notRequired);
}

} // namespace
} // namespace ov::system_events_permission_test
