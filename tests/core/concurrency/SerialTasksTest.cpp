/*
 * Drives a queue of coroutine jobs by hand to check that they run strictly one after another. Jobs
 * stop at gates the test opens by pushing a value, and watcher tasks turn each awaited result into
 * a string. Nothing is expected to have progressed until runReady is called, so the tests enqueue,
 * push or cancel first, then run, then compare the log and the results.
 */
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/SerialTasks.h"
#include "core/concurrency/StepExecutor.h"

#include <gtest/gtest.h>

#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ov::serial_tasks_test {
namespace {

class SerialTasksTest : public ::testing::Test {
protected:
    // A job that logs its start, waits until the test opens its gate, logs its end and returns `id`.
    auto gatedJob(int id, AsyncQueue<int>& gate) {
        // The gate is captured by reference, so it must outlive the job.
        return [this, id, &gate]() -> asio::awaitable<int> {
            // Shows whether cancellation was requested before the body began, which the log then
            // marks on the start entry.
            const auto state = co_await asio::this_coro::cancellation_state;
            log.push_back("start " + std::to_string(id) + (state.cancelled() != asio::cancellation_type::none ? " cancelled" : ""));
            // A job cancelled while suspended here leaves by exception, so its end entry is never
            // logged. A value already in the gate lets even a job cancelled beforehand pass.
            co_await gate.next();
            log.push_back("end " + std::to_string(id));
            co_return id;
        };
    }

    // Awaits `handle` on the step executor; the outcome lands in `outcome`.
    template <class R>
    void await(TaskHandle<R> handle, std::string& outcome) {
        // The task is stored in the fixture so that it stays owned while the test goes on. It
        // writes through a reference, so the outcome string must still exist whenever the steps
        // run.
        watchers.push_back(spawnTask(step.executor(), [handle, &outcome]() -> asio::awaitable<void> {
            try {
                outcome = std::to_string(co_await handle.result());
            } catch (const std::system_error& error) {
                // Keeps cancellation apart from other system errors; an outcome still empty means
                // the job has not finished.
                outcome = error.code() == asio::error::operation_aborted ? "aborted" : "failed";
            }
        }));
    }

