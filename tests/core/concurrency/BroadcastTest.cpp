#include "core/concurrency/Broadcast.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/Task.h"

#include "core/concurrency/StreamProbe.h"

#include <gtest/gtest.h>

#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace ov::broadcast_test {
namespace {

using testing::takeReady;
using Values = std::vector<int>;

class BroadcastTest : public ::testing::Test {
protected:
    Values take(AsyncQueue<int>& stream) { return takeReady(step, stream).values; }
    StepExecutor step;
};

struct PendingCase {
    std::int64_t limit;
    Values firstConsumerGets;
};

class BroadcastPendingReplay : public BroadcastTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(BroadcastPendingReplay, HoldsTheNewestValuesForTheFirstConsumerOnly) {
    Broadcast<int> broadcast(BroadcastReplay::pendingUntilFirstConsumer(GetParam().limit), StreamBuffering::unbounded());
    broadcast.publish(1);
    broadcast.publish(2);
    broadcast.publish(3);
    auto first = broadcast.makeStream();
    auto second = broadcast.makeStream();
    EXPECT_EQ(take(first), GetParam().firstConsumerGets);
    EXPECT_EQ(take(second), Values{});
    broadcast.publish(4);
    EXPECT_EQ(take(first), Values{4});
    EXPECT_EQ(take(second), Values{4});
    // Once a consumer has attached nothing is held any more, even with none attached.
    first = AsyncQueue<int>();
    second = AsyncQueue<int>();
    broadcast.publish(5);
    auto late = broadcast.makeStream();
    EXPECT_EQ(take(late), Values{});
}

INSTANTIATE_TEST_SUITE_P(Limits, BroadcastPendingReplay,
                         ::testing::Values(PendingCase{2, {2, 3}}, PendingCase{1, {3}}, PendingCase{0, {}},
                                           PendingCase{5, {1, 2, 3}}, PendingCase{-1, {}}));

TEST_F(BroadcastTest, LatestReplaysOnlyARecordedValue) {
    Broadcast<int> broadcast(BroadcastReplay::latest(), StreamBuffering::unbounded());
    auto early = broadcast.makeStream();
    EXPECT_EQ(take(early), Values{});
    broadcast.publish(5);
    EXPECT_EQ(take(early), Values{5});
    auto late = broadcast.makeStream();
    EXPECT_EQ(take(late), Values{5});
    broadcast.forgetLatest();
    EXPECT_EQ(broadcast.latest(), std::nullopt);
    auto afterForget = broadcast.makeStream();
    EXPECT_EQ(take(afterForget), Values{});
}

TEST_F(BroadcastTest, WithLatestStartsWithTheValue) {
    auto broadcast = Broadcast<int>::withLatest(8, StreamBuffering::bufferingNewest(1));
    EXPECT_EQ(broadcast.replay(), BroadcastReplay::latest());
    auto stream = broadcast.makeStream();
    broadcast.publish(9);
    broadcast.publish(10);
    // Keeping the newest value only, a slow consumer sees the current state, not the history.
    EXPECT_EQ(take(stream), Values{10});
}

TEST_F(BroadcastTest, NothingReplaysNothingButLatestIsStillRecorded) {
    Broadcast<int> broadcast(BroadcastReplay::nothing(), StreamBuffering::unbounded());
    broadcast.publish(1);
    auto stream = broadcast.makeStream();
    EXPECT_EQ(take(stream), Values{});
    EXPECT_EQ(broadcast.latest(), 1);
    broadcast.publish(2);
    EXPECT_EQ(take(stream), Values{2});
}

TEST_F(BroadcastTest, PublishIfChangedComparesWithLatestUnlessAnnounced) {
    Broadcast<int> broadcast(BroadcastReplay::nothing(), StreamBuffering::unbounded());
    auto stream = broadcast.makeStream();
    EXPECT_TRUE(broadcast.publishIfChanged(1));
    EXPECT_FALSE(broadcast.publishIfChanged(1));
    EXPECT_EQ(take(stream), Values{1});

    broadcast.announce(7);
    EXPECT_EQ(broadcast.latest(), 1);  // announcing records nothing
    EXPECT_EQ(take(stream), Values{7});
    // The consumers last saw 7, so the old latest value goes out again.
    EXPECT_TRUE(broadcast.publishIfChanged(1));
    EXPECT_EQ(take(stream), Values{1});
    EXPECT_FALSE(broadcast.publishIfChanged(1));
}

TEST_F(BroadcastTest, AnnounceDoesNotReachLaterConsumersOrThePendingList) {
    Broadcast<int> broadcast(BroadcastReplay::pendingUntilFirstConsumer(4), StreamBuffering::unbounded());
    broadcast.announce(3);
    broadcast.publish(4);
    auto stream = broadcast.makeStream();
    EXPECT_EQ(take(stream), Values{4});
}

TEST_F(BroadcastTest, FinishEndsStreamsAfterTheirBufferedValues) {
    auto broadcast = Broadcast<int>::withLatest(1, StreamBuffering::unbounded());
    int terminations = 0;
    auto stream = broadcast.makeStream([&] { ++terminations; });
    broadcast.publish(2);
    broadcast.finish();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(broadcast.consumerCount(), 0u);

    broadcast.publish(3);
    broadcast.announce(4);
    EXPECT_FALSE(broadcast.publishIfChanged(5));
    auto taken = takeReady(step, stream);
    EXPECT_EQ(taken.values, (Values{1, 2}));
    EXPECT_TRUE(taken.ended);

    // A stream attached after the end gets its replay, then the end, and is never entered.
    int lateTerminations = 0;
    auto late = broadcast.makeStream([&] { ++lateTerminations; });
    EXPECT_EQ(broadcast.consumerCount(), 0u);
    EXPECT_EQ(lateTerminations, 1);
    taken = takeReady(step, late);
    EXPECT_EQ(taken.values, Values{2});
    EXPECT_TRUE(taken.ended);

    broadcast.finish();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(lateTerminations, 1);
}

TEST_F(BroadcastTest, ConsumerThatStopsLeavesOnce) {
    Broadcast<int> broadcast(BroadcastReplay::nothing(), StreamBuffering::unbounded());
    int terminations = 0;
    auto kept = broadcast.makeStream();
    {
        auto dropped = broadcast.makeStream([&] { ++terminations; });
        EXPECT_EQ(broadcast.consumerCount(), 2u);
    }
    EXPECT_EQ(broadcast.consumerCount(), 1u);
    EXPECT_EQ(terminations, 1);
    broadcast.publish(1);
    broadcast.finish();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(take(kept), Values{1});
}

TEST_F(BroadcastTest, TerminationRunsWhenTheBroadcastIsGone) {
    int terminations = 0;
    std::optional<AsyncQueue<int>> stream;
    {
        Broadcast<int> broadcast(BroadcastReplay::nothing(), StreamBuffering::unbounded());
        stream.emplace(broadcast.makeStream([&] { ++terminations; }));
    }
    stream.reset();
    EXPECT_EQ(terminations, 1);
}

// How a service consumes a feed: a task on its executor iterates the stream until it ends.
TEST_F(BroadcastTest, CoroutineConsumerIteratesUntilFinish) {
    Broadcast<int> broadcast(BroadcastReplay::nothing(), StreamBuffering::unbounded());
    auto sum = std::make_shared<int>(0);
    auto done = std::make_shared<bool>(false);
    auto consumer = spawnTask(step.executor(), [stream = broadcast.makeStream(), sum, done]() mutable -> asio::awaitable<void> {
        while (auto value = co_await stream.next()) {
            *sum += *value;
        }
        *done = true;
    });
    step.runReady();
    for (int i = 1; i <= 4; ++i) {
        broadcast.publish(i);
    }
    step.runReady();
    EXPECT_EQ(*sum, 10);
    EXPECT_FALSE(*done);
    broadcast.finish();
    step.runReady();
    EXPECT_TRUE(*done);
    EXPECT_TRUE(consumer.isFinished());
}

TEST_F(BroadcastTest, CancellingTheConsumerTaskEndsItsStream) {
    Broadcast<int> broadcast(BroadcastReplay::nothing(), StreamBuffering::unbounded());
    int terminations = 0;
    auto consumer = spawnTask(step.executor(), [stream = broadcast.makeStream([&] { ++terminations; })]() mutable -> asio::awaitable<void> {
        while (co_await stream.next()) {
        }
    });
    step.runReady();
    EXPECT_EQ(broadcast.consumerCount(), 1u);
    consumer.cancel();
    step.runReady();
    EXPECT_TRUE(consumer.isFinished());
    EXPECT_EQ(broadcast.consumerCount(), 0u);
    EXPECT_EQ(terminations, 1);
}

// Publishing on one thread while consumers attach on others: with `latest`, every stream sees each
// value from its first one onwards exactly once and in order, never a repeat or a gap.
TEST_F(BroadcastTest, ConcurrentAttachSeesEachValueOnceInOrder) {
    Broadcast<int> broadcast(BroadcastReplay::latest(), StreamBuffering::unbounded());
    constexpr int last = 2000;
    std::vector<AsyncQueue<int>> streams[2];
    {
        std::jthread publisher([&] {
            for (int i = 1; i <= last; ++i) {
                broadcast.publish(i);
            }
        });
        std::jthread attachers[2] = {std::jthread([&] {
                                         for (int i = 0; i < 50; ++i) streams[0].push_back(broadcast.makeStream());
                                     }),
                                     std::jthread([&] {
                                         for (int i = 0; i < 50; ++i) streams[1].push_back(broadcast.makeStream());
                                     })};
    }
    broadcast.finish();
    for (auto& group : streams) {
        for (auto& stream : group) {
            auto taken = takeReady(step, stream);
            ASSERT_TRUE(taken.ended);
            if (taken.values.empty()) {
                ADD_FAILURE() << "a stream attached before the end saw nothing";
                continue;
            }
            for (std::size_t i = 1; i < taken.values.size(); ++i) {
                ASSERT_EQ(taken.values[i], taken.values[i - 1] + 1);
            }
            EXPECT_EQ(taken.values.back(), last);
        }
    }
}

} // namespace
} // namespace ov::broadcast_test
