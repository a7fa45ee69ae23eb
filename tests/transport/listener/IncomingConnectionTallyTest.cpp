#include "transport/listener/IncomingConnectionTally.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"

#include <gtest/gtest.h>

namespace ov::incoming_connection_tally_test {
namespace {

using Event = IncomingConnectionTally::Event;

struct TallyFixture : ::testing::Test {
    StepExecutor step;
    VirtualClock clock{step};
    RecordingLogSink log;
    std::shared_ptr<IncomingConnectionTally> tally = IncomingConnectionTally::make(clock, log, step.executor());

    void advance(std::int64_t seconds) {
        step.runReady();
        clock.advance(TimeSpan::seconds(seconds));
        step.runReady();
    }
    std::vector<std::string> lines() const { return log.messages(LogCategory::transport); }
};

TEST_F(TallyFixture, OneProvenConnectionGivesOneSummarySixSecondsLater) {
    tally->count(Event::accepted());
    advance(2);
    tally->count(Event::proven());
    advance(3);
    EXPECT_TRUE(lines().empty());
    advance(1);
    ASSERT_EQ(lines().size(), 1U);
    EXPECT_EQ(lines()[0], "Incoming connections since the last count: 1 accepted, 1 proven, 0 declined, 0 closed "
                          "before a valid preamble (0 before any byte, 0 silent or invalid), 0 refused");
    advance(600);
    EXPECT_EQ(lines().size(), 1U);
}

TEST_F(TallyFixture, EveryEndingHasItsOwnCounter) {
    tally->count(Event::accepted());
    tally->count(Event::refused());
    tally->count(Event::refused());
    tally->count(Event::unproven(UnprovenEnding::silentUntilProofDeadline));
    tally->count(Event::unproven(UnprovenEnding::closedWithoutData));
    tally->count(Event::unproven(UnprovenEnding::closedWithoutData));
    tally->count(Event::unproven(UnprovenEnding::declined));
    advance(6);
    ASSERT_EQ(lines().size(), 1U);
    EXPECT_EQ(lines()[0], "Incoming connections since the last count: 1 accepted, 0 proven, 1 declined, 3 closed "
                          "before a valid preamble (2 before any byte, 1 silent or invalid), 2 refused");
}

// A turn of the listener counts what it took at once: each kind by as many as the turn holds,
// beside single events of the same kind; a turn of none (or a count below one) changes nothing
// and schedules no summary.
TEST_F(TallyFixture, ATurnOfManyConnectionsCountsEachKindByItsNumber) {
    tally->count(Event::accepted(), 0);
    tally->count(Event::refused(), -3);
    advance(600);
    EXPECT_TRUE(lines().empty()) << "a turn of none scheduled a summary";

    tally->count(Event::accepted(), 256);
    tally->count(Event::accepted());
    tally->count(Event::refused(), 200);
    tally->count(Event::unproven(UnprovenEnding::silentUntilProofDeadline), 41);
    tally->count(Event::unproven(UnprovenEnding::silentUntilProofDeadline));
    tally->count(Event::unproven(UnprovenEnding::closedWithoutData), 7);
    tally->count(Event::unproven(UnprovenEnding::declined), 3);
    tally->count(Event::proven(), 12);
    tally->count(Event::proven(), 0);
    advance(6);
    ASSERT_EQ(lines().size(), 1U);
    EXPECT_EQ(lines()[0], "Incoming connections since the last count: 257 accepted, 12 proven, 3 declined, 49 closed "
                          "before a valid preamble (7 before any byte, 42 silent or invalid), 200 refused");
}

TEST_F(TallyFixture, SteadyEventsGiveOneSummaryPerMinute) {
    // Events every 5 s for three minutes: summaries at 6 s, 66 s, 126 s.
    std::vector<std::int64_t> summaryTimes;
    for (std::int64_t second = 0; second < 180; second += 5) {
        tally->count(Event::accepted());
        for (int tick = 0; tick < 5; ++tick) {
            const auto before = lines().size();
            advance(1);
            if (lines().size() != before) {
                summaryTimes.push_back(second + tick + 1);
            }
        }
    }
    EXPECT_EQ(summaryTimes, (std::vector<std::int64_t>{6, 66, 126}));
}

TEST_F(TallyFixture, AfterAQuietSpellTheNextSummaryWaitsForTheLaterOfSixSecondsOrAMinute) {
    tally->count(Event::accepted());
    advance(6); // first summary at 6 s
    advance(14);
    tally->count(Event::accepted()); // at 20 s: 20 + 6 < 6 + 60, so the summary comes at 66 s
    advance(45);
    EXPECT_EQ(lines().size(), 1U);
    advance(1);
    EXPECT_EQ(lines().size(), 2U);
    advance(200);
    tally->count(Event::accepted()); // long after: 6 s later
    advance(6);
    EXPECT_EQ(lines().size(), 3U);
}

TEST_F(TallyFixture, NoEventsNoSummaryAndDestructionDropsTheScheduledOne) {
    advance(120);
    EXPECT_TRUE(lines().empty());
    tally->count(Event::accepted());
    step.runReady();
    tally.reset();
    advance(10);
    EXPECT_TRUE(lines().empty());
}

} // namespace
} // namespace ov::incoming_connection_tally_test
