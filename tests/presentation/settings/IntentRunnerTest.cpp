/*
 * Drives IntentRunner through overlapping, failing and orphaned intents and checks the snapshot it
 * shows, its busy flags, its tokens and its change calls. Operations are coroutines on a
 * StepExecutor and their ends are booked through a ManualMainQueue, so neither side advances until
 * a test runs it. Closed gates hold operations midway, which lets a test look at a pending edit
 * and then choose which intent ends first. An edit shows as soon as run returns, so many checks
 * come before the first settle.
 */
#include "presentation/settings/IntentRunner.h"

#include "IntentGate.h"
#include "core/concurrency/StepExecutor.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace ov::presentation::intent_runner_test {
namespace {

using testing::IntentGate;

// Two independent fields tell an edit that replaces a value from one that merely joins another;
// comparing whole snapshots also catches a change to the field no edit touched.
struct Switches {
    int a = 0;
    int b = 0;
    friend bool operator==(const Switches&, const Switches&) = default;
};

using Runner = IntentRunner<Switches, std::string>;

Runner::Edit settingA(int value) {
    return [value](Switches& s) { s.a = value; };
}
Runner::Edit settingB(int value) {
    return [value](Switches& s) { s.b = value; };
}

class IntentRunnerTest : public ::testing::Test {
protected:
    IntentRunnerTest() {
        runner.setOnChange([this] { ++changes; });
    }

    void settle() {
        // The plus has no short circuit, so each round serves both queues. Work on one may post to
        // the other, hence the loop stops only after a round in which neither had anything to do.
        while (step.runReady() + main.pump() > 0) {
        }
    }
    /// An intent whose operation waits at `gate` and then counts itself as done.
    TaskHandle<void> start(const std::string& key, std::optional<Runner::Edit> edit, IntentGate& gate) {
        // The gate is captured by reference and has to stay alive until the operation has passed
        // it, so tests open it and settle before it leaves scope.
        return runner.run(key, std::move(edit), [&gate, this]() -> asio::awaitable<void> {
            co_await gate.pass();
            ++operationsDone;
        });
    }
    IntentGate held() {
        IntentGate gate(step.executor());
        gate.close();
        return gate;
    }

