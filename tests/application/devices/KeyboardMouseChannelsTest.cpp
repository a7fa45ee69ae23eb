/*
 * Checks how keyboard and mouse samples are queued, merged, limited and sent per computer, and how
 * each event is converted for the wire. A channel hands over one message at a time; the rest waits
 * until the wire executor runs that write's completion, which starts the next message. Tests
 * therefore choose the moment a write completes, and can replace the connection, change the status
 * or overfill the queue while one is in flight. A channel follows its connection, while the notice
 * of first input and the last forward time belong to the session.
 */
#include "application/devices/KeyboardMouseChannels.h"

#include "application/devices/KeyboardMouseWireSample.h"
#include "core/concurrency/StepExecutor.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakeDisplayPeerConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ov::keyboard_mouse_channels_test {
namespace {

using testing::FakeDisplayPeerConnection;

MonotonicInstant kmAt(std::int64_t milliseconds) { return MonotonicInstant() + TimeSpan::milliseconds(milliseconds); }

// The distance is a fraction of the picture, so 0.01 becomes 10'000 millionths on the wire.
KeyboardMouseSample kmMove(double dx, std::int64_t ms) {
    return {KeyboardMouseEvent::Move{PictureDelta{dx, 0}}, KeyModifiers(), kmAt(ms)};
}
KeyboardMouseSample kmKey(bool down, std::uint16_t usage, std::int64_t ms) {
    if (down) {
        return {KeyboardMouseEvent::KeyDown{KeyUsage(usage)}, KeyModifiers(), kmAt(ms)};
    }
    return {KeyboardMouseEvent::KeyUp{KeyUsage(usage)}, KeyModifiers(), kmAt(ms)};
}

/// The book with one computer on a sealed connection whose writes complete only when the test
/// runs the wire's queue.
class KeyboardMouseChannelsTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeDisplayPeerConnection> makeConnection(bool sealed = true) {
        auto connection = std::make_shared<FakeDisplayPeerConnection>(
            wire.executor(), FakeDisplayPeerConnection::Facts{},
            FakeDisplayPeerConnection::DisplayFacts{sealed, std::nullopt, std::nullopt});
        // Called when a message is handed over, before its write completes. Every connection made
        // here appends to the same list, so sent counts messages across replaced connections.
        connection->onSend([this](const wire::ControlMessage& message) {
            if (const auto* input = message.as<wire::KeyboardMouseInput>()) {
                sent.push_back(input->samples);
            }
        });
        return connection;
    }

    void SetUp() override {
        channels->observe([this] { ++changes; });
        connection = makeConnection();
        channels->update(computer, connection, false, std::nullopt, nullptr);
        // A channel on a new connection starts as waiting; samples are taken once the computer has
        // stated that it is ready.
        channels->stated(KeyboardMouseStatus::ready, computer);
        // Setting up caused changes of its own. Resetting the count lets each test compare against
        // its own changes alone.
        changes = 0;
    }

    /// Lets every handed-over message be written.
    void completeWrites() { wire.runReady(); }

    StepExecutor wire;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<KeyboardMouseChannels> channels = KeyboardMouseChannels::make(log);
    InstallationID computer = InstallationID::random();
    std::shared_ptr<FakeDisplayPeerConnection> connection;
    std::vector<std::vector<wire::WireKeyboardMouseSample>> sent;
    int changes = 0;
};

TEST_F(KeyboardMouseChannelsTest, MovesWhileAMessageIsInFlightMergeIntoOne) {
    const std::vector first{kmMove(0.01, 1)};
    ASSERT_TRUE(channels->send(first, computer));
    // These moves find the first message still in flight and are added together in the queue: ten
    // times 0.001 is 0.01. The merged sample counts as forwarded at the time of the last one, 2 +
    // 9 = 11 ms.
    for (int i = 0; i < 10; ++i) {
        const std::vector more{kmMove(0.001, 2 + i)};
        ASSERT_TRUE(channels->send(more, computer));
    }
    ASSERT_EQ(sent.size(), 1u);  // one in flight at a time
    completeWrites();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[1].size(), 1u);
    const auto& merged = std::get<wire::WireKeyboardMouseEvent::Move>(sent[1][0].event.value);
    EXPECT_EQ(merged.dx, 10'000);  // ten thousandths of the picture in millionths
    EXPECT_EQ(channels->lastForward(computer), kmAt(11));
}

