/*
 * Checks the book that carries touch and key input to computers and keeps a connection, clock
 * estimate, pointer position and typing offer for them. A routing pass through update decides
 * which of these stay. After that, send and sendKeys either deliver their messages or add the
 * undelivered ones to a running dropped count. The state of the on-screen keyboard belongs to the
 * whole book and is told to computers that have offered typing. Fake connections record their
 * messages separately, so the tests can tell who heard what.
 */
#include "application/devices/TouchChannels.h"

#include "core/concurrency/StepExecutor.h"
#include "ports/testing/FakeDisplayPeerConnection.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ov::touch_channels_test {
namespace {

using testing::FakeDisplayPeerConnection;
using Messages = std::vector<wire::ControlMessage>;

/// Scroll steps told apart by their horizontal distance 1, 2, 3, ...
Messages scrolls(int count) {
    Messages messages;
    for (int i = 1; i <= count; ++i) {
        wire::Scroll scroll;
        scroll.dxMillionths = i;
        messages.emplace_back(scroll);
    }
    return messages;
}

// Puts one key in each message, so the count given is also the number of messages sent or dropped.
// The codes start at 5: keys(2) holds 5 and 6, which makes a wrong order visible.
Messages keys(int count) {
    Messages messages;
    for (int i = 1; i <= count; ++i) {
        wire::KeyEvents events;
        events.samples.push_back(wire::WireKeySample{wire::WireKeyEvent::down(static_cast<std::uint16_t>(4 + i)), {}});
        messages.emplace_back(events);
    }
    return messages;
}

wire::ControlMessage keyboardState(bool onScreen) { return wire::ControlMessage(wire::KeyboardState{onScreen}); }

constexpr ClockOffsetEstimate estimate{TimeSpan::milliseconds(12), TimeSpan::milliseconds(3)};
// The two coordinates differ, so mixing them up would fail a comparison.
constexpr NormalizedPoint point{0.25, 0.75};

/// The book with connections that record what was sent over each of them.
class TouchChannelsTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeDisplayPeerConnection> connect() {
        auto connection = std::make_shared<FakeDisplayPeerConnection>(
            wire.executor(), FakeDisplayPeerConnection::Facts{},
            FakeDisplayPeerConnection::DisplayFacts{true, std::nullopt, std::nullopt});
        // Captures the raw pointer because the connection owns this callback: a shared pointer in
        // it would keep the connection alive forever. The pointer serves only as a key for the
        // map.
        connection->onSend([this, raw = connection.get()](const wire::ControlMessage& message) {
            sent[raw].push_back(message);
        });
        return connection;
    }
    static void close(FakeDisplayPeerConnection& connection) { connection.close(ConnectionCloseReason::sessionEnded); }

    // Returns a copy, and an empty list for a connection that has sent nothing.
    Messages sentOver(const std::shared_ptr<FakeDisplayPeerConnection>& connection) { return sent[connection.get()]; }

    StepExecutor wire;
    TouchChannels channels;
    InstallationID computer = InstallationID::random();
    std::map<const FakeDisplayPeerConnection*, Messages> sent;
};

// Routing.