    // Declared first and therefore destroyed last, after the watcher tasks that run on it.
    StepExecutor step;
    std::vector<std::string> log;
    std::vector<Task<void>> watchers;
};

TEST_F(SerialTasksTest, JobsStartInOrderEachAfterThePreviousCompleted) {
    SerialTasks serial(step.executor());
    AsyncQueue<int> gates[3];
    auto first = serial.enqueue(gatedJob(1, gates[0]));
    auto second = serial.enqueue(gatedJob(2, gates[1]));
    auto third = serial.enqueue(gatedJob(3, gates[2]));
    std::string results[3];
    await(first, results[0]);
    await(second, results[1]);
    await(third, results[2]);
    step.runReady();
    EXPECT_EQ(log, std::vector<std::string>{"start 1"});

    // Opening the later gates first changes nothing: order is submission order.
    gates[2].push(0);
    gates[1].push(0);
    step.runReady();
    EXPECT_EQ(log, std::vector<std::string>{"start 1"});

    // The later gates already hold their values, so opening this one lets a single runReady carry
    // the three jobs through to the end.
    gates[0].push(0);
    step.runReady();
    EXPECT_EQ(log, (std::vector<std::string>{"start 1", "end 1", "start 2", "end 2", "start 3", "end 3"}));
    EXPECT_EQ(results[0], "1");
    EXPECT_EQ(results[1], "2");
    EXPECT_EQ(results[2], "3");
}

TEST_F(SerialTasksTest, CancelLastCancelsOnlyTheNewestJobWhichStillRunsInTurn) {
    SerialTasks serial(step.executor());
    AsyncQueue<int> gates[3];
    auto first = serial.enqueue(gatedJob(1, gates[0]));
    auto second = serial.enqueue(gatedJob(2, gates[1]));
    auto third = serial.enqueue(gatedJob(3, gates[2]));
    // Called before any job has started, so the newest one, job 3, is cancelled while still in
    // line.
    serial.cancelLast();
    std::string results[3];
    await(first, results[0]);
    await(second, results[1]);
    await(third, results[2]);
    gates[2].push(0);  // the cancelled job does not wait for its gate in vain
    step.runReady();
    EXPECT_EQ(log, std::vector<std::string>{"start 1"});

    gates[0].push(0);
    gates[1].push(0);
    step.runReady();
    // The cancelled job keeps its place: it starts after job 2 has ended, sees the request, and
    // still runs its body.
    EXPECT_EQ(log, (std::vector<std::string>{"start 1", "end 1", "start 2", "end 2", "start 3 cancelled", "end 3"}));
    EXPECT_EQ(results[0], "1");
    EXPECT_EQ(results[1], "2");
    // Cancellation is a request to the body and not a verdict on the result: this body finished,
    // so its value is delivered.
    EXPECT_EQ(results[2], "3");
}

TEST_F(SerialTasksTest, CancelLastInterruptsTheRunningJobAndLaterJobsStillRun) {
    SerialTasks serial(step.executor());
    AsyncQueue<int> gates[2];
    auto first = serial.enqueue(gatedJob(1, gates[0]));
    std::string results[2];
    await(first, results[0]);
    step.runReady();
    // Job 1 is now suspended at its gate, so the request breaks that wait and the waiter gets
    // operation_aborted.
    serial.cancelLast();
    step.runReady();
    EXPECT_EQ(results[0], "aborted");

    auto second = serial.enqueue(gatedJob(2, gates[1]));
    await(second, results[1]);
    gates[1].push(0);
    step.runReady();
    EXPECT_EQ(results[1], "2");
    // No end entry for job 1, yet job 2 ran: an interrupted job frees the line for the next.
    EXPECT_EQ(log, (std::vector<std::string>{"start 1", "start 2", "end 2"}));

    // Cancelling after the last job completed has no effect.
    serial.cancelLast();
    step.runReady();
    EXPECT_EQ(results[1], "2");
}

TEST_F(SerialTasksTest, RunWaitsForTheResultAndCallerCancellationLeavesTheJobRunning) {
    SerialTasks serial(step.executor());
    AsyncQueue<int> gate;
    std::string outcome;
    auto caller = spawnTask(step.executor(), [&]() -> asio::awaitable<void> {
        try {
            outcome = std::to_string(co_await serial.run(gatedJob(1, gate)));
        } catch (const std::system_error&) {
            outcome = "caller stopped";
        }
    });
    step.runReady();
    // Ends the caller's wait alone; the job it submitted stays suspended at its gate.
    caller.cancel();
    step.runReady();
    EXPECT_EQ(outcome, "caller stopped");

    // The abandoned job is still there to take this value, as its end entry in the log shows.
    gate.push(0);
    step.runReady();
    EXPECT_EQ(log, (std::vector<std::string>{"start 1", "end 1"}));

    // Shows that the line is free again after a job whose caller had left.
    auto second = spawnTask(step.executor(), [&]() -> asio::awaitable<void> {
        outcome = std::to_string(co_await serial.run([]() -> asio::awaitable<int> { co_return 42; }));
    });
    step.runReady();
    EXPECT_EQ(outcome, "42");
}

TEST_F(SerialTasksTest, JobsFromManyThreadsRunOneAtATime) {
    // Jobs submitted from several threads, each suspending halfway: never two inside at once.
    SerialTasks serial(step.executor());
    auto inside = std::make_shared<int>(0);
    auto most = std::make_shared<int>(0);
    auto done = std::make_shared<int>(0);
    {
        // The inner block joins the submitters at its end, so the 60 jobs are enqueued before the
        // steps run.
        std::vector<std::jthread> submitters;
        for (int t = 0; t < 3; ++t) {
            submitters.emplace_back([&] {
                for (int i = 0; i < 20; ++i) {
                    serial.enqueue([inside, most, done]() -> asio::awaitable<int> {
                        *most = std::max(*most, ++*inside);
                        // Suspends in the middle of the job, where an overlap would show: a second
                        // job entering now would raise the inside count, and so the maximum, to 2.
                        co_await asio::post(asio::use_awaitable);
                        --*inside;
                        ++*done;
                        co_return 0;
                    });
                }
            });
        }
    }
    step.runReady();
    // 3 threads times 20 jobs; this also rules out a maximum of 1 that came from jobs being lost.
    EXPECT_EQ(*done, 60);
    EXPECT_EQ(*most, 1);
}

} // namespace
} // namespace ov::serial_tasks_test
