/*
 * Checks the time conversions, the clock, the watch on the main queue and the readings about the
 * process and system. MainQueueWatch measures delay by posting a probe to the main queue: tick()
 * posts it, pump() runs it, and closeWindow() hands over the tally and empties it. The fixture
 * tests call tick() themselves on a virtual clock, so their numbers are exact. The ticker tests
 * use the real clock and the watch's own ticker, and therefore poll with a limit.
 */
#include "platform/clock/HostTime.h"
#include "platform/clock/MainQueueWatch.h"
#include "platform/clock/UptimeClock.h"
#include "platform/process/ProcessProbes.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/Task.h"
#include "core/concurrency/VirtualClock.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

namespace ov::clock_and_probes_test {
namespace {

constexpr std::uint64_t kLargestUnsigned = std::numeric_limits<std::uint64_t>::max();

TEST(HostTimeTest, ConversionsBetweenTicksNanosecondsAndMediaTimes) {
    // The largest unsigned value does not fit the signed field of a MediaTime, so it is held at
    // the signed maximum instead of wrapping to a negative time.
    const MediaTime largest = HostTime::time(kLargestUnsigned);
    EXPECT_EQ(largest.value, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(largest.timescale, 1'000'000'000);

    struct Case {
        MediaTime time;
        std::optional<std::uint64_t> nanoseconds;
    };
    // Negative, invalid, indefinite and infinite times have no tick value and give none. The
    // others are value / timescale seconds in nanoseconds, rounded to the nearest: 1 /
    // 2,100,000,000 s is about 0.48 ns and becomes 0, while 3 / 2 s becomes 1,500,000,000.
    const Case cases[] = {
        {MediaTime::numeric(-1, 1000), std::nullopt},
        {MediaTime::invalid(), std::nullopt},
        {MediaTime{5, 1000, MediaTime::Kind::indefinite}, std::nullopt},
        {MediaTime{5, 1000, MediaTime::Kind::positiveInfinity}, std::nullopt},
        {MediaTime::numeric(1, 3'000'000'000 / 2), 1}, // 0.67 ns rounds to 1
        {MediaTime::numeric(1, 2'000'000'000), 1},     // exactly half rounds away from zero
        {MediaTime::numeric(1, 2'100'000'000), 0},     // below half a nanosecond
        {MediaTime::numeric(3, 2), 1'500'000'000},
        {HostTime::time(42), 42},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostTime::nanoseconds(c.time), c.nanoseconds) << c.time.value << "/" << c.time.timescale;
    }
    EXPECT_EQ(HostTime::nanoseconds(std::uint64_t{123456789}), 123456789u);
    // The pair is a ratio of nanoseconds to ticks, so 3 ticks at 125/3 are 125 ns. At the same
    // ratio the largest tick count would exceed 64 bits, and the result stays at the maximum.
    EXPECT_EQ(HostTime::nanoseconds(kLargestUnsigned, {125, 3}), kLargestUnsigned);
    EXPECT_EQ(HostTime::nanoseconds(std::uint64_t{3}, {125, 3}), 125u);
}

TEST(UptimeClockTest, SleepReturnsAtOnceForAPastDeadlineAndFailsWhenAlreadyCancelled) {
    UptimeClock clock;
    asio::io_context io;
    const MonotonicInstant before = clock.now();
    const MonotonicInstant deadline = before + TimeSpan::milliseconds(15);
    auto slept = asio::co_spawn(io, [&]() -> asio::awaitable<MonotonicInstant> {
        // This deadline is a second in the past. The next one is 15 ms ahead, and a sleep may end
        // late but not early, hence the comparison with the deadline below.
        co_await clock.sleep(before - TimeSpan::seconds(1));
        co_await clock.sleep(deadline);
        co_return clock.now();
    }, asio::use_future);
    io.run();
    EXPECT_GE(slept.get(), deadline);
    EXPECT_GE(clock.now(), before);

    // run() ended because the context had no work left, and a stopped context runs nothing more
    // until it is restarted.
    io.restart();
    asio::cancellation_signal cancel;
    auto cancelled = asio::co_spawn(io, [&]() -> asio::awaitable<void> {
        co_await clock.sleep(clock.now() + TimeSpan::seconds(60));
    }, asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    // Lets the coroutine start before the cancellation is sent. The following run() then ends on
    // the cancellation instead of waiting out the 60 seconds.
    io.poll();
    cancel.emit(asio::cancellation_type::terminal);
    io.run();
    EXPECT_THROW(cancelled.get(), asio::system_error);
    EXPECT_GT(clock.wallTime().secondsSinceReference(), 0.0);
}

// The ticker is switched off, so time and probes move only when a test moves them. The watch is
// declared last because it uses the queue and the clock.
struct MainQueueWatchFixture : ::testing::Test {
    StepExecutor step;
    VirtualClock clock{step};
    ManualMainQueue mainQueue;
    MainQueueWatch watch{mainQueue, clock, /*runTicker=*/false};
};

TEST_F(MainQueueWatchFixture, ABlockedMainQueueCountsOnceWithOneProbeInFlight) {
    watch.setWatching(true);
    watch.tick();
    // The first probe waits through twelve ticks of 10 ms. While it is in flight no other is
    // posted, so the blockage counts as one interval of 120 ms and not as twelve overlapping ones.
    for (int i = 0; i < 12; ++i) { // 120 ms of ticks while the main queue is blocked
        clock.advance(TimeSpan::milliseconds(10));
        watch.tick();
    }
    EXPECT_EQ(mainQueue.pendingCount(), 1u);
    mainQueue.pump();
    // These probes wait 1 ms each, far below the 50 ms mark, so they must change neither the
    // longest interval nor the count.
    for (int i = 0; i < 5; ++i) { // then the queue keeps up
        watch.tick();
        clock.advance(TimeSpan::milliseconds(1));
        mainQueue.pump();
        clock.advance(TimeSpan::milliseconds(9));
    }
    const LongIntervalSummary summary = watch.closeWindow();
    ASSERT_TRUE(summary.longest.has_value());
    EXPECT_EQ(*summary.longest, TimeSpan::milliseconds(120));
    EXPECT_EQ(summary.over50, 1);
    EXPECT_FALSE(summary.longestEndedAt.has_value());
    // Closing a window empties it, so a second close without new probes returns a blank summary.
    EXPECT_EQ(watch.closeWindow(), LongIntervalSummary{});
}

TEST_F(MainQueueWatchFixture, WatchingTwiceKeepsTheTallyAndStoppingEmptiesIt) {
    watch.setWatching(true);
    watch.tick();
    clock.advance(TimeSpan::milliseconds(70));
    mainQueue.pump();
    // Repeating the call while already watching must not start over: the 70 ms interval recorded
    // just before has to be in the window closed next.
    watch.setWatching(true);
    EXPECT_EQ(watch.closeWindow().over50, 1);

    watch.tick();
    clock.advance(TimeSpan::milliseconds(70));
    watch.setWatching(false);
    mainQueue.pump(); // a probe posted before stopping clears its mark but records nothing
    EXPECT_EQ(watch.closeWindow(), LongIntervalSummary{});
    watch.tick(); // dormant: posts nothing
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST(MainQueueWatchTickerTest, TheTickerPostsProbesOnlyWhileWatching) {
    UptimeClock clock;
    ManualMainQueue mainQueue;
    MainQueueWatch watch(mainQueue, clock);
    // Time enough for a ticker that ignored the dormant state to post something.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    watch.setWatching(true);
    for (int i = 0; i < 500 && mainQueue.pendingCount() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Exactly one, because the queue is not pumped: the first probe stays in flight and holds back
    // the rest.
    EXPECT_EQ(mainQueue.pendingCount(), 1u);
}

TEST(MainQueueWatchTickerTest, WatchingThatStartsAsTheTickerGoesToSleepIsNeverMissed) {
    UptimeClock clock;
    ManualMainQueue mainQueue;
    // Declared before the watch: the start it holds ends only after the ticker has.
    std::future<void> started;
    std::atomic<bool> armed{false};
    // The hook below needs the watch, which does not exist yet while the hook is being passed to
    // its constructor.
    MainQueueWatch* watching = nullptr;
    MainQueueWatch watch(mainQueue, clock, true, [&] {
        // The exchange makes the hook act once per arming; its other calls return at once.
        if (!armed.exchange(false)) {
            return;
        }
        // Watching starts on another thread just as the ticker, having found it dormant, goes to
        // sleep; the ticker gives it a moment to be done before it sleeps.
        started = std::async(std::launch::async, [&] { watching->setWatching(true); });
        // The wait has a limit, so a start that cannot finish until the ticker sleeps does not
        // hold the ticker up for good.
        started.wait_for(std::chrono::milliseconds(200));
    });
    watching = &watch;
    const auto probePosted = [&] {
        for (int i = 0; i < 5000 && mainQueue.pendingCount() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return mainQueue.pendingCount() > 0;
    };
    // The first probe proves that the ticker is running. The hook is armed before watching stops,
    // because the ticker may find the watch dormant right after that. Pumping removes the old
    // probe, so a pending one afterwards comes from the start made in the hook.
    watch.setWatching(true);
    ASSERT_TRUE(probePosted());
    armed = true;
    watch.setWatching(false);
    mainQueue.pump();
    EXPECT_TRUE(probePosted()) << "the ticker slept through the start of watching";
}

TEST(ProcessProbesTest, MemoryFootprintIsAbsentRatherThanZeroWhenUnreadable) {
    struct Case {
        const char* status;
        std::optional<std::int64_t> bytes;
    };
    // The kB figure is multiplied by 1024. A missing line, a missing number and a negative number
    // give no value instead of zero, and a figure too large to multiply is held at the signed
    // maximum.
    const Case cases[] = {
        {"Name:\tx\nVmRSS:\t    2048 kB\n", 2048 * 1024},
        {"Name:\tx\n", std::nullopt},
        {"VmRSS:\t  kB\n", std::nullopt},
        {"VmRSS:\t-5 kB\n", std::nullopt},
        {"VmRSS:\t9223372036854775807 kB\n", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessMemory::footprint(c.status), c.bytes) << c.status;
    }
    ASSERT_TRUE(ProcessMemory::footprint().has_value());
    EXPECT_GT(*ProcessMemory::footprint(), 0);
    EXPECT_GE(ProcessCPUTime::current(), TimeSpan::zero);
}

TEST(ProcessProbesTest, SystemTextIsTrimmedAndBlankOrMissingIsNone) {
    EXPECT_EQ(SystemControlText::fromRawBytes("  6.1.0 \n"), "6.1.0");
    // The explicit length carries the zero byte into the call; without it the view would already
    // end at "abc" and the cut would go untested.
    EXPECT_EQ(SystemControlText::fromRawBytes(std::string_view("abc\0def", 7)), "abc");
    EXPECT_EQ(SystemControlText::fromRawBytes(" \t\n"), std::nullopt);
    // A byte that is not valid UTF-8 is replaced by U+FFFD, whose three bytes are written out
    // here, so the result is always valid text.
    EXPECT_EQ(SystemControlText::fromRawBytes("a\xff"), "a\xEF\xBF\xBD");
    EXPECT_EQ(SystemControlText::value("kernel.no_such_value"), std::nullopt);
    EXPECT_EQ(SystemControlText::value("../etc/passwd"), std::nullopt);
    // Dots in the name become slashes below /proc/sys. A name that contains a slash and climbs
    // upwards, as in the line above, gives no value.
    EXPECT_EQ(SystemControlText::pathFor("kernel.osrelease"), std::filesystem::path("/proc/sys/kernel/osrelease"));
    EXPECT_TRUE(SystemControlText::value("kernel.osrelease").has_value());
}

} // namespace
} // namespace ov::clock_and_probes_test
