/*
 * Checks the book that keeps, for each computer, the list of screens it last reported, and that
 * sends screen choices back to it. Lists enter through received, count only while update has given
 * that computer a connection, and come out both as a current value and as a stream. Choices take
 * the opposite way, through choose and over the connection. The fixture watches both ends: a
 * follower reads the stream, and fake connections record the messages sent.
 */
#include "application/devices/RemoteScreenChannels.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/StreamProbe.h"
#include "ports/testing/FakeDisplayPeerConnection.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ov::remote_screen_channels_test {
namespace {

using testing::FakeDisplayPeerConnection;
using testing::takeReady;
using Lists = std::map<InstallationID, RemoteScreenList>;

// Builds the same two screens each time: 1 is built in and main, 2 is external. Only the shown
// screen and the cause vary, so two calls with equal arguments give equal lists and the tests can
// compare by value.
RemoteScreenList screens(std::uint32_t shown, RemoteScreenCause cause = RemoteScreenCause::start) {
    std::vector<RemoteScreen> list;
    for (std::uint32_t id = 1; id <= 2; ++id) {
        RemoteScreen screen;
        screen.id = id;
        screen.name = "Screen " + std::to_string(id);
        screen.kind = id == 1 ? RemoteScreenKind::builtIn : RemoteScreenKind::external;
        screen.isMain = id == 1;
        list.push_back(screen);
    }
    return RemoteScreenList::make(std::move(list), shown, cause).value();
}

/// The book and a follower of its lists, with connections that record what was sent over them.
class RemoteScreenChannelsTest : public ::testing::Test {
protected:
    // A new stream starts with the current value, here the empty map. Taking it now means that
    // later calls of published return only what the test itself caused.
    void SetUp() override { ASSERT_EQ(published(), std::vector<Lists>{Lists{}}); }

    std::shared_ptr<FakeDisplayPeerConnection> connect() {
        auto connection = std::make_shared<FakeDisplayPeerConnection>(
            wire.executor(), FakeDisplayPeerConnection::Facts{},
            FakeDisplayPeerConnection::DisplayFacts{true, std::nullopt, std::nullopt});
        // All connections of the fixture write to the one list, so it tells what was sent but not
        // over which connection.
        connection->onSend([this](const wire::ControlMessage& message) { sent.push_back(message); });
        return connection;
    }

    /// What the follower has been given since it last looked.
    std::vector<Lists> published() { return takeReady(wire, follower).values; }

