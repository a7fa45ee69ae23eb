/*
 * Feeds hand-made intervals and usage samples through the code and compares the results with
 * worked values. The tally gathers intervals until closeWindow() hands over its summary and starts
 * empty again. The CPU share keeps no such state: between() derives it from two samples alone.
 */
#include "core/statistics/ProcessResources.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::process_resources_test {
namespace {

TimeSpan ms(std::int64_t value) { return TimeSpan::milliseconds(value); }

TEST(LongIntervalTallyTest, LongestCountAndWindowReset) {
    LongIntervalTally tally;
    tally.record(ms(40), ms(1));
    tally.record(ms(60), ms(2));
    tally.record(ms(120), ms(3));
    tally.record(ms(60), ms(4));
    tally.record(ms(120), ms(5)); // equal: the first longest stays
    tally.record(ms(50), ms(6));  // exactly 50 ms is not long
    tally.record(ms(-500), ms(7));
    // The two 60 ms and two 120 ms intervals exceed 50 ms, hence 4.
    EXPECT_EQ(tally.summary, (LongIntervalSummary{ms(120), ms(3), 4}));
    EXPECT_EQ(tally.closeWindow(), (LongIntervalSummary{ms(120), ms(3), 4}));
    EXPECT_EQ(tally.summary, LongIntervalSummary{});
    // An interval without an instant can still be the longest; its instant then stays empty.
    tally.record(ms(1));
    EXPECT_EQ(tally.summary, (LongIntervalSummary{ms(1), std::nullopt, 0}));
}

TEST(ProcessResourcesTest, CpuShareOfOneCore) {
    const auto sample = [](double seconds, double cpuSeconds) {
        return ProcessUsageSample{TimeSpan::seconds(cpuSeconds), ByteCount(1 << 20),
                                  MonotonicInstant(0) + TimeSpan::seconds(seconds), {}};
    };
    struct Case {
        ProcessUsageSample from, to;
        double percent;
    };
    // CPU time rising from 1 s to 3.5 s over 5 s gives 50 percent; several busy cores can pass
    // 100.
    const Case cases[] = {
        {sample(10, 1), sample(15, 3.5), 50.0},
        {sample(10, 1), sample(15, 11), 200.0},
        {sample(10, 1), sample(10, 5), 0.0}, // same instant
        {sample(10, 5), sample(15, 1), 0.0}, // less CPU time than before
        {sample(15, 1), sample(10, 5), 0.0}, // samples in the wrong order
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ProcessResources::between(c.from, c.to).cpuPercentOfOneCore, c.percent);
    }
    auto extreme = sample(0, 0);
    // 1 s minus the lowest 64-bit value is held at about 9.2e9 s, which over 1 s is about 9.2e11
    // percent.
    extreme.cpuTime = TimeSpan(std::numeric_limits<std::int64_t>::min());
    const auto result = ProcessResources::between(extreme, sample(1, 1));
    EXPECT_GT(result.cpuPercentOfOneCore, 1e11); // the overflowing difference counts as the largest
    EXPECT_EQ(result.residentMemory, ByteCount(1 << 20));
}

} // namespace
} // namespace ov::process_resources_test
