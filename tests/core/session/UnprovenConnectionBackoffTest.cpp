#include "core/session/UnprovenConnectionBackoff.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::unproven_connection_backoff_test {
namespace {

using Backoff = UnprovenConnectionBackoff<std::string>;
constexpr auto silent = UnprovenEnding::silentUntilProofDeadline;

MonotonicInstant at(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(seconds); }

TEST(UnprovenConnectionBackoffTest, DelayDoublesFromTheThirdFailureUpToThirtySeconds) {
    const std::pair<int, std::optional<TimeSpan>> cases[] = {
        {0, std::nullopt}, {2, std::nullopt}, {3, TimeSpan::seconds(1L)}, {4, TimeSpan::seconds(2L)},
        {5, TimeSpan::seconds(4L)}, {6, TimeSpan::seconds(8L)}, {7, TimeSpan::seconds(16L)},
        {8, TimeSpan::seconds(30L)}, {1'000'000, TimeSpan::seconds(30L)},
    };
    for (const auto& [failures, delay] : cases) {
        EXPECT_EQ(UnprovenConnectionLimits::delay(failures), delay) << failures;
    }
}

TEST(UnprovenConnectionBackoffTest, TimelineOfOneNoisySource) {
    Backoff backoff;
    const std::string host = "192.0.2.7";
    struct Step {
        double at;
        std::optional<double> refusedUntil; // after recording a silent connection at `at`
    };
    // Each failure comes when the previous refusal has run out.
    const Step steps[] = {{100, std::nullopt}, {101, std::nullopt}, {102, 103},  {103, 105},
                          {105, 109},          {109, 117},          {117, 133}, {133, 163}};
    for (const auto& step : steps) {
        EXPECT_TRUE(backoff.admission(host, at(step.at)).admits()) << step.at;
        backoff.recordUnproven(host, silent, at(step.at));
        const auto admission = backoff.admission(host, at(step.at));
        EXPECT_EQ(admission, step.refusedUntil ? ConnectionAdmission::refuse(at(*step.refusedUntil)) : ConnectionAdmission::admit())
            << step.at;
    }
    EXPECT_TRUE(backoff.admission(host, at(163)).admits()) << "admitted at exactly the end of the refusal";
    // Sixty quiet seconds after the last failure the source is forgotten; the next counts as the first.
    backoff.recordUnproven(host, silent, at(163));
    EXPECT_EQ(backoff.admission(host, at(163)), ConnectionAdmission::refuse(at(193))) << "the ninth stays at 30 s";
    EXPECT_TRUE(backoff.admission(host, at(223)).admits());
    backoff.recordUnproven(host, silent, at(223));
    EXPECT_EQ(backoff.entries().back().failures, 1);
}

TEST(UnprovenConnectionBackoffTest, OnlySilenceCounts) {
    Backoff backoff;
    for (int i = 0; i < 20; ++i) {
        backoff.recordUnproven("a", UnprovenEnding::closedWithoutData, at(i));
        backoff.recordUnproven("a", UnprovenEnding::declined, at(i));
    }
    EXPECT_EQ(backoff.trackedSourceCount(), 0U);
    EXPECT_TRUE(backoff.admission("a", at(20)).admits());
}

TEST(UnprovenConnectionBackoffTest, ProofTrustsForFiveMinutesThenResetsTheCount) {
    Backoff backoff;
    for (int i = 0; i < 5; ++i) {
        backoff.recordUnproven("a", silent, at(i));
    }
    backoff.recordProven("a", at(10));
    for (int i = 0; i < 5; ++i) {
        backoff.recordUnproven("a", silent, at(20 + i));
        EXPECT_TRUE(backoff.admission("a", at(20 + i)).admits());
    }
    backoff.recordUnproven("a", silent, at(311));
    EXPECT_EQ(backoff.entries().back().failures, 1) << "the proof reset the count";
    EXPECT_TRUE(backoff.admission("a", at(311)).admits());
}

TEST(UnprovenConnectionBackoffTest, SixtyFourSourcesAtMostOldestEvictedFirst) {
    Backoff backoff;
    for (int i = 0; i < 64; ++i) {
        backoff.recordUnproven("host" + std::to_string(i), silent, at(1));
    }
    backoff.recordUnproven("host0", silent, at(2)); // now the most recent
    EXPECT_TRUE(backoff.admission("newcomer", at(3)).admits());
    EXPECT_EQ(backoff.trackedSourceCount(), 64U) << "admission alone never evicts";
    backoff.recordUnproven("newcomer", silent, at(3));
    EXPECT_EQ(backoff.trackedSourceCount(), 64U);
    EXPECT_EQ(backoff.entries().front().source, "host2") << "host1 was recorded longest ago";
    EXPECT_EQ(backoff.entries().back().source, "newcomer");
    // A flood of new sources never grows the table.
    for (int i = 0; i < 1'000; ++i) {
        backoff.recordUnproven("flood" + std::to_string(i), silent, at(4));
    }
    EXPECT_EQ(backoff.trackedSourceCount(), 64U);
}

TEST(UnprovenConnectionBackoffTest, ProvenWithoutInstantRemovesOnlyThatSource) {
    Backoff backoff;
    backoff.recordUnproven("a", silent, at(1));
    backoff.recordUnproven("b", silent, at(2));
    backoff.recordProven("a", std::nullopt);
    ASSERT_EQ(backoff.trackedSourceCount(), 1U);
    EXPECT_EQ(backoff.entries().front().source, "b");
    backoff.forgetAll();
    EXPECT_EQ(backoff.trackedSourceCount(), 0U);
}

} // namespace
} // namespace ov::unproven_connection_backoff_test
