#include "app/OlderCopyRule.h"

#include "core/concurrency/StepExecutor.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ov::app::older_copy_rule_test {
namespace {

/// The copies of the session as a script: whether an older copy runs at each look, whether it
/// answers each request to come forward, and every wait asked for.
class ScriptedCopies final : public RunningInstances {
public:
    asio::awaitable<bool> waitUntilNoOlderCopy(TimeSpan timeout) override {
        waits.push_back(timeout);
        if (timeout > TimeSpan()) {
            runs = runsAfterWaiting;
        }
        co_return !runs;
    }
    asio::awaitable<bool> bringOlderCopyForward() override {
        const bool answered = runs && !answers.empty() && answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        co_return answered;
    }

    bool runs = true;
    bool runsAfterWaiting = true;
    std::vector<bool> answers;
    std::vector<TimeSpan> waits;
};

/// A coroutine of its own, not a lambda: its arguments live in its frame.
asio::awaitable<void> decide(RunningInstances& copies, TimeSpan readyWait, std::optional<OlderCopyOutcome>& outcome) {
    outcome = co_await yieldToOlderCopy(copies, readyWait);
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
    };
    const std::vector<Case> cases{
        {"no older copy", false, {}, false, OlderCopyOutcome::noneRuns, 0},
        {"an older copy that answers", true, {true}, true, OlderCopyOutcome::cameForward, 0},
        {"an older copy that is quitting and ends", true, {false}, false, OlderCopyOutcome::noneRuns, 1},
        {"an older copy that answers once it is ready", true, {false, false, false, true}, true,
         OlderCopyOutcome::cameForward, 3},
        // Asked at once and after every look of the wait, then no more.
        {"an older copy that never answers", true, {}, true, OlderCopyOutcome::notAnswered, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCopies copies;
        copies.runs = c.runs;
        copies.answers = c.answers;
        copies.runsAfterWaiting = c.runsAfterWaiting;
        StepExecutor step;
        std::optional<OlderCopyOutcome> outcome;
        asio::co_spawn(step.executor(), decide(copies, readyWait, outcome), asio::detached);
        step.runReady();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, c.outcome);
        // One look at once, then the looks between the requests.
        ASSERT_FALSE(copies.waits.empty());
        EXPECT_EQ(copies.waits.front(), TimeSpan());
        EXPECT_EQ(copies.waits.size() - 1, c.looks);
        for (std::size_t at = 1; at < copies.waits.size(); ++at) {
            EXPECT_EQ(copies.waits[at], look);
        }
    }
}

} // namespace
} // namespace ov::app::older_copy_rule_test
