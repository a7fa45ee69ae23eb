/*
 * Exercises a slot that holds one incoming connection at a time and also hands it out on a stream.
 * After each step the tests look at the causes a connection was closed with, at current(), and at
 * what a drain of the stream yields. Adopting a newer connection closes the held one; closing the
 * slot closes the held one and ends the stream. A connection that adopt() refuses is left open, so
 * closing it remains the caller's task.
 */
#include "transport/channel/ClosableConnection.h"
#include "transport/admission/IncomingConnectionSlot.h"

#include "core/concurrency/StepExecutor.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ov::incoming_connection_slot_test {
namespace {

// Closing records the cause and does nothing else, so a comparison with a one-element vector also
// proves that the connection was closed exactly once.
struct RecordingConnection final : ClosableConnection {
    std::vector<ConnectionClosureCause> closes;
    void close(const ConnectionClosureCause& cause) override { closes.push_back(cause); }
};
using Slot = IncomingConnectionSlot<RecordingConnection, ClosableConnection>;

const auto superseded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded);
const auto sessionEnded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded);

/// Drains what the slot's stream holds right now, and whether it has ended.
struct Drained {
    std::vector<std::shared_ptr<ClosableConnection>> values;
    bool ended = false;
};
Drained drain(Slot& slot) {
    StepExecutor step;
    Drained drained;
    bool waiting = true;
    // The coroutine does not run until runReady() below, and it works on the locals of this
    // function by reference.
    asio::co_spawn(step.executor(), [&]() -> asio::awaitable<void> {
        while (waiting) {
            auto value = co_await slot.stream().next();
            if (!value) {
                drained.ended = true;
                break;
            }
            drained.values.push_back(*value);
            // With nothing buffered on an open stream, another next() would wait for a value that
            // is not coming, so the loop stops here. A closed stream is asked once more, to
            // receive the empty result that marks its end.
            if (slot.stream().bufferedCount() == 0 && !slot.stream().isClosed()) {
                break;
            }
        }
    }, asio::detached);
    step.runReady();
    waiting = false;
    return drained;
}

TEST(IncomingConnectionSlotTest, AClosedSlotRefusesAndLeavesTheOfferedConnectionOpen) {
    Slot slot(true);
    auto held = std::make_shared<RecordingConnection>();
    ASSERT_TRUE(slot.adopt(held));
    slot.close(ConnectionClosureCause::linkLost());
    EXPECT_EQ(held->closes, std::vector{ConnectionClosureCause::linkLost()});

    auto late = std::make_shared<RecordingConnection>();
    EXPECT_FALSE(slot.adopt(late));
    EXPECT_TRUE(late->closes.empty());
    EXPECT_EQ(slot.current(), nullptr);
    const auto drained = drain(slot);
    EXPECT_EQ(drained.values.size(), 1U); // the one adopted before the close, then the end
    EXPECT_TRUE(drained.ended);
}

TEST(IncomingConnectionSlotTest, ANewerConnectionSupersedesTheHeldOneAndOnlyTheNewestWaitsOnTheStream) {
    Slot slot(true);
    auto first = std::make_shared<RecordingConnection>();
    auto second = std::make_shared<RecordingConnection>();
    ASSERT_TRUE(slot.adopt(first));
    ASSERT_TRUE(slot.adopt(second));
    EXPECT_EQ(first->closes, std::vector{superseded});
    EXPECT_TRUE(second->closes.empty());
    EXPECT_EQ(slot.current(), second);
    const auto drained = drain(slot);
    ASSERT_EQ(drained.values.size(), 1U);
    EXPECT_EQ(drained.values[0], second);
    EXPECT_FALSE(drained.ended);
}

TEST(IncomingConnectionSlotTest, ASlotNotAdmittingRefusesUntilSwitchedOnAndSwitchingOffClosesTheHeldOne) {
    Slot slot(false);
    auto early = std::make_shared<RecordingConnection>();
    EXPECT_FALSE(slot.adopt(early));
    EXPECT_TRUE(early->closes.empty());

    // The cause matters when admitting is switched off while a connection is held; here none is
    // held yet.
    slot.setAdmitting(true, sessionEnded);
    auto admitted = std::make_shared<RecordingConnection>();
    EXPECT_TRUE(slot.adopt(admitted));
    slot.setAdmitting(true, sessionEnded); // no change: the held one stays
    EXPECT_TRUE(admitted->closes.empty());

    slot.setAdmitting(false, sessionEnded);
    EXPECT_EQ(admitted->closes, std::vector{sessionEnded});
    EXPECT_EQ(slot.current(), nullptr);
    EXPECT_FALSE(slot.adopt(std::make_shared<RecordingConnection>()));
}

} // namespace
} // namespace ov::incoming_connection_slot_test