TEST_F(KeyboardMouseChannelsTest, AHundredSamplesTravelAsSixtyFourThenThirtySix) {
    // Occupies the channel, so that the hundred samples below all have to queue.
    const std::vector first{kmKey(true, 4, 0)};
    channels->send(first, computer);
    std::vector<KeyboardMouseSample> keys;
    for (int i = 0; i < 100; ++i) {
        // Alternates release and press, starting with a release because the key is already down.
        // Key events are not merged as moves are, so all hundred remain and the limit of 64
        // samples in a message shows.
        keys.push_back(kmKey(i % 2 == 1, 4, i + 1));
    }
    channels->send(keys, computer);
    completeWrites();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].size(), 64u);
    EXPECT_EQ(sent[2].size(), 36u);
    completeWrites();
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(KeyboardMouseChannelsTest, NeedsPermissionDropsTheQueueAndRefusesUntilReady) {
    const std::vector one{kmKey(true, 4, 0)};
    channels->send(one, computer);
    // The first sample is in flight and this one is queued; only the queued one can still be
    // dropped.
    channels->send(one, computer);
    channels->stated(KeyboardMouseStatus::needsPermission, computer);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(channels->send(one, computer));
    completeWrites();
    EXPECT_EQ(sent.size(), 1u);  // the queued sample went with the queue
    channels->stated(KeyboardMouseStatus::ready, computer);
    EXPECT_TRUE(channels->send(one, computer));
    // Goes out at once, without completing another write, so the dropped queue left the channel
    // free.
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(KeyboardMouseChannelsTest, TheSameConnectionRefreshesOnlyTheClockOffset) {
    const std::vector one{kmKey(true, 4, 1000)};
    channels->send(one, computer);
    // Same connection, so the caps lock argument is ignored, the status stays ready and no
    // observer is called. Only the offset is taken: the next sample, made at 1000 ms, carries
    // 1500, while the one already sent carries no time.
    channels->update(computer, connection, true, ClockOffsetEstimate{TimeSpan::milliseconds(500), TimeSpan()}, nullptr);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(channels->takesCapsLockKey(computer));
    EXPECT_EQ(channels->status(computer), KeyboardMouseStatus::ready);
    channels->send(one, computer);
    completeWrites();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0].time, std::nullopt);
    EXPECT_EQ(sent[1][0].time, kmAt(1500));

    auto other = makeConnection();
    // A different connection makes a new channel: this time the caps lock argument counts, and the
    // computer has to state its status again.
    channels->update(computer, other, true, std::nullopt, nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(channels->status(computer), KeyboardMouseStatus::waiting);
    EXPECT_TRUE(channels->takesCapsLockKey(computer));
}

TEST_F(KeyboardMouseChannelsTest, AnUnsealedControlConnectionRemovesTheChannel) {
    channels->update(computer, makeConnection(false), false, std::nullopt, nullptr);
    EXPECT_EQ(channels->status(computer), KeyboardMouseStatus::unavailable);
    EXPECT_EQ(changes, 1);
    const std::vector one{kmKey(true, 4, 0)};
    EXPECT_FALSE(channels->send(one, computer));
    // An empty list counts as sent even for a computer that has no channel, since there is nothing
    // to lose.
    EXPECT_TRUE(channels->send(std::span<const KeyboardMouseSample>(), InstallationID::random()));
}

