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
asio::awaitable<void> decide(RunningInstances& copies, TimeSpan endWait, std::optional<OlderCopyOutcome>& outcome) {
    outcome = co_await yieldToOlderCopy(copies, endWait);
}

TEST(OlderCopyRule, ARunningCopyThatAnswersIsHandedOverWithoutWaiting) {
    const TimeSpan endWait = TimeSpan::seconds(std::int64_t{3});
    struct Case {
        const char* name;
        bool runs;
        std::vector<bool> answers;
        bool runsAfterWaiting;
        OlderCopyOutcome outcome;
        bool waitsForTheEnd;
    };
    const std::vector<Case> cases{
        {"no older copy", false, {}, false, OlderCopyOutcome::noneRuns, false},
        {"an older copy that answers", true, {true}, true, OlderCopyOutcome::cameForward, false},
        {"an older copy that is quitting and ends", true, {false}, false, OlderCopyOutcome::noneRuns, true},
        {"an older copy that answers once it is ready", true, {false, true}, true, OlderCopyOutcome::cameForward, true},
        {"an older copy that never answers", true, {false, false}, true, OlderCopyOutcome::runsBeside, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCopies copies;
        copies.runs = c.runs;
        copies.answers = c.answers;
        copies.runsAfterWaiting = c.runsAfterWaiting;
        StepExecutor step;
        std::optional<OlderCopyOutcome> outcome;
        asio::co_spawn(step.executor(), decide(copies, endWait, outcome), asio::detached);
        step.runReady();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, c.outcome);
        const bool waited = std::find(copies.waits.begin(), copies.waits.end(), endWait) != copies.waits.end();
        EXPECT_EQ(waited, c.waitsForTheEnd) << "a copy that answers is not waited for";
        for (const auto wait : copies.waits) {
            EXPECT_TRUE(wait == TimeSpan() || wait == endWait);
        }
    }
}

} // namespace
} // namespace ov::app::older_copy_rule_test
