/*
 * Checks the queue that feeds a display session: when it may retire, how it limits what computers
 * can put into it, and what the session does when a connection exceeds that limit. The first tests
 * use a bare mailbox and read it with a coroutine on a step executor. The later ones go through a
 * running session, where each input taken is followed by one settle pass.
 */
#include "SessionTestKit.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <gmock/gmock.h>

namespace ov::testing::display_session_mailbox_test {
namespace {

// Builds just enough of a greeted connection for bind(): a fake peer, a scripted handshake and
// both instants at zero. No session is involved, so the count of bound connections changes only
// through the calls the test makes.
GreetedConnection mailboxGreeted(std::uint8_t n, asio::any_io_executor executor) {
    const ConnectionID id = sessionConnection(n);
    return GreetedConnection{id, std::make_shared<FakeDisplayPeerConnection>(executor, FakePeerConnection::Facts{}),
                             std::make_shared<ScriptedHandshake>(id, LinkKind::wifi, session::SharedFeatures{}),
                             computerGreetingMessage(1),
                             std::make_shared<LockedValue<MonotonicInstant>>(MonotonicInstant(0)), MonotonicInstant(0)};
}

TEST(DisplaySessionMailboxBinding, RetiresOnlyWhenDormantAndIdleAndThenNeverBinds) {
    StepExecutor step;
    DisplaySessionMailbox mailbox;
    EXPECT_TRUE(mailbox.bind(mailboxGreeted(1, step.executor())));
    mailbox.setDormant(true);
    EXPECT_FALSE(mailbox.retireIfIdle()) << "a connection is still bound";
    mailbox.release();
    mailbox.release();  // a release without a bind leaves the count at zero
    EXPECT_EQ(mailbox.boundConnections(), 0);
    // Both conditions hold for the first time: dormant was set above, and the count is back at
    // zero. Retiring is final, so the bind that follows is refused and leaves the count unchanged.
    EXPECT_TRUE(mailbox.retireIfIdle());
    EXPECT_FALSE(mailbox.retireIfIdle()) << "only the call that retired it says so";
    EXPECT_FALSE(mailbox.bind(mailboxGreeted(2, step.executor())));
    EXPECT_EQ(mailbox.boundConnections(), 0);
}

TEST(DisplaySessionMailboxBinding, NotDormantIsNeverRetired) {
    DisplaySessionMailbox mailbox;
    EXPECT_FALSE(mailbox.retireIfIdle());
    mailbox.setDormant(true);
    // Dormancy can be withdrawn. Nothing is bound in this test, so the missing dormancy alone
    // prevents retirement.
    mailbox.setDormant(false);
    EXPECT_FALSE(mailbox.retireIfIdle());
}

TEST(DisplaySessionMailboxBounds, ComputerInputsBeyondTheLimitAreDroppedAndTheConnectionReportedOnce) {
    StepExecutor step;
    DisplaySessionMailbox mailbox;
    const ConnectionID flooder = sessionConnection(1);
    // Fills the computers' share exactly. The last of these inputs still fits, and the next one is
    // the first to be refused.
    for (std::size_t i = 0; i < DisplaySessionMailbox::computerInputLimit; ++i) {
        ASSERT_TRUE(mailbox.yield(SessionInputs::Message{flooder, wire::HealthBeat{}, MonotonicInstant(0)}));
    }
    // The first refusal queues a Flooded input for the connection; the second adds nothing, which
    // the count of 1 further down proves.
    EXPECT_FALSE(mailbox.yield(SessionInputs::Message{flooder, wire::HealthBeat{}, MonotonicInstant(0)}));
    EXPECT_FALSE(mailbox.yield(SessionInputs::Message{flooder, wire::HealthBeat{}, MonotonicInstant(0)}));
    // The display's own inputs are always kept.
    EXPECT_TRUE(mailbox.yield(SessionInputs::LockChanged{true}));
    // Neither the Flooded input nor the lock change counts towards the computers' share, so the
    // number stays at the limit.
    EXPECT_EQ(mailbox.queuedFromComputers(), DisplaySessionMailbox::computerInputLimit);

    std::vector<std::size_t> kinds;
    asio::co_spawn(step.executor(), [&]() -> asio::awaitable<void> {
        // The queue holds the limit's worth of messages, one Flooded and one LockChanged, hence
        // limit + 2. Asking for one more would leave the coroutine suspended.
        for (std::size_t i = 0; i < DisplaySessionMailbox::computerInputLimit + 2; ++i) {
            if (auto input = co_await mailbox.next()) {
                kinds.push_back(input->index());
            }
        }
    }, asio::detached);
    step.runReady();
    ASSERT_EQ(kinds.size(), DisplaySessionMailbox::computerInputLimit + 2);
    // The inputs are compared by variant index, so only their kind matters and not what they
    // carry.
    const auto flooded = DisplaySessionInput(SessionInputs::Flooded{flooder}).index();
    const auto locked = DisplaySessionInput(SessionInputs::LockChanged{}).index();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), flooded), 1);
    EXPECT_EQ(kinds.back(), locked) << "order of yields is kept";
    EXPECT_EQ(mailbox.queuedFromComputers(), 0u);
    // Room again: the computer's inputs are kept once the session caught up.
    EXPECT_TRUE(mailbox.yield(SessionInputs::Message{flooder, wire::HealthBeat{}, MonotonicInstant(0)}));
}

class DisplaySessionFlood : public SessionFixture {};

TEST_F(DisplaySessionFlood, FloodingConnectionIsClosedAsAProtocolViolation) {
    startSession();
    auto peer = connect(1);
    // The condition is <=, so one message more than the limit is yielded. There is no run() inside
    // the loop: the session would otherwise take inputs out in between and the limit would not be
    // reached.
    for (std::size_t i = 0; i <= DisplaySessionMailbox::computerInputLimit; ++i) {
        yield(SessionInputs::Message{sessionConnection(1), wire::HealthBeat{}, clock->now()});
    }
    run();
    EXPECT_EQ(peer->closureCause(),
              ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::protocolViolation));
    EXPECT_FALSE(session->isAdopted(sessionConnection(1)));
    EXPECT_TRUE(log->contains("sends faster than its inputs are handled"));
}

TEST_F(DisplaySessionFlood, EveryInputIsFollowedByOneSettlePass) {
    startSession();
    // Read after the start, whose own passes do not count. The four inputs below change little or
    // nothing, yet each must add exactly one pass.
    const auto before = session->settlePasses();
    yield(SessionInputs::Reconnect{});             // no live connection: nothing to do
    yield(SessionInputs::PictureMissed{sessionConnection(9)});  // not adopted
    yield(SessionInputs::LockChanged{true});
    yield(SessionInputs::LockChanged{true});       // repeated fact
    run();
    EXPECT_EQ(session->settlePasses(), before + 4);
}

TEST_F(DisplaySessionFlood, QuitAfterTheMailboxFinishedReturnsAtOnce) {
    startSession();
    session->mailbox()->finish();
    run();
    bool returned = false;
    // With the mailbox finished, no input can carry the quit to the session any more. The flag is
    // set only if quit() returns instead of waiting for an answer.
    asio::co_spawn(step.executor(), [&]() -> asio::awaitable<void> {
        co_await session->quit();
        returned = true;
    }, asio::detached);
    run();
    EXPECT_TRUE(returned);
}

} // namespace
} // namespace ov::testing::display_session_mailbox_test