TEST_F(KeyboardMouseChannelsTest, InputIsNoticedOnceAndAgainAfterTheSessionEnds) {
    const auto waitingComputer = InstallationID::random();
    channels->update(waitingComputer, makeConnection(), false, std::nullopt, nullptr);
    // While the status is still waiting there is nothing to report for this computer.
    EXPECT_EQ(channels->noticeInput(waitingComputer), std::nullopt);

    EXPECT_EQ(channels->noticeInput(computer), KeyboardMouseStatus::ready);
    EXPECT_EQ(channels->noticeInput(computer), std::nullopt);
    channels->update(computer, makeConnection(), false, std::nullopt, nullptr);  // a replaced channel is not a new session
    channels->stated(KeyboardMouseStatus::ready, computer);
    EXPECT_EQ(channels->noticeInput(computer), std::nullopt);

    // Leaves a last forward time behind, so that the check after ended shows it being cleared and
    // not merely unset.
    const std::vector one{kmKey(true, 4, 7)};
    channels->send(one, computer);
    // Ending the session clears both the last forward time and the mark that input was noticed,
    // which is why the next ready channel reports again. Replacing the connection above kept that
    // mark.
    channels->ended(computer);
    EXPECT_EQ(channels->lastForward(computer), std::nullopt);
    channels->update(computer, makeConnection(), false, std::nullopt, nullptr);
    channels->stated(KeyboardMouseStatus::ready, computer);
    EXPECT_EQ(channels->noticeInput(computer), KeyboardMouseStatus::ready);
}

TEST_F(KeyboardMouseChannelsTest, AMessageThatCannotBeHandedOverKeepsItsReleases) {
    connection->failNextEncoding();
    const std::vector typed{kmKey(true, 4, 1), kmMove(0.1, 2), kmKey(false, 4, 3)};
    // Accepted although nothing could be encoded. The press and the move are lost, but the release
    // is kept: without it, a key the computer believes to be held would stay down.
    ASSERT_TRUE(channels->send(typed, computer));
    EXPECT_TRUE(sent.empty());
    const std::vector next{kmKey(true, 5, 4)};
    ASSERT_TRUE(channels->send(next, computer));  // not stuck writing
    ASSERT_EQ(sent.size(), 1u);
    // The kept release goes first, ahead of the new press.
    ASSERT_EQ(sent[0].size(), 2u);
    EXPECT_EQ(sent[0][0].event, (wire::WireKeyboardMouseEvent{wire::WireKeyboardMouseEvent::KeyUp{4}}));
    EXPECT_EQ(sent[0][1].event, (wire::WireKeyboardMouseEvent{wire::WireKeyboardMouseEvent::KeyDown{5}}));
}

TEST_F(KeyboardMouseChannelsTest, AWriteThatNeverCompletesIsReportedAndBoundsTheQueue) {
    const std::vector down{kmKey(true, 4, 0)};
    channels->send(down, computer);
    std::size_t accepted = 0;
    for (int i = 1; i <= 600; ++i) {
        // Odd numbers release and even ones press, following on from the press in flight, so the
        // queue fills with key events that cannot merge.
        const std::vector one{kmKey(i % 2 == 0, 4, i)};
        accepted += channels->send(one, computer) ? 1 : 0;
    }
    // The count leaves out the press in flight. One send beyond stallingQueue still returns true,
    // and the sends after it are refused.
    EXPECT_EQ(accepted, KeyboardMouseChannels::stallingQueue + 1);
    EXPECT_EQ(channels->status(computer), KeyboardMouseStatus::waiting);
    // All the refused sends together cause one change, not one each.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(log->contains("are not being written"));

    completeWrites();  // the stuck write finally completes: the releases go out, the channel is ready again
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[1].size(), 1u);  // one release per key held, not one per lost sample
    EXPECT_EQ(sent[1][0].event, (wire::WireKeyboardMouseEvent{wire::WireKeyboardMouseEvent::KeyUp{4}}));
    EXPECT_EQ(channels->status(computer), KeyboardMouseStatus::ready);
    EXPECT_EQ(changes, 2);
}