    StepExecutor wire;
    RemoteScreenChannels channels;
    // Has to stand below channels, whose stream its initializer opens.
    AsyncQueue<Lists> follower = channels.lists.stream();
    InstallationID computer = InstallationID::random();
    std::vector<wire::ControlMessage> sent;
};

TEST_F(RemoteScreenChannelsTest, AListIsKeptOnlyFromAComputerWithAConnection) {
    // No connection has been given for this computer yet, so the list is dropped, not saved for
    // later: the update below publishes nothing.
    channels.received(screens(1), computer);
    EXPECT_EQ(channels.lists.value(), Lists{});
    EXPECT_TRUE(published().empty());

    channels.update(computer, connect());
    EXPECT_TRUE(published().empty());  // there was no list to remove
    channels.received(screens(1), computer);
    channels.received(screens(2, RemoteScreenCause::chosen), computer);
    const Lists latest{{computer, screens(2, RemoteScreenCause::chosen)}};
    EXPECT_EQ(channels.lists.value(), latest);
    EXPECT_EQ(published(), std::vector<Lists>{latest});  // the follower keeps only the newest

    channels.received(screens(2, RemoteScreenCause::chosen), computer);
    EXPECT_TRUE(published().empty());  // the same list again is not news
}

TEST_F(RemoteScreenChannelsTest, AnyChangeOfConnectionEmptiesTheComputersList) {
    struct Case {
        std::string name;
        bool sameConnection;
        bool withConnection;
        bool keepsList;
    };
    const std::vector<Case> cases{
        {"the same connection again", true, true, true},
        {"another connection object", false, true, false},
        {"no connection", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh book for each case, so no list or connection carries over from the one before.
        RemoteScreenChannels book;
        const InstallationID other = InstallationID::random();
        const auto connection = connect();
        book.update(computer, connection);
        book.update(other, connect());
        book.received(screens(1), computer);
        // The second computer's list differs from the first one's and must survive every case,
        // which shows that a change touches only the computer it names.
        book.received(screens(2), other);
        auto stream = book.lists.stream();
        // Takes the lists published so far, so that the check below sees only what the next update
        // publishes.
        static_cast<void>(takeReady(wire, stream));

        // What counts is whether it is the same connection object. A second connect() gives an
        // equally usable connection, yet the list is emptied, since it came over the earlier one.
        book.update(computer, c.sameConnection ? connection : (c.withConnection ? connect() : nullptr));

        Lists expected{{other, screens(2)}};
        if (c.keepsList) {
            expected.insert_or_assign(computer, screens(1));
        }
        EXPECT_EQ(book.lists.value(), expected);
        // An emptied list is published once, as a map without that computer. A repeated update
        // with the same connection publishes nothing.
        EXPECT_EQ(takeReady(wire, stream).values, c.keepsList ? std::vector<Lists>{} : std::vector<Lists>{expected});
        // Without a connection a list is dropped again; with one, a new list is kept.
        book.received(screens(2), computer);
        EXPECT_EQ(book.lists.value().contains(computer), c.withConnection);
    }
}

TEST_F(RemoteScreenChannelsTest, ClearingAComputerWithoutAnEntryPublishesNothing) {
    channels.update(computer, nullptr);
    EXPECT_TRUE(published().empty());
}

TEST_F(RemoteScreenChannelsTest, AChoiceGoesToTheComputerCaseForCase) {
    struct Case {
        std::string name;
        RemoteScreenChoice choice;
        wire::WireRemoteScreenChoice onWire;
    };
    const std::vector<Case> cases{
        {"a screen", {RemoteScreenChoice::Screen{7}}, wire::WireRemoteScreenChoice::screen(7)},
        {"following the pointer", {RemoteScreenChoice::FollowsPointer{true}}, wire::WireRemoteScreenChoice::followsPointer(true)},
        {"not following the pointer", {RemoteScreenChoice::FollowsPointer{false}},
         wire::WireRemoteScreenChoice::followsPointer(false)},
        {"the previous screen", {RemoteScreenChoice::Previous{}}, wire::WireRemoteScreenChoice::previous()},
        {"the next screen", {RemoteScreenChoice::Next{}}, wire::WireRemoteScreenChoice::next()},
    };
    channels.update(computer, connect());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because the comparison is with the whole list: exactly one
        // message per choice.
        sent.clear();
        EXPECT_TRUE(channels.choose(c.choice, computer));
        EXPECT_EQ(sent, std::vector<wire::ControlMessage>{wire::ControlMessage(c.onWire)});
    }
}

TEST_F(RemoteScreenChannelsTest, AChoiceThatCannotBeSentIsReportedAsNotSent) {
    const RemoteScreenChoice next{RemoteScreenChoice::Next{}};
    EXPECT_FALSE(channels.choose(next, computer));  // never routed
    channels.update(computer, connect());
    channels.update(computer, nullptr);
    EXPECT_FALSE(channels.choose(next, computer));  // cleared
    const auto closed = connect();
    channels.update(computer, closed);
    // Closed after the update, so the book still has a connection for the computer and the failure
    // shows up only in the send itself.
    closed->close(ConnectionCloseReason::sessionEnded);
    EXPECT_FALSE(channels.choose(next, computer));  // the send failed
    EXPECT_TRUE(sent.empty());
}

} // namespace
} // namespace ov::remote_screen_channels_test
