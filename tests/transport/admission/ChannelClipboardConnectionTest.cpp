/*
 * Checks the clipboard connection in both directions over a fake byte channel. Bytes a test
 * delivers are cut into messages and told to a recording engine, which keeps one ordered list of
 * calls; messages and chunks sent the other way wait in the channel until the test settles them as
 * written or failed. Completions run when the test runs the io_context, so checks on what the
 * engine heard come after such a run. Whatever ends the connection first decides the cause the
 * engine hears, and after that nothing more is read or sent.
 */
#include "transport/admission/ChannelClipboardConnection.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardMessage.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::channel_clipboard_connection_test {
namespace {

using ClipBytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using wire::ClipboardDataHeader;
using wire::ClipboardItemHeader;
using wire::ClipboardItemType;
using wire::ClipboardMessage;
using wire::WireError;

// Builds a raw message: the body's length in four bytes and the kind in two, both lowest byte
// first, then the body. The length leaves out these six bytes. Kind 271 with a body of 16 bytes
// starts 10 00 00 00 0F 01 in hex. Nothing is checked here, so a test can write messages that
// break the rules.
ClipBytes clipEnvelope(std::uint16_t kind, const ClipBytes& body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    ClipBytes bytes{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length >> 16),
                    static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

ClipBytes clipItem(std::uint32_t id, std::uint32_t length) {
    return ClipboardMessage{ClipboardItemHeader{id, ClipboardItemType::text, length, 0}}.encoded();
}

ClipBytes clipChunk(std::uint32_t item, std::uint64_t offset, const ClipBytes& content) {
    auto bytes = ClipboardDataHeader{item, offset}.messagePrefix(content.size());
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

ClipBytes clipJoined(std::initializer_list<ClipBytes> parts) {
    ClipBytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

/// Records what the connection tells the clipboard engine, in order.
class RecordingClipboardEngine final : public ClipboardChannelOutput {
public:
    void clipboardChannelDidReceiveMessage(ClipboardChannel&, const wire::DecodedClipboardMessage& message) override {
        if (const auto* item = std::get_if<ClipboardItemHeader>(&message.message.value)) {
            calls.push_back("item " + std::to_string(item->id) + " of " + std::to_string(item->length));
        } else {
            calls.emplace_back("state");
        }
    }
    void clipboardChannelDidReceiveData(ClipboardChannel&, const wire::ClipboardData& chunk) override {
        calls.push_back("data " + std::to_string(chunk.header.item) + "@" + std::to_string(chunk.header.offset));
        // The chunk's bytes are only lent for the call, so they are copied here; `lent` keeps the
        // bare address, which is good for comparing but not for reading later.
        received.insert(received.end(), chunk.bytes.begin(), chunk.bytes.end());
        lent.push_back(chunk.bytes.data());
    }
    void clipboardChannelDidClose(ClipboardChannel&, const ConnectionClosureCause& cause) override {
        calls.push_back("close " + cause.description());
        closes.push_back(cause);
    }
    std::vector<std::string> calls;
    std::vector<ConnectionClosureCause> closes;
    ClipBytes received;
    std::vector<const std::uint8_t*> lent;
};

/// One clipboard connection over a fake channel whose completions run when the test runs the
/// context, and the engine it may be given.
struct ClipHarness {
    void run() {
        // poll leaves the context stopped when it runs out of work, and a stopped context runs no
        // handlers. Without the restart, the second run() of a test would do nothing.
        io.restart();
        io.poll();
    }
    void deliver(const ClipBytes& bytes) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(channel->deliverBytes(bytes));
        run();
    }

    // Declared first, since the channel below takes its executor and the connection takes the
    // channel and the log. Being first also makes it the last to be destroyed.
    asio::io_context io;
    std::shared_ptr<FakeByteChannel> channel = std::make_shared<FakeByteChannel>(io.get_executor());
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<ChannelClipboardConnection> connection =
        ChannelClipboardConnection::make(channel, testing::displayReader(wire::ChannelKind::clipboard()), 262'144, log);
    std::shared_ptr<RecordingClipboardEngine> engine = std::make_shared<RecordingClipboardEngine>();
};

const auto clipSessionEnded = ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded);

TEST(ChannelClipboardConnectionTest, WithoutAnEngineItNeverReadsAndClosesWithoutALogLine) {
    ClipHarness h;
    EXPECT_FALSE(h.channel->hasPendingReceive());
    // Attaching an engine is what starts the reading, as the next test shows, so a connection
    // closed before that has never asked for a byte.
    EXPECT_EQ(h.channel->receivesAsked, 0U);
    h.connection->close();
    h.run();
    EXPECT_EQ(h.channel->cancels, 1);
    EXPECT_EQ(h.channel->receivesAsked, 0U);
    EXPECT_TRUE(h.log->messages(LogCategory::transport).empty());

    // An engine attached after the closure is told at once, and only once.
    h.connection->attach(h.engine);
    h.connection->attach(h.engine);
    h.run();
    // The closure is told once for each attach, so the two calls give two lines. Neither of them
    // starts a receive on the closed connection.
    EXPECT_EQ(h.engine->calls, (std::vector<std::string>{"close " + clipSessionEnded.description(),
                                                       "close " + clipSessionEnded.description()}));
    EXPECT_FALSE(h.channel->hasPendingReceive());
}

TEST(ChannelClipboardConnectionTest, HandsItemsAndChunksOnInWireOrderLendingTheChunkBytes) {
    ClipHarness h;
    h.connection->attach(h.engine);
    ASSERT_TRUE(h.channel->hasPendingReceive());
    EXPECT_EQ(h.channel->pendingReceiveLength(), 262'144U);
    h.connection->attach(h.engine);
    // Attaching again while a receive is open must not ask for another one, so the count stays at
    // 1.
    EXPECT_EQ(h.channel->receivesAsked, 1U);

    const ClipBytes stream = clipJoined({clipItem(5, 6), clipChunk(5, 0, {'a', 'b', 'c'}), clipChunk(5, 3, {'d', 'e', 'f'})});
    // Cuts four bytes before the end: the last byte of the second chunk's header and its content
    // d, e, f. The first delivery thus ends inside a header, and the connection has to keep that
    // remainder until the second delivery completes it.
    const std::size_t split = stream.size() - 4;
    h.deliver(ClipBytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(split)));
    h.deliver(ClipBytes(stream.begin() + static_cast<std::ptrdiff_t>(split), stream.end()));

    EXPECT_EQ(h.engine->calls, (std::vector<std::string>{"item 5 of 6", "data 5@0", "data 5@3"}));
    EXPECT_EQ(h.engine->received, (ClipBytes{'a', 'b', 'c', 'd', 'e', 'f'}));
    // A chunk that arrived whole is lent straight from the receive's storage, never copied.
    ASSERT_EQ(h.channel->recycled.size(), 2U);
    const auto& first = h.channel->recycled[0];
    // Only the first chunk is held to this: it lies whole in the first delivery, so its address
    // falls inside that receive's buffer. The second chunk is spread over two receives.
    EXPECT_GE(h.engine->lent[0], first.data());
    EXPECT_LT(h.engine->lent[0], first.data() + first.size());
    EXPECT_TRUE(h.channel->hasPendingReceive());
    EXPECT_TRUE(h.engine->closes.empty());
}

TEST(ChannelClipboardConnectionTest, UnknownKindsAreSkippedAndLoggedOncePerKindForSixteenKinds) {
    ClipHarness h;
    h.connection->attach(h.engine);
    ClipBytes stream;
    for (int round = 0; round < 2; ++round) {
        // Seventeen kinds, 1000 to 1016, are sent in each of two rounds. The first round logs 1000
        // to 1015 and so uses up the sixteen lines; 1016 is skipped without one, and the second
        // round adds none.
        for (std::uint16_t kind = 1000; kind < 1017; ++kind) {
            const auto message = clipEnvelope(kind, ClipBytes(3, 0xEE));
            stream.insert(stream.end(), message.begin(), message.end());
        }
    }
    // The item behind the 34 unknown messages comes out intact only if each of them was skipped by
    // its exact length.
    const auto item = clipItem(2, 1);
    stream.insert(stream.end(), item.begin(), item.end());
    h.deliver(stream);

    std::vector<std::string> expected;
    for (std::uint16_t kind = 1000; kind < 1016; ++kind) {
        expected.push_back("The clipboard channel skipped a message of unknown kind " + std::to_string(kind));
    }
    EXPECT_EQ(h.log->messages(LogCategory::transport), expected);
    EXPECT_EQ(h.engine->calls, std::vector<std::string>{"item 2 of 1"});
    EXPECT_TRUE(h.channel->hasPendingReceive());
}

TEST(ChannelClipboardConnectionTest, WhatTheComputerMayNotSendClosesTheConnectionAsAProtocolViolation) {
    struct Case {
        const char* name;
        ClipBytes stream;
        WireError error;
    };
    // Several sizes sit right at an edge: 16 bytes are a chunk header with no content, 65,553 is
    // one above the 65,552 allowed for kind 271, and 1,025 is one above the 1,024 allowed for kind
    // 270.
    const Case cases[] = {
        {"a chunk with no bytes after its header", clipEnvelope(271, ClipBytes(16, 1)),
         WireError::invalidClipboardData(wire::ClipboardDataFault::length)},
        {"a chunk of item 0", clipEnvelope(271, ClipBytes(20, 0)), WireError::invalidClipboardData(wire::ClipboardDataFault::itemOrder)},
        {"a chunk longer than its kind allows", clipEnvelope(271, ClipBytes(65'553, 1)), WireError::messageTooLarge(271, 65'553, 65'552)},
        {"an item over its kind's limit", clipEnvelope(270, ClipBytes(1025, ' ')), WireError::messageTooLarge(270, 1025, 1024)},
        {"a state, which only this side sends", clipEnvelope(272, ClipBytes{'{', '}'}), WireError::unexpectedMessage(272)},
        {"a message of another channel", clipEnvelope(263, ClipBytes(20, 1)), WireError::unexpectedMessage(263)},
        {"kind 0", clipEnvelope(0, {}), WireError::invalidMessageKind(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context io;
        auto on = std::make_shared<FakeByteChannel>(io.get_executor());
        auto caseLog = std::make_shared<RecordingLogSink>();
        auto tested = ChannelClipboardConnection::make(on, testing::displayReader(wire::ChannelKind::clipboard()), 262'144, caseLog);
        auto caseEngine = std::make_shared<RecordingClipboardEngine>();
        tested->attach(caseEngine);
        // A good message first: the fault ends the connection, not what came before it.
        ASSERT_TRUE(on->deliverBytes(clipJoined({clipItem(1, 4), c.stream, clipItem(2, 4)})));
        io.poll();
        EXPECT_EQ(caseEngine->calls.front(), "item 1 of 4");
        ASSERT_EQ(caseEngine->closes.size(), 1U);
        EXPECT_EQ(caseEngine->closes[0], ConnectionClosureCause::protocolViolation(c.error));
        // Two calls in all, item 1 and the closure: the valid item 2 behind the fault is never
        // told.
        EXPECT_EQ(caseEngine->calls.size(), 2U);
        EXPECT_EQ(caseLog->messages(LogCategory::transport),
                  std::vector<std::string>{std::string("Closed the clipboard channel: ") + c.error.what()});
        EXPECT_EQ(on->cancels, 1);
        EXPECT_FALSE(on->hasPendingReceive());
    }
}

TEST(ChannelClipboardConnectionTest, TheClosureIsAnnouncedOnceWithItsCause) {
    const ChannelFailure reset{ChannelFailure::Cause::other, "reset"};
    struct Case {
        const char* name;
        std::function<void(ClipHarness&)> end;
        ConnectionClosureCause cause;
    };
    const Case cases[] = {
        {"the computer's orderly end", [](ClipHarness& t) { t.channel->deliverEnd(); }, ConnectionClosureCause::endedByPeer()},
        {"bytes with the end", [](ClipHarness& t) { t.channel->deliverBytes(clipItem(3, 1), true); },
         ConnectionClosureCause::endedByPeer()},
        {"a failed receive", [&](ClipHarness& t) { t.channel->deliverEnd(reset); }, ConnectionClosureCause::linkLost()},
        {"a failed channel", [&](ClipHarness& t) { t.channel->reportState(ChannelState{ChannelState::Failed{reset}}); },
         ConnectionClosureCause::linkLost()},
        {"this side's close", [](ClipHarness& t) { t.connection->close(); }, clipSessionEnded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipHarness t;
        t.connection->attach(t.engine);
        c.end(t);
        // Two more closes follow before the context runs. The cause set off by `end` must win, be
        // announced once, and cancel the channel once.
        t.connection->close(ConnectionClosureCause::linkLost());
        t.connection->close();
        t.run();
        ASSERT_EQ(t.engine->closes.size(), 1U);
        EXPECT_EQ(t.engine->closes[0], c.cause);
        EXPECT_EQ(t.engine->calls.back(), "close " + c.cause.description());
        EXPECT_TRUE(t.connection->isClosed());
        EXPECT_EQ(t.channel->cancels, 1);
        EXPECT_FALSE(t.channel->hasPendingReceive());
        // Unlike a protocol violation, none of these endings is logged.
        EXPECT_TRUE(t.log->messages(LogCategory::transport).empty());
    }
}

TEST(ChannelClipboardConnectionTest, SendsMessagesAndChunksAndClosesWhenASendFails) {
    ClipHarness h;
    h.connection->attach(h.engine);
    const ClipboardMessage state{wire::ClipboardState{true}};
    h.connection->send(state);
    ClipBytes chunk = clipChunk(4, 0, {'x', 'y'});
    int processed = 0;
    h.connection->sendData(chunk, [&] { ++processed; });
    // The caller may reuse its buffer at once.
    std::fill(chunk.begin(), chunk.end(), 0);
    // The bytes still read x and y although the caller's buffer is zeroed by now, so sendData must
    // take its copy before it returns.
    EXPECT_EQ(h.channel->sentBytes(), clipJoined({state.encoded(), clipChunk(4, 0, {'x', 'y'})}));
    h.run();
    // Running the context is not enough: a chunk counts as processed only once its write has
    // settled, which the test brings about below.
    EXPECT_EQ(processed, 0);
    h.channel->settleSends();
    h.run();
    EXPECT_EQ(processed, 1);
    EXPECT_TRUE(h.engine->closes.empty());

    // A chunk whose write fails closes the connection, and is still reported processed, after the closure.
    h.connection->sendData(chunk, [&] {
        ++processed;
        h.engine->calls.emplace_back("processed");
    });
    // The cause of the failed write carries over: endedByPeer closes as endedByPeer, while `other`
    // in the next test closes as linkLost.
    h.channel->settleSends(ChannelFailure{ChannelFailure::Cause::endedByPeer, "broken pipe"});
    h.run();
    EXPECT_EQ(processed, 2);
    // A sender's callback can therefore run when the connection is already closed, and must cope
    // with that.
    EXPECT_EQ(h.engine->calls, (std::vector<std::string>{"close endedByPeer", "processed"}));

    // Once closed nothing is sent and the callback never runs.
    const auto sent = h.channel->sends().size();
    h.connection->send(state);
    h.connection->sendData(chunk, [&] { ++processed; });
    h.channel->settleSends();
    h.run();
    EXPECT_EQ(h.channel->sends().size(), sent);
    EXPECT_EQ(processed, 2);
}

TEST(ChannelClipboardConnectionTest, AFailedMessageWriteOrAMessageThatCannotBeEncodedClosesTheConnection) {
    ClipHarness h;
    h.connection->attach(h.engine);
    h.connection->send(ClipboardMessage{wire::ClipboardState{false}});
    h.channel->settleSends(ChannelFailure{ChannelFailure::Cause::other, "reset"});
    h.run();
    EXPECT_EQ(h.engine->closes, std::vector<ConnectionClosureCause>{ConnectionClosureCause::linkLost()});

    // A second harness, because the first connection is closed by now and would send nothing.
    ClipHarness t;
    t.connection->attach(t.engine);
    // The item has no type, so it cannot be encoded. Nothing reaches the channel, and the
    // connection closes with a cause that names this display, not the computer, as the side that
    // closed it.
    t.connection->send(ClipboardMessage{ClipboardItemHeader{1, std::nullopt, 1, 0}});
    t.run();
    EXPECT_TRUE(t.channel->sends().empty());
    EXPECT_EQ(t.engine->closes,
              std::vector<ConnectionClosureCause>{ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::protocolViolation)});
    EXPECT_EQ(t.log->messages(LogCategory::transport),
              std::vector<std::string>{"A clipboard message of kind 270 could not be encoded; closing the clipboard channel"});
}

} // namespace
} // namespace ov::channel_clipboard_connection_test