TEST_F(KeyboardMouseChannelsTest, ACompletionForAReplacedChannelLeavesTheNewOneAlone) {
    const std::vector one{kmKey(true, 4, 0)};
    channels->send(one, computer);
    auto other = makeConnection();
    channels->update(computer, other, false, std::nullopt, nullptr);
    channels->stated(KeyboardMouseStatus::ready, computer);
    // In flight on the new connection while the old connection's write is also unfinished. Both
    // use the same wire executor, so the run below completes both.
    channels->send(one, computer);
    channels->send(one, computer);  // queued behind the new channel's write
    completeWrites();               // the old completion must not start a second write on the new channel
    // One message went to the old connection and two to the new one.
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(other->sentCount(), 2);
}

TEST(KeyboardMouseWireSampleTest, ConvertsEachEventToItsWireForm) {
    struct Case {
        KeyboardMouseEvent event;
        wire::WireKeyboardMouseEvent expected;
    };
    using E = KeyboardMouseEvent;
    using W = wire::WireKeyboardMouseEvent;
    // Fractions become millionths held within a range: 1.5 is cut to 1'000'000, -0.1 and a value
    // that is not a number give 0, and a move of 20 is cut to 10'000'000. A move of -0.0000005 is
    // half a millionth and rounds away from zero to -1, so it is not lost.
    const Case cases[] = {
        {E::Point{NormalizedPoint{0.25, 1.5}}, W{W::Point{wire::WirePicturePoint{250'000, 1'000'000}}}},
        {E::Point{NormalizedPoint{std::nan(""), -0.1}}, W{W::Point{wire::WirePicturePoint{0, 0}}}},
        {E::Move{PictureDelta{-0.0000005, 20}}, W{W::Move{-1, 10'000'000}}},
        {E::ButtonDown{DesktopPointerButton::right}, W{W::Down{wire::WireMouseButton::right}}},
        {E::ButtonUp{DesktopPointerButton::forward}, W{W::Up{wire::WireMouseButton::forward}}},
        {E::Magnify{GesturePhase::changed, 2.0}, W{W::Magnify{wire::WireGesturePhase::changed, 1'000'000}}},
        {E::KeyDown{KeyUsage(0x2c)}, W{W::KeyDown{0x2c}}},
        {E::KeyUp{KeyUsage(0xe1)}, W{W::KeyUp{0xe1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wireKeyboardMouseSample({c.event, KeyModifiers(), MonotonicInstant()}, std::nullopt).event, c.expected);
    }
    // Scroll distances pass through unscaled, unlike points and moves, and the gesture and
    // momentum phases are carried separately.
    const DesktopScroll scroll{DesktopScrollUnit::pixel, -3, 7, GesturePhase::began, MomentumPhase::ended};
    const auto wireScroll = wireKeyboardMouseSample({E::Scroll{scroll}, KeyModifiers(), MonotonicInstant()}, std::nullopt);
    EXPECT_EQ(wireScroll.event, (W{W::Scroll{wire::WireScrollUnit::pixel, -3, 7, wire::WireGesturePhase::began,
                                              wire::WireMomentumPhase::ended}}));

    // The offset is added to the sample's time, so 10 ms with an offset of -4 ms gives 6 ms. The
    // combined modifier flags become a set with one entry for each key.
    const auto timed = wireKeyboardMouseSample({E::KeyDown{KeyUsage(4)}, KeyModifiers::shift | KeyModifiers::capsLock, kmAt(10)},
                                               TimeSpan::milliseconds(-4));
    EXPECT_EQ(timed.time, kmAt(6));
    EXPECT_EQ(timed.modifiers, (wire::WireKeyModifiers{wire::WireKeyModifier::shift, wire::WireKeyModifier::capsLock}));
}

} // namespace
} // namespace ov::keyboard_mouse_channels_test
