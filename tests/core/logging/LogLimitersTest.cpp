/*
 * Checks the helpers that decide whether a log line is written, held back or counted: by key, by
 * interval with a summary, by change of value, and by a plain gate that drops without counting.
 * Each is an ordinary value that gets keys, values and instants from its caller, so scripts can
 * replay bursts, timers that never fire and clocks that run backwards without waiting. In the
 * table tests the steps of a case run against one object, and each step depends on the state left
 * by those before it. The rate limiter only asks for a flush; calling flush() is up to its user,
 * here the script.
 */
#include "core/logging/IntervalGate.h"
#include "core/logging/LogOnChangeFilter.h"
#include "core/logging/LogSummary.h"
#include "core/logging/OncePerKeyLogLimiter.h"
#include "core/logging/RateLimitedLogLimiter.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov::log_limiters_test {
namespace {

MonotonicInstant atMs(std::int64_t ms) {
    // Offset from the clock's origin so that instants "before" the first event stay representable.
    return MonotonicInstant(10'000'000'000ULL) + TimeSpan::milliseconds(ms);
}

// ---------------------------------------------------------------------------------------------
// Once per key

using OnceDecision = OncePerKeyLogDecision;

struct OnceStep {
    std::string key; // "<reset>" resets the limiter instead of deciding
    // Left empty for a reset step, which the loop handles before it would dereference this; any
    // other step must set it.
    std::optional<OnceDecision> expected;
};

struct OnceCase {
    const char* name;
    std::int64_t capacity;
    // What capacity() returns after construction. It differs from the requested capacity when that
    // is negative: -3 is stored as 0.
    std::int64_t storedCapacity;
    std::vector<OnceStep> steps;
};

TEST(OncePerKeyLogLimiterTest, DecisionsFollowTheScript) {
    constexpr auto report = OnceDecision::report;
    constexpr auto note = OnceDecision::reportSuppression;
    constexpr auto quiet = OnceDecision::suppress;
    // In the first case a and b fill the two places, c is the first key turned away and gets the
    // single note, and d is dropped silently. The later b is quiet because it was already
    // reported. After the reset c and a find room again, and d gets a new note.
    const OnceCase cases[] = {
        {"capacity 2, then reset", 2, 2,
         {{"a", report}, {"b", report}, {"a", quiet}, {"c", note}, {"d", quiet}, {"b", quiet},
          {"<reset>", {}}, {"c", report}, {"a", report}, {"d", note}, {"e", quiet}}},
        {"capacity 0 notes the first key only", 0, 0, {{"a", note}, {"a", quiet}, {"b", quiet}}},
        {"negative capacity behaves like 0", -3, 0, {{"a", note}, {"b", quiet}}},
        {"capacity 1 repeats stay quiet", 1, 1, {{"x", report}, {"x", quiet}, {"x", quiet}, {"y", note}}},
        {"reset brings the note back", 0, 0, {{"a", note}, {"<reset>", {}}, {"a", note}}},
    };
    for (const OnceCase& c : cases) {
        SCOPED_TRACE(c.name);
        OncePerKeyLogLimiter<std::string> limiter(c.capacity);
        EXPECT_EQ(limiter.capacity(), c.storedCapacity);
        for (std::size_t index = 0; index < c.steps.size(); ++index) {
            const OnceStep& step = c.steps[index];
            SCOPED_TRACE("step " + std::to_string(index) + " key " + step.key);
            if (step.key == "<reset>") {
                // A reset forgets the keys and the note but keeps the capacity.
                limiter.reset();
                EXPECT_TRUE(limiter.reportedKeys().empty());
                EXPECT_FALSE(limiter.hasReportedSuppression());
                EXPECT_EQ(limiter.capacity(), c.storedCapacity);
                continue;
            }
            EXPECT_EQ(limiter.decide(step.key), *step.expected);
        }
    }
}

TEST(OncePerKeyLogLimiterTest, DefaultCapacityKeepsSixteenKeysAndNeverGrowsBeyond) {
    OncePerKeyLogLimiter<int> limiter;
    ASSERT_EQ(limiter.capacity(), 16);
    // Keys 0 to 15 fill the sixteen places, which makes key 16 the first one without room and the
    // one that triggers the note.
    for (int key = 0; key < 16; ++key) {
        EXPECT_EQ(limiter.decide(key), OnceDecision::report) << key;
    }
    EXPECT_EQ(limiter.decide(16), OnceDecision::reportSuppression);
    // A flood of new keys (say, a peer inventing message kinds) must not grow the set.
    for (int key = 17; key < 10'000; ++key) {
        ASSERT_EQ(limiter.decide(key), OnceDecision::suppress);
    }
    EXPECT_EQ(limiter.reportedKeys().size(), 16u);
    EXPECT_EQ(limiter.decide(3), OnceDecision::suppress);
}

TEST(OncePerKeyLogLimiterTest, EqualityAndHashFollowTheState) {
    OncePerKeyLogLimiter<int> first(2);
    OncePerKeyLogLimiter<int> second(2);
    // Both limiters end up with keys 1 and 2, added in opposite order, so neither equality nor the
    // hash may depend on insertion order.
    first.decide(1);
    first.decide(2);
    second.decide(2);
    second.decide(1);
    EXPECT_EQ(first, second); // key order does not matter
    EXPECT_EQ(std::hash<OncePerKeyLogLimiter<int>>{}(first), std::hash<OncePerKeyLogLimiter<int>>{}(second));
    // Capacity 2 is used up, so key 3 is not stored and only sets the note; the key sets stay
    // equal.
    second.decide(3);
    EXPECT_NE(first, second); // only the suppression note differs
    EXPECT_NE(first, OncePerKeyLogLimiter<int>(3));
}

// ---------------------------------------------------------------------------------------------
// Rate limited

using Limiter = RateLimitedLogLimiter<std::string>;
using Summary = LogSummary<std::string>;

// One line of a script. Which optional fields are filled depends on the kind, and the loop
// dereferences the decision of a record step unchecked, so steps are best built with rec() and
// fl(), which set the matching fields.
struct RateStep {
    enum Kind { record, flush } kind;
    std::int64_t atMs;
    std::string detail;                             // record only
    std::optional<Limiter::Decision> decision;      // record only
    std::optional<Summary> flushed;                 // flush only
    std::optional<std::int64_t> lastReportMsAfter;  // checked after the step when present
};

struct RateCase {
    const char* name;
    std::vector<RateStep> steps;
};

// Leaves the last-report check empty, so in these scripts that instant is compared only after a
// flush.
RateStep rec(std::int64_t ms, std::string detail, Limiter::Decision decision) {
    return {RateStep::record, ms, std::move(detail), std::move(decision), std::nullopt, std::nullopt};
}
// An empty summary here is an expectation, not a skipped check: the flush must return nothing.
RateStep fl(std::int64_t ms, std::optional<Summary> flushed, std::optional<std::int64_t> lastReportMs) {
    return {RateStep::flush, ms, {}, std::nullopt, std::move(flushed), lastReportMs};
}
// The count includes the event being reported, and the detail is the newest one. For example,
// report(2, "e5") stands for the held e4 plus e5 itself.
Limiter::Decision report(std::int64_t n, std::string detail) { return Limiter::Report{Summary{n, std::move(detail)}}; }
// The delay is what remains of the interval: with a report at 0 and an event at 100 ms, a
// one-second interval leaves 900 ms.
Limiter::Decision scheduleAfterMs(std::int64_t ms) { return Limiter::ScheduleFlush{TimeSpan::milliseconds(ms)}; }
// The answer for a further held event while a flush is still due, so that the caller starts one
// timer and not one for each event.
const Limiter::Decision already = Limiter::FlushAlreadyScheduled{};

TEST(RateLimitedLogLimiterTest, TranscriptsWithAOneSecondInterval) {
    // In the first case e1, e2 and e3 are held after the report at 0, and the flush at 1000
    // returns a count of 3 with the detail of e3. It also moves the last report to 1000, so e4 at
    // 1500 has 500 ms to wait. In the third case the clock reads earlier than the report at 5000:
    // the next one is due at 6000, so an event at 4700 waits 1300 ms, longer than the interval
    // itself.
    const RateCase cases[] = {
        {"burst, flush, then counted again",
         {rec(0, "e0", report(1, "e0")), rec(100, "e1", scheduleAfterMs(900)), rec(200, "e2", already),
          rec(300, "e3", already), fl(1000, Summary{3, "e3"}, 1000), rec(1500, "e4", scheduleAfterMs(500)),
          // the timer never fired: the next event after the interval carries the pending count
          rec(2500, "e5", report(2, "e5")), rec(2600, "e6", scheduleAfterMs(900))}},
        {"flush with nothing pending keeps the last report",
         {rec(0, "a", report(1, "a")), fl(1000, std::nullopt, 0), rec(1200, "b", report(1, "b")),
          fl(1300, std::nullopt, 1200)}},
        {"an event earlier than the last report is inside the interval",
         {rec(5000, "a", report(1, "a")), rec(4700, "b", scheduleAfterMs(1300)), rec(4000, "c", already),
          fl(6300, Summary{2, "c"}, 6300)}},
        {"an event exactly one interval later is reported",
         {rec(0, "a", report(1, "a")), rec(1000, "b", report(1, "b")), rec(1999, "c", scheduleAfterMs(1))}},
        {"a flush re-arms: the next event inside the interval asks for a new timer",
         {rec(0, "a", report(1, "a")), rec(10, "b", scheduleAfterMs(990)), fl(1000, Summary{1, "b"}, 1000),
          rec(1100, "c", scheduleAfterMs(900)), rec(1200, "d", already)}},
    };
    // The second case depends on an empty flush leaving the last report at 0. Had the flush at
    // 1000 moved it, b at 1200 would fall inside the interval and be held instead of reported.
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Limiter limiter(TimeSpan::seconds(std::int64_t{1}));
        for (std::size_t index = 0; index < c.steps.size(); ++index) {
            const RateStep& step = c.steps[index];
            SCOPED_TRACE("step " + std::to_string(index) + " at " + std::to_string(step.atMs) + " ms");
            if (step.kind == RateStep::record) {
                EXPECT_EQ(limiter.record(step.detail, atMs(step.atMs)), *step.decision);
            } else {
                EXPECT_EQ(limiter.flush(atMs(step.atMs)), step.flushed);
                // Both must be cleared by any flush, even an empty one. If the scheduled mark
                // stayed set, the next held event would be told that a flush is already coming
                // although no timer is running.
                EXPECT_FALSE(limiter.isFlushScheduled());
                EXPECT_FALSE(limiter.pending().has_value());
            }
            if (step.lastReportMsAfter) {
                EXPECT_EQ(limiter.lastReport(), atMs(*step.lastReportMsAfter));
            }
        }
    }
}

TEST(RateLimitedLogLimiterTest, StartsEmptyWithTheDefaultInterval) {
    const Limiter limiter;
    EXPECT_EQ(limiter.interval(), TimeSpan::seconds(std::int64_t{1}));
    EXPECT_FALSE(limiter.lastReport().has_value());
    EXPECT_FALSE(limiter.pending().has_value());
    EXPECT_FALSE(limiter.isFlushScheduled());
    EXPECT_EQ(limiter, Limiter(Limiter::defaultInterval));
}

TEST(RateLimitedLogLimiterTest, ExtremeInstantsSaturateInsteadOfWrapping) {
    // The largest interval with a report at the clock's origin and an event at its far end: the
    // distance does not fit a span, saturates to the largest span and equals the interval.
    Limiter limiter{TimeSpan(std::numeric_limits<std::int64_t>::max())};
    EXPECT_EQ(limiter.record("a", MonotonicInstant(0)), report(1, "a"));
    // The distance of 2^64 - 1 is about twice the largest signed 64-bit span. Cut down to that
    // span it equals the interval, and a full interval counts as elapsed, so b is reported.
    EXPECT_EQ(limiter.record("b", MonotonicInstant(std::numeric_limits<std::uint64_t>::max())), report(1, "b"));
    // From the far end back to the origin: the negative distance saturates, and so does the delay.
    EXPECT_EQ(limiter.record("c", MonotonicInstant(0)),
              Limiter::Decision(Limiter::ScheduleFlush{TimeSpan(std::numeric_limits<std::int64_t>::max())}));
}

TEST(RateLimitedLogLimiterTest, EqualityAndHashFollowPendingState) {
    Limiter first;
    Limiter second;
    first.record("a", atMs(0));
    second.record("a", atMs(0));
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::hash<Limiter>{}(first), std::hash<Limiter>{}(second));
    // An event 10 ms after the report is held, so the last report stays the same in both limiters
    // and only the pending part differs.
    second.record("b", atMs(10));
    EXPECT_NE(first, second);
    EXPECT_NE(std::hash<Limiter>{}(first), std::hash<Limiter>{}(second));
}

