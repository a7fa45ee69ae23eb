#include "app/OlderCopyRule.h"

#include "core/concurrency/ManualClock.h"
#include "core/concurrency/StepExecutor.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace ov::app::older_copy_rule_test {
namespace {

/// The copies of the session as a script: whether an older copy runs at each look, whether it
/// answers each request to come forward, how long each request keeps the asker, and every wait
/// asked for. Each wait and each request moves the clock on by the time it takes.
class ScriptedCopies final : public RunningInstances {
public:
    explicit ScriptedCopies(ManualClock& clock) : clock_(clock) {}

    asio::awaitable<bool> waitUntilNoOlderCopy(TimeSpan timeout) override {
        waits.push_back(timeout);
        clock_.advance(timeout);
        if (timeout > TimeSpan()) {
            runs = runsAfterWaiting;
        }
        co_return !runs;
    }
    asio::awaitable<bool> bringOlderCopyForward() override {
        clock_.advance(askTakes);
        const bool answered = runs && !answers.empty() && answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        co_return answered;
    }

    bool runs = true;
    bool runsAfterWaiting = true;
    std::vector<bool> answers;
    TimeSpan askTakes;
    std::vector<TimeSpan> waits;

private:
    ManualClock& clock_;
};

/// A coroutine of its own, not a lambda: its arguments live in its frame.
asio::awaitable<void> decide(RunningInstances& copies, ClockService& clock, TimeSpan readyWait,
                             std::optional<OlderCopyOutcome>& outcome) {
    outcome = co_await yieldToOlderCopy(copies, clock, readyWait);
}

TEST(OlderCopyRule, ARunningCopyThatAnswersIsHandedOverWithoutWaiting) {
    const TimeSpan readyWait = TimeSpan::seconds(std::int64_t{3});
    const TimeSpan look = TimeSpan::milliseconds(std::int64_t{250});
    struct Case {
        const char* name;
        bool runs;
        std::vector<bool> answers;
        bool runsAfterWaiting;
        OlderCopyOutcome outcome;
        std::size_t looks;
        /// How long each request keeps the start (a copy that is stopped answers none in time).
        TimeSpan askTakes{};
    };
    const std::vector<Case> cases{
        {"no older copy", false, {}, false, OlderCopyOutcome::noneRuns, 0},
        {"an older copy that answers", true, {true}, true, OlderCopyOutcome::cameForward, 0},
        {"an older copy that is quitting and ends", true, {false}, false, OlderCopyOutcome::noneRuns, 1},
        {"an older copy that answers once it is ready",
         true,
         {false, false, false, true},
         true,
         OlderCopyOutcome::cameForward,
         3},
        // Asked at once and after every look of the wait, then no more.
        {"an older copy that never answers", true, {}, true, OlderCopyOutcome::notAnswered, 12},
        // The wait is the clock's: requests that each keep the start a second leave fewer looks,
        // not a longer wait.
        {"a stopped copy that keeps each request a second",
         true,
         {},
         true,
         OlderCopyOutcome::notAnswered,
         2,
         TimeSpan::seconds(std::int64_t{1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        const auto begun = clock.now();
        ScriptedCopies copies(clock);
        copies.askTakes = c.askTakes;
        copies.runs = c.runs;
        copies.answers = c.answers;
        copies.runsAfterWaiting = c.runsAfterWaiting;
        StepExecutor step;
        std::optional<OlderCopyOutcome> outcome;
        asio::co_spawn(step.executor(), decide(copies, clock, readyWait, outcome), asio::detached);
        step.runReady();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, c.outcome);
        // No request starts after the wait's end, and none but the last runs past it.
        EXPECT_LE(clock.now() - begun, readyWait + c.askTakes);
        // One look at once, then the looks between the requests.
        ASSERT_FALSE(copies.waits.empty());
        EXPECT_EQ(copies.waits.front(), TimeSpan());
        EXPECT_EQ(copies.waits.size() - 1, c.looks);
        for (std::size_t at = 1; at < copies.waits.size(); ++at) {
            EXPECT_LE(copies.waits[at], look);
        }
    }
}

} // namespace
} // namespace ov::app::older_copy_rule_test