    // The queue and the executor are declared before the runner because its initializer uses them;
    // they are also destroyed after it.
    StepExecutor step;
    ManualMainQueue main;
    Runner runner{Switches{}, {main, step.executor()}};
    int changes = 0;
    int operationsDone = 0;
};

TEST_F(IntentRunnerTest, RunnerWithoutIntentsShowsTheReceivedSnapshot) {
    runner.receive({3, 4});
    EXPECT_EQ(runner.snapshot(), (Switches{3, 4}));
    EXPECT_FALSE(runner.isRunning("a"));
    // Receiving a snapshot takes no token; the count moves with run.
    EXPECT_EQ(runner.lastToken(), 0u);
    EXPECT_EQ(changes, 1);
}

// Two intents of one key overlapping, ended in either order: what shows after each end.
TEST_F(IntentRunnerTest, OverlappingIntentsOfOneKeyEndInEitherOrder) {
    struct Case {
        const char* name;
        bool firstEndsFirst;
        int shownAfterOneEnds;
        bool runningAfterOneEnds;
    };
    // Worked through: the second run replaces the first's edit under the shared key, so 2 shows
    // while both wait. If the second ends first, the value falls back to the received 0 and not to
    // the replaced 1. One intent is left either way, so the key stays busy.
    const Case cases[] = {
        {"first ends first: the second's edit stays", true, 2, true},
        {"second ends first: its own edit goes, the first's was replaced", false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runner for each case starts the tokens afresh, which is why lastToken is 2 in
        // both.
        StepExecutor localStep;
        ManualMainQueue localMain;
        Runner local{Switches{}, {localMain, localStep.executor()}};
        IntentGate first(localStep.executor());
        IntentGate second(localStep.executor());
        first.close();
        second.close();
        auto settleLocal = [&] {
            while (localStep.runReady() + localMain.pump() > 0) {
            }
        };
        auto wait = [](IntentGate& gate) { return [&gate]() -> asio::awaitable<void> { co_await gate.pass(); }; };
        auto one = local.run("a", settingA(1), wait(first));
        auto two = local.run("a", settingA(2), wait(second));
        settleLocal();
        EXPECT_EQ(local.lastToken(), 2u);
        EXPECT_EQ(local.snapshot().a, 2);
        EXPECT_TRUE(local.isRunning("a"));

        (c.firstEndsFirst ? first : second).open();
        settleLocal();
        EXPECT_EQ(local.snapshot().a, c.shownAfterOneEnds);
        EXPECT_EQ(local.isRunning("a"), c.runningAfterOneEnds);
        EXPECT_TRUE((c.firstEndsFirst ? one : two).isFinished());

        (c.firstEndsFirst ? second : first).open();
        settleLocal();
        EXPECT_EQ(local.snapshot(), Switches{});
        EXPECT_FALSE(local.isRunning("a"));
        EXPECT_TRUE(one.isFinished());
        EXPECT_TRUE(two.isFinished());
    }
}

TEST_F(IntentRunnerTest, IntentWithoutEditKeepsTheOlderEditUntilTheOlderIntentEnds) {
    auto edited = held();
    auto plain = held();
    start("a", settingA(1), edited);
    // An intent without an edit makes the key busy but must not displace the edit already pending
    // there.
    start("a", std::nullopt, plain);
    settle();
    EXPECT_EQ(runner.snapshot().a, 1);
    plain.open();
    settle();
    EXPECT_EQ(runner.snapshot().a, 1) << "the plain intent owns no edit";
    EXPECT_TRUE(runner.isRunning("a"));
    edited.open();
    settle();
    EXPECT_EQ(runner.snapshot().a, 0);
    EXPECT_FALSE(runner.isRunning("a"));
}

TEST_F(IntentRunnerTest, NewSnapshotKeepsThePendingEditOnTop) {
    auto gate = held();
    start("a", settingA(1), gate);
    runner.receive({5, 6});
    // The edit is applied again over the new base: a stays at the pending 1, while b takes the
    // received 6.
    EXPECT_EQ(runner.snapshot(), (Switches{1, 6}));
    gate.open();
    settle();
    EXPECT_EQ(runner.snapshot(), (Switches{5, 6})) << "after the end the facade's value shows";
}

TEST_F(IntentRunnerTest, EditsOfTwoKeysCombineAndTheLaterWinsAField) {
    auto gate = held();
    start("first", settingA(1), gate);
    start("second", settingB(2), gate);
    EXPECT_EQ(runner.snapshot(), (Switches{1, 2}));
    start("third", settingA(3), gate);
    EXPECT_EQ(runner.snapshot(), (Switches{3, 2}));
    gate.open();
    settle();
    EXPECT_EQ(runner.snapshot(), Switches{});
}

TEST_F(IntentRunnerTest, EveryRunReceiveAndEndTellsTheOwnerOnce) {
    auto gate = held();
    start("a", settingA(1), gate);
    EXPECT_EQ(changes, 1) << "before the operation starts";
    EXPECT_EQ(operationsDone, 0);
    runner.receive({});
    EXPECT_EQ(changes, 2);
    start("b", std::nullopt, gate);
    EXPECT_EQ(changes, 3);
    gate.open();
    settle();
    EXPECT_EQ(operationsDone, 2);
    // One call for each of the two runs, one for receive and one for each of the two ends make
    // five.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(runner.lastToken(), 2u);
}

TEST_F(IntentRunnerTest, FailedOperationUndoesItsEditAndClearsTheBusyFlag) {
    auto task = runner.run("a", settingA(1), []() -> asio::awaitable<void> {
        throw std::runtime_error("refused");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of travelling through the awaitable.
        co_return;
    });
    EXPECT_EQ(runner.snapshot().a, 1);
    settle();
    EXPECT_EQ(runner.snapshot().a, 0);
    EXPECT_FALSE(runner.isRunning("a"));
    ASSERT_TRUE(task.isFinished());
    bool rethrown = false;
    asio::co_spawn(step.executor(), task.result(), [&](std::exception_ptr error) { rethrown = error != nullptr; });
    settle();
    EXPECT_TRUE(rethrown);
}

TEST_F(IntentRunnerTest, TaskEndsOnlyAfterTheEndWasBookedAndCarriesTheValue) {
    auto task = runner.run("a", settingA(1), []() -> asio::awaitable<int> { co_return 42; });
    // Only the step side runs here, so the operation has returned 42 while its end still waits in
    // the main queue.
    step.runReady();
    EXPECT_FALSE(task.isFinished()) << "the end is still to be booked on the main thread";
    EXPECT_TRUE(runner.isRunning("a"));
    settle();
    EXPECT_TRUE(task.isFinished());
    int value = 0;
    asio::co_spawn(step.executor(), task.result(), [&](std::exception_ptr, int result) { value = result; });
    settle();
    EXPECT_EQ(value, 42);
}

TEST_F(IntentRunnerTest, OperationOutlivingTheRunnerRunsToItsEndWithoutTouchingIt) {
    auto gate = held();
    std::optional<Runner> shortLived(std::in_place, Switches{}, IntentEnvironment{main, step.executor()});
    int shortChanges = 0;
    shortLived->setOnChange([&] { ++shortChanges; });
    bool ran = false;
    auto task = shortLived->run("a", settingA(1), [&]() -> asio::awaitable<void> {
        co_await gate.pass();
        ran = true;
    });
    // Lets the operation reach the gate before the runner is destroyed, so that it is truly
    // suspended at that moment.
    settle();
    shortLived.reset();
    gate.open();
    settle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(task.isFinished());
    // The single call came from run; the end after the reset reports to nobody.
    EXPECT_EQ(shortChanges, 1);
}

} // namespace
} // namespace ov::presentation::intent_runner_test
