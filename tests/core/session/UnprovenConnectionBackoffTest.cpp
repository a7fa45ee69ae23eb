#include "core/session/UnprovenConnectionBackoff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(UnprovenConnectionBackoffTest, TwoHundredFiftySixAddressesAtMostOldestNotInBackOffDroppedFirst) {
    Backoff backoff;
    for (int i = 0; i < 256; ++i) {
        backoff.recordUnproven("host" + std::to_string(i), silent, at(1));
    }
    backoff.recordUnproven("host0", silent, at(2)); // now the most recent
    EXPECT_TRUE(backoff.admission("newcomer", at(3)).admits());
    EXPECT_EQ(backoff.trackedSourceCount(), 256U) << "admission alone never drops";
    backoff.recordUnproven("newcomer", silent, at(3));
    EXPECT_EQ(backoff.trackedSourceCount(), 256U);
    EXPECT_EQ(backoff.entries().front().source, "host2") << "host1 was recorded longest ago";
    EXPECT_EQ(backoff.entries().back().source, "newcomer");
    // A flood of new addresses never grows the table.
    for (int i = 0; i < 1'000; ++i) {
        backoff.recordUnproven("flood" + std::to_string(i), silent, at(4));
    }
    EXPECT_EQ(backoff.trackedSourceCount(), 256U);
}

// Addresses are named as written; "fd00:1::…" are addresses of one /64. Each row is a flood of
// silent connections (each failing at the proof deadline) on a fake clock, then an honest computer
// from another address of the same /64 that proves itself. Only an address that failed three times
// is refused, whatever its neighbours do; an address in back-off keeps its entry however many new
// addresses fail after it; the honest computer is always admitted and, once proven, trusted.
TEST(UnprovenConnectionBackoffTest, OnlyTheFailingAddressIsRefusedAndKeptThroughAFlood) {
    struct Failing {
        std::string prefix;
        int addresses;
        int failuresEach;
    };
    struct Case {
        const char* name;
        std::vector<Failing> flood; // in order: every address of a group fails its times, then the next group
        int refused;                // of the flood's addresses, refused once the flood ends
        std::vector<std::string> stillRefused;
    };
    const Case cases[] = {
        {"one address failing", {{"fd00:1::7", 1, 3}}, 1, {"fd00:1::7#0"}},
        {"one address failing long", {{"fd00:1::7", 1, 12}}, 1, {"fd00:1::7#0"}},
        {"64 addresses of one /64, each failing once", {{"fd00:1::", 64, 1}}, 0, {}},
        {"64 addresses of one /64, each failing twice", {{"fd00:1::", 64, 2}}, 0, {}},
        {"one address failing, then 300 rotating addresses each once",
         {{"fd00:1::7", 1, 3}, {"fd00:1::", 300, 1}}, 1, {"fd00:1::7#0"}},
        {"four addresses failing among rotating ones",
         {{"fd00:1::", 100, 1}, {"fd00:1::a", 4, 3}, {"fd00:1::", 300, 1}}, 4, {"fd00:1::a#0", "fd00:1::a#3"}},
        {"256 addresses failing, then more",
         {{"fd00:1::a", 256, 3}, {"fd00:1::b", 10, 3}}, 256, {"fd00:1::a#0", "fd00:1::a#255"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Backoff backoff;
        double now = 1'000;
        std::vector<std::string> flooding;
        for (const auto& group : c.flood) {
            for (int address = 0; address < group.addresses; ++address) {
                flooding.push_back(group.prefix + "#" + std::to_string(address));
            }
        }
        // Each group's addresses take turns: a rotating host comes from a new address each time.
        std::size_t first = 0;
        for (const auto& group : c.flood) {
            for (int round = 0; round < group.failuresEach; ++round) {
                for (int address = 0; address < group.addresses; ++address) {
                    const auto& source = flooding[first + static_cast<std::size_t>(address)];
                    if (backoff.admission(source, at(now)).admits()) {
                        backoff.recordUnproven(source, silent, at(now));
                    }
                    now += 0.001;
                }
            }
            first += static_cast<std::size_t>(group.addresses);
        }
        int refused = 0;
        for (const auto& source : flooding) {
            refused += backoff.admission(source, at(now)).admits() ? 0 : 1;
        }
        EXPECT_EQ(refused, c.refused);
        for (const auto& source : c.stillRefused) {
            EXPECT_FALSE(backoff.admission(source, at(now)).admits()) << source;
        }
        const std::string honest = "fd00:1::1234";
        ASSERT_TRUE(backoff.admission(honest, at(now)).admits());
        backoff.recordProven(honest, at(now));
        for (int i = 0; i < 5; ++i) {
            backoff.recordUnproven(honest, silent, at(now + i));
        }
        EXPECT_TRUE(backoff.admission(honest, at(now + 5)).admits()) << "a proven computer is trusted";
    }
}

TEST(UnprovenConnectionBackoffTest, AFullTableOfAddressesInBackOffRecordsNoNewAddress) {
    Backoff backoff;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 256; ++i) {
            backoff.recordUnproven("held" + std::to_string(i), silent, at(round));
        }
    }
    for (int round = 0; round < 3; ++round) {
        backoff.recordUnproven("late", silent, at(3 + round));
    }
    EXPECT_TRUE(backoff.admission("late", at(6)).admits()) << "no room was made by pushing out a refused address";
    EXPECT_FALSE(backoff.admission("held0", at(2.5)).admits());
    // Forgotten 60 s after their last failure, the held addresses make room again.
    for (int round = 0; round < 3; ++round) {
        backoff.recordUnproven("late", silent, at(70 + round));
    }
    EXPECT_FALSE(backoff.admission("late", at(72)).admits());
    EXPECT_EQ(backoff.trackedSourceCount(), 1U);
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
