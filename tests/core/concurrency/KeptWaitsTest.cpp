// Coroutines suspended in the project's own queues and task waits when their execution context goes
// (its threads stopped before their cancellation ran): they are destroyed with the context, as asio
// destroys the operations it keeps itself, not left alive in a cycle through their own frame.

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/Task.h"
#include "core/concurrency/detail/KeptWaits.h"

#include <gtest/gtest.h>

#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace ov::kept_waits_test {
namespace {

// The frame owns the queue and the queue keeps the wait that would resume the frame, so neither
// goes by itself; destroying the context has to break the ring.
TEST(KeptWaits, AConsumerWaitingInAQueueItsOwnFrameHoldsGoesWithTheContext) {
    // The only strong reference moves into the coroutine's lambda, so the weak pointer expires
    // exactly when those captures are destroyed.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> alive = token;
    AsyncQueue<int>::Feeder outside;
    {
        asio::io_context context;
        AsyncQueue<int> queue;
        // Taken before the queue moves into the coroutine, and kept outside the block so the
        // stream can still be probed after its consumer is gone.
        outside = queue.feeder();
        // The follower owns its stream, as every follower of a facade does; it waits on a strand.
        asio::co_spawn(asio::make_strand(context),
                       [queue = std::move(queue), token = std::move(token)]() mutable -> asio::awaitable<void> {
                           while (co_await queue.next()) {
                           }
                       },
                       asio::detached);
        // Runs the coroutine up to its wait and returns, since nothing is ever pushed while the
        // context lives.
        context.poll();
        // Guards the later check: a coroutine that had already ended would make the token expire
        // without the context's help.
        ASSERT_FALSE(alive.expired()) << "the follower is waiting";
    }
    EXPECT_TRUE(alive.expired()) << "the follower's frame outlived its context";
    EXPECT_EQ(outside.push(1), QueuePush::closed) << "the stream ended with its consumer";
}

// Here the ring runs through a task: the outer frame owns the task and also waits for its result,
// while the task itself is stuck in a queue.
TEST(KeptWaits, ACoroutineAwaitingATaskItOwnsGoesWithTheContextAndSoDoesTheTask) {
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> outerAlive = token;
    auto innerToken = std::make_shared<int>(0);
    const std::weak_ptr<int> innerAlive = innerToken;
    {
        asio::io_context context;
        const asio::any_io_executor executor = context.get_executor();
        asio::co_spawn(
            context,
            [executor, token = std::move(token), innerToken = std::move(innerToken)]() mutable -> asio::awaitable<void> {
                // Moving the inner token on leaves the outer lambda with an empty pointer, so the
                // two weak pointers report on the two coroutines separately.
                auto inner = spawnTask(executor, [innerToken = std::move(innerToken)]() -> asio::awaitable<void> {
                    // Nothing feeds this queue, so the task stays suspended here until it is
                    // destroyed.
                    AsyncQueue<int> never;
                    co_await never.next();
                });
                co_await inner.result();
            },
            asio::detached);
        context.poll();
        ASSERT_FALSE(outerAlive.expired());
        ASSERT_FALSE(innerAlive.expired());
    }
    EXPECT_TRUE(outerAlive.expired()) << "the waiting coroutine outlived its context";
    EXPECT_TRUE(innerAlive.expired()) << "the task it owned outlived its context";
}

// The task runs on one context, its waiter on another, and its owner is the test itself. The loss
// of the first context must reach the other two as a cancellation.
TEST(KeptWaits, ATaskWhoseContextGoesUnfinishedEndsAsCancelledForItsWaitersAndItsOwner) {
    std::optional<Task<void>> task;
    asio::io_context staying;
    // Stays empty if the waiter is never resumed, which tells that case apart from a wrong result
    // or error.
    std::optional<std::string> outcome;
    {
        asio::io_context going;
        task = spawnTask(going.get_executor(), []() -> asio::awaitable<void> {
            AsyncQueue<int> never;
            co_await never.next();
        });
        going.poll();
        asio::co_spawn(
            staying,
            [&]() -> asio::awaitable<void> {
                try {
                    co_await task->result();
                    outcome = "finished";
                } catch (const std::system_error& error) {
                    outcome = error.code() == asio::error::operation_aborted ? "cancelled" : "failed";
                }
            },
            asio::detached);
        // The waiter must already be suspended on the result when the other context goes at the
        // end of this block.
        staying.poll();
    }
    EXPECT_TRUE(task->isFinished());
    // An io_context that has stopped for want of work runs no handlers until it is restarted, so
    // the waiter's resumption could otherwise stay queued.
    staying.restart();
    staying.poll();
    EXPECT_EQ(outcome, std::optional<std::string>("cancelled")) << "a waiter elsewhere was left waiting";
    // The owner lets go after the context: its cancellation must post to nothing that is gone.
    task.reset();
}

// One queue is waited on from two contexts in turn. Destroying the first must drop waits bound to
// that context and leave the second's pending wait alone.
TEST(KeptWaits, AWaitOfAnotherContextStaysWhenAContextTheQueueWasOnceWaitedFromGoes) {
    AsyncQueue<int> queue;
    auto feeder = queue.feeder();
    asio::io_context staying;
    std::optional<int> first;
    std::optional<int> second;
    {
        asio::io_context going;
        queue.next(asio::bind_executor(going, [&](std::error_code, std::optional<int> value) { first = value; }));
        feeder.push(1);
        // Completes the first wait, so the queue has no wait left on this context when the next
        // one is made from the other.
        going.poll();
        queue.next(asio::bind_executor(staying, [&](std::error_code, std::optional<int> value) { second = value; }));
    }
    EXPECT_EQ(first, std::optional(1));
    // Arrives after the first context is gone, so it can reach the callback only if the second
    // wait survived.
    feeder.push(2);
    staying.poll();
    EXPECT_EQ(second, std::optional(2)) << "the wait from the other context was dropped";
}

/// A keeper that counts the shutdowns it is told of.
struct CountingKeeper final : std::enable_shared_from_this<CountingKeeper>, detail::WaitKeeper {
    void dropWaits(const asio::execution_context&) override { ++dropped; }
    int dropped = 0;
};

// Covers two opposite mistakes: registering again on every wait, and taking a new context for an
// old one because their addresses match.
TEST(KeptWaits, AKeeperRegistersOnceWithEachContextItIsWaitedFromAndAfreshWithAContextRemadeAtTheSameAddress) {
    const auto keeper = std::make_shared<CountingKeeper>();
    const auto handlerOn = [](asio::io_context& context) { return asio::bind_executor(context, [] {}); };
    asio::io_context first;
    asio::io_context second;
    // A queue followed alternately from two contexts.
    for (int turn = 0; turn < 100; ++turn) {
        // Alternating matters: a keeper that remembered just its latest context would register on
        // every turn, giving 100 entries per context instead of 1.
        keeper->keptFor(handlerOn(first), *keeper);
        keeper->keptFor(handlerOn(second), *keeper);
    }
    EXPECT_EQ(asio::use_service<detail::KeptWaits>(first).registeredCount(), 1u);
    EXPECT_EQ(asio::use_service<detail::KeptWaits>(second).registeredCount(), 1u);

    // An optional holds its object inside itself, so destroying and emplacing again builds the new
    // context at the same address.
    std::optional<asio::io_context> remade;
    remade.emplace();
    const void* const address = &*remade;
    keeper->keptFor(handlerOn(*remade), *keeper);
    remade.reset();
    // The two earlier contexts are still alive, so this single call comes from the destroyed one.
    EXPECT_EQ(keeper->dropped, 1);
    remade.emplace();
    ASSERT_EQ(static_cast<const void*>(&*remade), address);
    // If the address alone counted as proof of registration, this call would be skipped and the
    // count below would stay at 1.
    keeper->keptFor(handlerOn(*remade), *keeper);
    remade.reset();
    EXPECT_EQ(keeper->dropped, 2) << "a context made at a gone one's address never had the keeper registered";
}

} // namespace
} // namespace ov::kept_waits_test