TEST_F(TouchChannelsTest, RoutingKeepsThePointerAndTheTypingOfferOnlyAsFarAsTheConnectionStays) {
    // Before is what the book knows at first, Given is what the next routing pass brings. The
    // pointer survives whenever a channel existed and the pass brings a connection, but the typing
    // offer survives only with the very same connection object.
    enum class Before { nothing, estimateOnly, connection };
    enum class Given { sameConnection, otherConnection, estimateOnly };
    struct Case {
        std::string name;
        Before before;
        Given given;
        bool keepsPointer;
        bool keepsTyping;
    };
    const std::vector<Case> cases{
        {"the same connection again", Before::connection, Given::sameConnection, true, true},
        {"another connection object", Before::connection, Given::otherConnection, true, false},
        {"a connection after an estimate-only channel", Before::estimateOnly, Given::otherConnection, true, false},
        {"a first connection", Before::nothing, Given::otherConnection, false, false},
        {"only an estimate where a connection was", Before::connection, Given::estimateOnly, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TouchChannels book;
        const auto first = connect();
        const auto second = connect();
        if (c.before == Before::connection) {
            book.update(computer, first, std::nullopt, false);
            book.typingOffered(true, computer);
        } else if (c.before == Before::estimateOnly) {
            book.update(computer, nullptr, estimate, false);
            book.typingOffered(true, computer);  // ignored without a connection
        }
        // Sent in all cases. In the one without a channel nothing is stored, which is why a first
        // connection starts with no pointer.
        book.pointerMoved(point, computer);

        std::shared_ptr<FakeDisplayPeerConnection> given;
        if (c.given == Given::sameConnection) {
            given = first;
        } else if (c.given == Given::otherConnection) {
            given = second;
        }
        book.update(computer, given, estimate, false);

        EXPECT_EQ(book.pointer(computer), c.keepsPointer ? std::optional(point) : std::nullopt);
        EXPECT_EQ(book.clockOffset(computer), estimate);
        if (c.given == Given::estimateOnly) {
            // The typing offer is gone even when the same connection comes back.
            book.update(computer, first, estimate, false);
            // The pass above gave no connection, so the check below has to look at the one that is
            // routed now.
            given = first;
        }
        // An accepted typing offer is answered with a keyboard message. Without this clear, that
        // answer would be counted together with the key.
        sent.clear();
        EXPECT_EQ(book.sendKeys(keys(1), computer), c.keepsTyping);
        EXPECT_EQ(sentOver(given).size(), c.keepsTyping ? 1u : 0u);
    }
}

TEST_F(TouchChannelsTest, ARoutingPassWithNeitherConnectionNorEstimateRemovesTheChannel) {
    const auto connection = connect();
    channels.update(computer, connection, estimate, false);
    channels.typingOffered(true, computer);
    channels.pointerMoved(point, computer);

    // With neither a connection nor an estimate the channel goes away as a whole, and with it
    // pointer, clock offset and typing offer. An estimate alone would have kept it.
    channels.update(computer, nullptr, std::nullopt, false);
    EXPECT_EQ(channels.pointer(computer), std::nullopt);
    EXPECT_EQ(channels.clockOffset(computer), std::nullopt);
    EXPECT_FALSE(channels.send(scrolls(2), computer));
    EXPECT_EQ(channels.droppedCount(), 2);

    // Back with the same connection, the computer starts over: no pointer, no typing offer.
    channels.update(computer, connection, std::nullopt, false);
    EXPECT_EQ(channels.pointer(computer), std::nullopt);
    EXPECT_FALSE(channels.sendKeys(keys(1), computer));
    // Removing an absent channel changes nothing.
    const InstallationID stranger = InstallationID::random();
    channels.update(stranger, nullptr, std::nullopt, false);
    EXPECT_EQ(channels.clockOffset(stranger), std::nullopt);
}

// Sending.

TEST_F(TouchChannelsTest, MessagesGoOutInOrderOverTheChannelsConnection) {
    const auto connection = connect();
    channels.update(computer, connection, std::nullopt, false);
    EXPECT_TRUE(channels.send(scrolls(3), computer));
    EXPECT_EQ(sentOver(connection), scrolls(3));
    // An empty batch has nothing that could fail, so it succeeds and leaves the count alone.
    EXPECT_TRUE(channels.send({}, computer));
    EXPECT_EQ(channels.droppedCount(), 0);
}

TEST_F(TouchChannelsTest, AFailedSendDropsItAndEverythingAfterIt) {
    const auto connection = connect();
    channels.update(computer, connection, std::nullopt, false);
    // Replaces the recording callback from connect, so it has to record for itself. It arms the
    // failure while the first message goes out: message 1 arrives, 2 fails and 3 is given up with
    // it, which makes 2 dropped.
    connection->onSend([&](const wire::ControlMessage& message) {
        sent[connection.get()].push_back(message);
        connection->failNextEncoding();  // the second message fails
    });
    EXPECT_FALSE(channels.send(scrolls(3), computer));
    EXPECT_EQ(sentOver(connection), scrolls(1));
    EXPECT_EQ(channels.droppedCount(), 2);

    // On a closed connection the very first send fails: all of them count.
    close(*connection);
    EXPECT_FALSE(channels.send(scrolls(4), computer));
    // The count runs on over calls: 2 from the first batch and all 4 of this one.
    EXPECT_EQ(channels.droppedCount(), 6);
}

TEST_F(TouchChannelsTest, WithoutAWayToTheComputerEveryMessageCountsAsDropped) {
    struct Case {
        std::string name;
        bool routed;
        bool withConnection;
        bool held;
    };
    const std::vector<Case> cases{
        {"no channel", false, false, false},
        {"a channel with only a clock estimate", true, false, false},
        {"input held back", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TouchChannels book;
        const auto connection = connect();
        if (c.routed) {
            book.update(computer, c.withConnection ? connection : nullptr, estimate, c.held);
        }
        // Offered in every case, so that the held case is not refused merely because nobody
        // offered typing.
        book.typingOffered(true, computer);
        sent.clear();
        EXPECT_FALSE(book.send(scrolls(3), computer));
        EXPECT_FALSE(book.sendKeys(keys(2), computer));
        // Scrolls and keys go into the same count: 3 and 2 make 5.
        EXPECT_EQ(book.droppedCount(), 5);
        EXPECT_TRUE(sentOver(connection).empty());
    }
}

TEST_F(TouchChannelsTest, KeysGoOutOnlyToAComputerThatOfferedTyping) {
    const auto connection = connect();
    channels.update(computer, connection, std::nullopt, false);
    // The connection works, and the missing offer alone stops the keys. They are counted as
    // dropped and not kept: after the offer, only the new keys(2) go out.
    EXPECT_FALSE(channels.sendKeys(keys(3), computer));
    EXPECT_EQ(channels.droppedCount(), 3);
    EXPECT_TRUE(sentOver(connection).empty());

    channels.typingOffered(true, computer);
    // Removes the keyboard message that answered the offer, so that only keys remain to compare.
    sent.clear();
    EXPECT_TRUE(channels.sendKeys(keys(2), computer));
    EXPECT_EQ(sentOver(connection), keys(2));

    channels.typingOffered(false, computer);
    EXPECT_FALSE(channels.sendKeys(keys(1), computer));
    EXPECT_EQ(channels.droppedCount(), 4);
    // Touch input does not need the offer.
    EXPECT_TRUE(channels.send(scrolls(1), computer));
}

TEST_F(TouchChannelsTest, HoldingInputFollowsEachRoutingPass) {
    const auto connection = connect();
    // The last argument holds input back. It applies until the next pass, which sets it anew, so
    // even an unchanged connection must be passed again to release the input.
    channels.update(computer, connection, std::nullopt, true);
    EXPECT_FALSE(channels.send(scrolls(1), computer));
    channels.update(computer, connection, std::nullopt, false);
    EXPECT_TRUE(channels.send(scrolls(1), computer));
    EXPECT_EQ(channels.droppedCount(), 1);
}

// Typing and the on-screen keyboard.

TEST_F(TouchChannelsTest, AnOfferOfTypingIsAnsweredWithTheKeyboardsStateOnce) {
    const auto connection = connect();
    channels.update(computer, connection, std::nullopt, false);
    // The switch is remembered although nobody is told: the answer to the offer below says true.
    channels.keyboardSwitched(true);  // no computer types yet: nobody hears it
    EXPECT_TRUE(sentOver(connection).empty());

    channels.typingOffered(true, computer);
    // Repeating an offer that already stands brings no second answer.
    channels.typingOffered(true, computer);
    EXPECT_EQ(sentOver(connection), Messages{keyboardState(true)});

    channels.typingOffered(false, computer);  // withdrawing is not answered
    EXPECT_EQ(sentOver(connection).size(), 1u);
}

TEST_F(TouchChannelsTest, AnOfferWithoutAConnectionChangesNothingAndAFailedAnswerIsIgnored) {
    channels.typingOffered(true, computer);  // no channel
    channels.update(computer, nullptr, estimate, false);
    channels.typingOffered(true, computer);  // no connection
    const auto connection = connect();
    channels.update(computer, connection, estimate, false);
    // Neither early offer was saved for the connection that came later. The computer has to offer
    // typing again once it is connected.
    EXPECT_FALSE(channels.sendKeys(keys(1), computer));
    EXPECT_EQ(channels.droppedCount(), 1);

    close(*connection);
    channels.typingOffered(true, computer);
    // Still 1, from the key above: a failed answer to an offer is not counted, while a failed
    // message about a keyboard switch is.
    EXPECT_EQ(channels.droppedCount(), 1);
    EXPECT_TRUE(sentOver(connection).empty());
}

TEST_F(TouchChannelsTest, SwitchingTheKeyboardTellsEveryTypingComputerAndCountsFailures) {
    const auto typing = connect();
    const auto silent = connect();
    const auto broken = connect();
    const InstallationID typingComputer = InstallationID::random();
    const InstallationID silentComputer = InstallationID::random();
    const InstallationID brokenComputer = InstallationID::random();
    channels.update(typingComputer, typing, std::nullopt, false);
    channels.update(silentComputer, silent, std::nullopt, false);
    channels.update(brokenComputer, broken, std::nullopt, false);
    channels.typingOffered(true, typingComputer);
    channels.typingOffered(true, brokenComputer);
    // Closed only after its offer was accepted, so the book still takes it for a typing computer
    // and tries to reach it.
    close(*broken);
    sent.clear();

    // The keyboard starts out hidden, so this is no change. Only a real change sends messages, and
    // so only a change can add to the dropped count.
    channels.keyboardSwitched(false);  // already hidden
    EXPECT_TRUE(sentOver(typing).empty());
    EXPECT_EQ(channels.droppedCount(), 0);

    channels.keyboardSwitched(true);
    channels.keyboardSwitched(true);
    EXPECT_EQ(sentOver(typing), Messages{keyboardState(true)});
    EXPECT_TRUE(sentOver(silent).empty());
    // Two calls but one change, so the closed connection fails once. The silent computer made no
    // offer and is neither told nor counted.
    EXPECT_EQ(channels.droppedCount(), 1);

    channels.keyboardSwitched(false);
    EXPECT_EQ(sentOver(typing), (Messages{keyboardState(true), keyboardState(false)}));
    // The closed connection is tried again at the next change: one failure does not end its typing
    // offer.
    EXPECT_EQ(channels.droppedCount(), 2);
}

// The pointer.

TEST_F(TouchChannelsTest, ThePointerIsStoredForAChannelAndReportedForEveryComputer) {
    std::vector<std::pair<InstallationID, NormalizedPoint>> heard;
    std::vector<std::optional<NormalizedPoint>> storedWhenHeard;
    // Asks the book from inside the callback, which works only if pointerMoved stores the position
    // first and calls the observer without holding the lock.
    channels.observePointer([&](InstallationID on, NormalizedPoint at) {
        heard.emplace_back(on, at);
        storedWhenHeard.push_back(channels.pointer(on));  // the book's lock is free
    });
    channels.update(computer, connect(), std::nullopt, false);
    const InstallationID stranger = InstallationID::random();

    channels.pointerMoved(point, computer);
    channels.pointerMoved(NormalizedPoint{0.5, 0.5}, stranger);

    EXPECT_EQ(heard, (std::vector<std::pair<InstallationID, NormalizedPoint>>{{computer, point},
                                                                              {stranger, NormalizedPoint{0.5, 0.5}}}));
    // The first entry is the new point itself, so storing comes before reporting. The second is
    // empty, because a computer without a channel is reported but gets no stored pointer.
    EXPECT_EQ(storedWhenHeard, (std::vector<std::optional<NormalizedPoint>>{point, std::nullopt}));
    EXPECT_EQ(channels.pointer(stranger), std::nullopt);
    EXPECT_EQ(channels.clockOffset(stranger), std::nullopt);  // no channel was made for it

    int replaced = 0;
    // There is one observer at a time: the new one takes the place of the old, whose list stays at
    // 2 entries.
    channels.observePointer([&](InstallationID, NormalizedPoint) { ++replaced; });
    channels.pointerMoved(point, computer);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(heard.size(), 2u);
}

} // namespace
} // namespace ov::touch_channels_test
