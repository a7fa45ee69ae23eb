/*
 * Checks two ways of passing a changing value to followers. StateBroadcast gives each follower a
 * stream to read when it likes, and keeps only the newest value for one that lags;
 * PublishedSnapshot calls its subscribers during the change itself. Both start a new follower with
 * the current value and stay silent when a change leaves the value equal.
 */
#include "application/services/PublishedSnapshot.h"
#include "application/services/StateBroadcast.h"
#include "core/concurrency/StepExecutor.h"

#include "core/concurrency/StreamProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ov::state_broadcast_test {
namespace {

using testing::takeReady;
using Ints = std::vector<int>;

class StateBroadcastTest : public ::testing::Test {
protected:
    // Takes what is ready now, so an empty result means that nothing was delivered.
    Ints takeInts(AsyncQueue<int>& stream) { return takeReady(step, stream).values; }
    StepExecutor step;
};

TEST_F(StateBroadcastTest, ANewStreamStartsWithTheCurrentValueOnly) {
    StateBroadcast<int> state(1);
    auto first = state.stream();
    EXPECT_EQ(takeInts(first), Ints{1});
    state.publish(2);
    state.publish(3);
    state.publish(4);
    auto late = state.stream();
    EXPECT_EQ(takeInts(late), Ints{4});
    // The busy follower sees only the newest of the quick changes.
    EXPECT_EQ(takeInts(first), Ints{4});
    EXPECT_EQ(state.value(), 4);
}

TEST_F(StateBroadcastTest, RepeatsAreNotDeliveredButReturnsAre) {
    StateBroadcast<int> state(1);
    auto stream = state.stream();
    EXPECT_EQ(takeInts(stream), Ints{1});
    state.publish(1);
    // An update that leaves the value alone counts as a repeat, just like publishing an equal one.
    state.update([](int&) {});
    EXPECT_EQ(takeInts(stream), Ints{});
    EXPECT_EQ(state.value(), 1);
    state.publish(2);
    EXPECT_EQ(takeInts(stream), Ints{2});
    // One was seen before, but the value in between was two, so going back is a change.
    state.publish(1);
    EXPECT_EQ(takeInts(stream), Ints{1});
    state.update([](int& value) { value += 5; });
    EXPECT_EQ(takeInts(stream), Ints{6});
}

TEST_F(StateBroadcastTest, UpdatesFromManyThreadsAreAllApplied) {
    StateBroadcast<int> state(0);
    std::vector<std::jthread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([&state] {
            for (int i = 0; i < 1000; ++i) {
                state.update([](int& value) { ++value; });
            }
        });
    }
    // Destroying a jthread joins it, so all 4 × 1000 increments are done before the value is read.
    writers.clear();
    EXPECT_EQ(state.value(), 4000);
    auto stream = state.stream();
    EXPECT_EQ(takeInts(stream), Ints{4000});
}

TEST(PublishedSnapshotTest, SendsOnlyChangesAndTheCurrentValueOnSubscription) {
    PublishedSnapshot<std::string> published("a");
    std::vector<std::string> seen;
    auto subscription = published.publisher().subscribe([&seen](const std::string& value) { seen.push_back(value); });
    EXPECT_EQ(seen, std::vector<std::string>{"a"});
    EXPECT_FALSE(published.setValue("a"));
    EXPECT_TRUE(published.setValue("b"));
    EXPECT_FALSE(published.modify([](std::string&) {}));
    EXPECT_TRUE(published.modify([](std::string& value) { value += "c"; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "bc"}));
    std::vector<std::string> late;
    auto lateSubscription = published.publisher().subscribe([&late](const std::string& value) { late.push_back(value); });
    EXPECT_EQ(late, std::vector<std::string>{"bc"});
    // Cancelling ends this subscription alone: "d" reaches the later subscriber only.
    subscription.cancel();
    published.setValue("d");
    EXPECT_EQ(seen.back(), "bc");
    EXPECT_EQ(late.back(), "d");
}

TEST(PublishedSnapshotTest, ASubscriberCancelledDuringADeliveryReceivesNothingMore) {
    PublishedSnapshot<int> published(0);
    // Declared ahead of the first callback, which captures it by reference; it is filled in
    // afterwards.
    SnapshotSubscription second;
    int secondSeen = 0;
    auto first = published.publisher().subscribe([&](const int& value) {
        if (value == 1) {
            second.cancel();
        }
    });
    second = published.publisher().subscribe([&](const int&) { ++secondSeen; });
    EXPECT_EQ(secondSeen, 1);
    // The first subscriber gets 1 and cancels the second within the same delivery, so the count
    // stays at the one initial call.
    published.setValue(1);
    EXPECT_EQ(secondSeen, 1);
}

} // namespace
} // namespace ov::state_broadcast_test