// ---------------------------------------------------------------------------------------------
// Change-only filter and interval gate

TEST(LogOnChangeFilterTest, AdmitsOnlyChangesAndEverythingAfterReset) {
    struct Step {
        std::optional<std::string> value; // none resets the filter
        bool admitted;
    };
    // The second x after y is admitted because the filter compares with the last admitted value
    // only, not with everything it has seen. The flag in the reset row is never read.
    const Step steps[] = {
        {"x", true}, {"x", false}, {"y", true}, {"x", true}, {"x", false}, {std::nullopt, true}, {"x", true},
    };
    LogOnChangeFilter<std::string> filter;
    for (std::size_t index = 0; index < std::size(steps); ++index) {
        SCOPED_TRACE(index);
        if (!steps[index].value) {
            filter.reset();
            EXPECT_FALSE(filter.lastAdmitted().has_value());
            continue;
        }
        EXPECT_EQ(filter.admits(*steps[index].value), steps[index].admitted);
        // This holds for refused values too, since a value is refused only when it equals the last
        // admitted one.
        EXPECT_EQ(filter.lastAdmitted(), steps[index].value);
    }
}

TEST(IntervalGateTest, AdmitsOncePerInterval) {
    struct Step {
        std::int64_t atMs;
        bool admitted;
    };
    // Exactly one interval is enough: after 1000 the gate refuses 1999 and admits 2000. Refusing
    // 500 must not move the base, or 1000 would be refused as well. 999 and -500 lie before the
    // last admitted instant and count as inside the interval.
    const Step steps[] = {
        {0, true}, {500, false}, {1000, true}, {999, false}, {1999, false}, {2000, true}, {-500, false}, {5000, true},
    };
    IntervalGate gate(TimeSpan::seconds(std::int64_t{1}));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        // Read before admits() is called, because an admitted instant replaces it.
        const std::optional<MonotonicInstant> before = gate.lastAdmitted();
        EXPECT_EQ(gate.admits(atMs(step.atMs)), step.admitted);
        // A refused instant leaves the gate as it was: dropped events are not counted.
        EXPECT_EQ(gate.lastAdmitted(), step.admitted ? std::optional(atMs(step.atMs)) : before);
    }
}

TEST(IntervalGateTest, EqualityAndHashFollowTheLastAdmittedInstant) {
    IntervalGate first(TimeSpan::seconds(std::int64_t{1}));
    IntervalGate second(TimeSpan::seconds(std::int64_t{1}));
    EXPECT_EQ(first, second);
    first.admits(atMs(0));
    EXPECT_NE(first, second);
    // Admitting the same instant brings both gates to the same state, so their hashes must agree.
    second.admits(atMs(0));
    EXPECT_EQ(std::hash<IntervalGate>{}(first), std::hash<IntervalGate>{}(second));
    EXPECT_NE(first, IntervalGate(TimeSpan::seconds(std::int64_t{2})));
}

} // namespace
} // namespace ov::log_limiters_test
