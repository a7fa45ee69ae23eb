#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/IoRuntime.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/Task.h"

#include "core/concurrency/StreamProbe.h"

#include <gtest/gtest.h>

#include <asio/bind_executor.hpp>
#include <asio/error.hpp>
#include <asio/use_future.hpp>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ov::async_queue_test {
namespace {

using testing::takeReady;
using Values = std::vector<int>;

struct BufferingCase {
    const char* name;
    StreamBuffering buffering;
    std::vector<QueuePush> outcomes;  // of pushing 1, 2, 3, 4 with nobody waiting
    Values taken;
};

class ConcurrencyAsyncQueueBuffering : public ::testing::TestWithParam<BufferingCase> {};

TEST_P(ConcurrencyAsyncQueueBuffering, KeepsWhatThePolicySays) {
    StepExecutor step;
    AsyncQueue<int> queue(GetParam().buffering);
    std::vector<QueuePush> outcomes;
    for (int i = 1; i <= 4; ++i) {
        outcomes.push_back(queue.push(i));
    }
    EXPECT_EQ(outcomes, GetParam().outcomes);
    EXPECT_EQ(takeReady(step, queue).values, GetParam().taken);
}

constexpr auto kept = QueuePush::enqueued;
constexpr auto pushedOut = QueuePush::droppedOldest;
constexpr auto refused = QueuePush::dropped;

INSTANTIATE_TEST_SUITE_P(
    Policies, ConcurrencyAsyncQueueBuffering,
    ::testing::Values(BufferingCase{"unbounded", StreamBuffering::unbounded(), {kept, kept, kept, kept}, {1, 2, 3, 4}},
                      BufferingCase{"newest2", StreamBuffering::bufferingNewest(2), {kept, kept, pushedOut, pushedOut}, {3, 4}},
                      BufferingCase{"oldest2", StreamBuffering::bufferingOldest(2), {kept, kept, refused, refused}, {1, 2}},
                      BufferingCase{"newest0", StreamBuffering::bufferingNewest(0), {refused, refused, refused, refused}, {}},
                      BufferingCase{"oldest0", StreamBuffering::bufferingOldest(0), {refused, refused, refused, refused}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConcurrencyAsyncQueueTest, WaitingConsumerGetsTheValueWhateverTheBuffer) {
    StepExecutor step;
    AsyncQueue<int> queue(StreamBuffering::bufferingNewest(0));
    std::optional<int> got;
    queue.next(asio::bind_executor(step.executor(), [&](std::error_code, std::optional<int> value) { got = value; }));
    step.runReady();
    EXPECT_EQ(queue.push(5), QueuePush::enqueued);
    EXPECT_EQ(got, std::nullopt);  // never completed inline in the producer
    step.runReady();
    EXPECT_EQ(got, 5);
}

TEST(ConcurrencyAsyncQueueTest, CloseDeliversTheBufferThenTheEnd) {
    StepExecutor step;
    AsyncQueue<int> queue;
    int terminations = 0;
    auto feeder = queue.feeder();
    feeder.onTermination([&] { ++terminations; });
    feeder.push(1);
    feeder.push(2);
    feeder.close();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(feeder.push(3), QueuePush::closed);
    auto taken = takeReady(step, queue);
    EXPECT_EQ(taken.values, (Values{1, 2}));
    EXPECT_TRUE(taken.ended);
    feeder.close();
    EXPECT_EQ(terminations, 1);
}

TEST(ConcurrencyAsyncQueueTest, DroppedConsumerClosesTheFeedersAndTerminatesOnce) {
    int terminations = 0;
    AsyncQueue<int>::Feeder feeder;
    {
        AsyncQueue<int> queue;
        feeder = queue.feeder();
        feeder.onTermination([&] { ++terminations; });
        feeder.push(1);
    }
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(feeder.isClosed());
    EXPECT_EQ(feeder.push(2), QueuePush::closed);
    // A callback set after the end runs at once.
    int late = 0;
    feeder.onTermination([&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(ConcurrencyAsyncQueueTest, CancelledWaitLosesNoValueAndASecondWaitIsRefused) {
    StepExecutor step;
    AsyncQueue<int> queue;
    std::error_code first;
    std::error_code second;
    asio::cancellation_signal stop;
    queue.next(asio::bind_cancellation_slot(
        stop.slot(), asio::bind_executor(step.executor(), [&](std::error_code e, std::optional<int>) { first = e; })));
    queue.next(asio::bind_executor(step.executor(), [&](std::error_code e, std::optional<int>) { second = e; }));
    step.runReady();
    EXPECT_EQ(second, asio::error::already_started);
    stop.emit(asio::cancellation_type::terminal);
    step.runReady();
    EXPECT_EQ(first, asio::error::operation_aborted);
    queue.push(9);
    EXPECT_EQ(takeReady(step, queue).values, Values{9});
}

// How an actor uses a queue as its mailbox: producers push from any thread; one task on the
// actor's strand takes the messages in order until the mailbox closes.
TEST(ConcurrencyAsyncQueueTest, MailboxTakesMessagesFromManyThreadsInPerProducerOrder) {
    IoRuntime runtime(2);
    runtime.start();
    AsyncQueue<std::pair<int, int>> mailbox;  // (producer, sequence)
    auto feeder = mailbox.feeder();
    auto consumer = spawnTask(runtime.makeStrand(), [&mailbox]() -> asio::awaitable<bool> {
        int expected[3] = {0, 0, 0};
        while (auto message = co_await mailbox.next()) {
            if (message->second != expected[message->first]++) {
                co_return false;
            }
        }
        co_return expected[0] == 500 && expected[1] == 500 && expected[2] == 500;
    });
    {
        std::vector<std::jthread> producers;
        for (int p = 0; p < 3; ++p) {
            producers.emplace_back([feeder, p] {
                for (int i = 0; i < 500; ++i) {
                    feeder.push({p, i});
                }
            });
        }
    }
    feeder.close();
    auto handle = consumer.handle();
    auto inOrder = asio::co_spawn(runtime.executor(), handle.result(), asio::use_future);
    EXPECT_TRUE(inOrder.get());
}

} // namespace
} // namespace ov::async_queue_test
