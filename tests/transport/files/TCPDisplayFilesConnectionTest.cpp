/*
 * Drives one display-side files connection over a fake channel and checks what it reads, sends,
 * logs and reports when it ends. A harness plays the computer with mirrored keys: it seals records
 * for the connection and opens those it sent. Incoming bytes pass through record opening and
 * message reading to the service, and a new receive is asked for only while nobody holds reading.
 * Much of the connection's work is posted to the io_context, so a test must run it before looking
 * at the effects. However a connection ends, the service hears of one close.
 */
#include "transport/files/TCPDisplayFilesConnection.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"
#include "wire/framing/SealedRecord.h"

#include "../support/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace ov::tcp_display_files_connection_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeByteChannel;
using testing::keysOf;
using testing::displayReader;
using wire::MessageKind;
using wire::WireError;

// Builds a message by hand, so that tests can send what the regular encoders have no form for. The
// body length comes first in 4 bytes and the kind in 2, both little-endian: kind 263 (0x0107) with
// a 20-byte body starts 14 00 00 00 07 01.
Bytes envelope(std::uint16_t kind, const Bytes& body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    Bytes bytes{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length >> 16),
                static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

Bytes listRequest(std::uint32_t id) {
    return wire::FilesMessage{wire::FilesRequest{id, wire::FilesRequest::List{wire::FileAddress{1, {}, 7}, std::nullopt}}}.encoded();
}

Bytes ask() { return wire::FilesMessage{wire::FilesAsk{}}.encoded(); }

// The prefix is made with the size of the content, because the length it announces has to cover
// the content appended after it.
Bytes chunk(std::uint32_t request, std::uint64_t offset, const Bytes& content) {
    auto bytes = wire::FileContentHeader{request, offset}.messagePrefix(content.size());
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

/// Records what the connection tells the file service, in order.
class RecordingService final : public FilesConnectionOutput {
public:
    void filesConnectionDidReceive(FilesConnection&, const wire::FilesRequest& request) override {
        calls.push_back("request " + std::to_string(request.id));
    }
    void filesConnectionDidAsk(FilesConnection&) override { calls.emplace_back("ask"); }
    void filesConnectionDidReceive(FilesConnection& connection, const wire::FileContent& content) override {
        calls.push_back("content " + std::to_string(content.header.request) + "@" + std::to_string(content.header.offset));
        uploaded.insert(uploaded.end(), content.bytes.begin(), content.bytes.end());
        // The hold is taken inside the callback, before the connection decides whether to ask for
        // more, so the next receive is already held back.
        if (holdsOnContent) {
            holds.push_back(connection.holdReading());
        }
    }
    void filesConnectionDidClose(FilesConnection&, const ConnectionClosureCause& cause) override {
        calls.push_back("close " + cause.description());
        closes.push_back(cause);
    }
    std::vector<std::string> calls;
    std::vector<ConnectionClosureCause> closes;
    Bytes uploaded;
    /// Every chunk holds the connection's reading until the test lets go, as a write to disk does.
    bool holdsOnContent = false;
    // Each entry keeps reading paused for as long as it lives; clearing the vector lets go of them
    // all.
    std::vector<ReadingHold> holds;
};

/// One files connection over a fake channel, and the computer's end of its sealing.
struct Harness {
    Harness() {
        // The second argument stands in for the channel's orderly end. It only stores the
        // callback, so a test decides when the end counts as processed by calling the entry in
        // ends.
        connection = TCPDisplayFilesConnection::make(
            channel, [this](ByteChannel::Processed processed) { ends.push_back(std::move(processed)); },
            displayReader(wire::ChannelKind::files()),
            std::make_shared<SealedChannel>(keysOf(1, 2)), *PeerIdentityKey::fromBytes(Bytes(32, 9)), io.get_executor(),
            262'144, log);
    }
    void run() {
        io.restart();
        io.poll();
    }
    /// The computer's records carrying `plaintext`, cut as a computer cuts them.
    Bytes sealed(std::span<const std::uint8_t> plaintext) {
        // The loop runs at least once, so an empty plaintext still becomes one record. Anything
        // longer than the maximum is cut into full records and a rest.
        Bytes stream;
        do {
            const auto piece = plaintext.first(std::min<std::size_t>(plaintext.size(), wire::SealedRecord::maximumPlaintextLength));
            const auto record = computer.sealer().withLock([&](RecordSealer& sealer) { return sealer.seal(piece); });
            stream.insert(stream.end(), record.bytes.begin(), record.bytes.end());
            plaintext = plaintext.subspan(piece.size());
        } while (!plaintext.empty());
        return stream;
    }
    /// Delivers the bytes in two pieces split at `split` and lets the connection's queue run.
    void deliver(const Bytes& bytes, std::size_t split = 0) {
        // A split of 0 delivers everything in one piece, and one past the end is cut back to the
        // length. The queue runs between the pieces because the second needs a new receive to
        // arrive in.
        split = std::min(split, bytes.size());
        if (split > 0) {
            ASSERT_TRUE(channel->deliverBytes(std::span(bytes).first(split)));
            run();
        }
        ASSERT_TRUE(channel->deliverBytes(std::span(bytes).subspan(split)));
        run();
    }
    /// The plaintexts of every record the display sent, in order.
    std::vector<Bytes> opened() {
        std::vector<Bytes> plaintexts;
        // The opener counts on with each record, while the sent bytes always start from the first
        // send. Call this once per harness, after the sends of interest.
        computer.opener().withLock([&](RecordOpener& opener) {
            opener.open(channel->sentBytes(), [&](std::span<const std::uint8_t> p) { plaintexts.emplace_back(p.begin(), p.end()); });
        });
        return plaintexts;
    }

    asio::io_context io;
    std::shared_ptr<FakeByteChannel> channel = std::make_shared<FakeByteChannel>(io.get_executor());
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    // The keys are those of the connection's sealing with the two directions swapped, so what one
    // end seals the other opens.
    SealedChannel computer{keysOf(2, 1)};
    std::vector<ByteChannel::Processed> ends;
    std::shared_ptr<TCPDisplayFilesConnection> connection;
    std::shared_ptr<RecordingService> service = std::make_shared<RecordingService>();
};

TEST(TCPDisplayFilesConnectionTest, ReadsOnlyOnceAttachedAndHandsRequestsAsksAndUploadsOnInWireOrder) {
    Harness h;
    // Nothing is read until a service is attached, so no message can arrive before somebody is
    // there to take it.
    EXPECT_FALSE(h.channel->hasPendingReceive());
    h.connection->attach(h.service);
    ASSERT_TRUE(h.channel->hasPendingReceive());
    EXPECT_EQ(h.channel->pendingReceiveLength(), 262'144U);

    Bytes plaintext = listRequest(5);
    const Bytes askBytes = ask();
    const Bytes upload = chunk(7, 4096, Bytes{'a', 'b', 'c'});
    plaintext.insert(plaintext.end(), askBytes.begin(), askBytes.end());
    plaintext.insert(plaintext.end(), upload.begin(), upload.end());
    // Two records, the second cut in the middle of its body by the network.
    Bytes stream = h.sealed(std::span(plaintext).first(10));
    const Bytes rest = h.sealed(std::span(plaintext).subspan(10));
    stream.insert(stream.end(), rest.begin(), rest.end());
    // The last 7 bytes arrive on their own, so the second record is incomplete at first and can be
    // opened only when they come.
    h.deliver(stream, stream.size() - 7);
    EXPECT_EQ(h.service->calls, (std::vector<std::string>{"request 5", "ask", "content 7@4096"}));
    EXPECT_EQ(h.service->uploaded, (Bytes{'a', 'b', 'c'}));
    EXPECT_TRUE(h.channel->hasPendingReceive());

    h.channel->deliverEnd();
    h.run();
    EXPECT_EQ(h.service->calls.back(), "close endedByPeer");
    EXPECT_EQ(h.channel->cancels, 1);
    EXPECT_EQ(h.log->messages(LogCategory::transport), std::vector<std::string>{"The files connection closed: endedByPeer"});
    EXPECT_FALSE(h.channel->hasPendingReceive());
}

TEST(TCPDisplayFilesConnectionTest, EveryChunkGoesBackToTheChannelOnceReadAlsoTheOneThatBreaksTheConnection) {
    Harness h;
    h.connection->attach(h.service);
    const Bytes stream = h.sealed(listRequest(5));
    // 9 bytes are the 4-byte record length and 5 sealed bytes, so the first piece opens nothing
    // and still has to be handed back.
    h.deliver(stream, 9);
    Bytes broken = h.sealed(listRequest(6));
    // Index 9 lies behind the 4-byte length, in the sealed part. The record is still cut at the
    // right place and then fails to authenticate.
    broken[9] ^= 0x40;
    h.deliver(broken);
    EXPECT_EQ(h.service->calls.front(), "request 5");
    ASSERT_EQ(h.service->closes.size(), 1U);
    // Handed back in order, so the channel's next receive reuses the storage.
    EXPECT_EQ(h.channel->recycledBytes(), (std::vector<Bytes>{Bytes(stream.begin(), stream.begin() + 9),
                                                       Bytes(stream.begin() + 9, stream.end()), broken}));
}

TEST(TCPDisplayFilesConnectionTest, WhatTheComputerMayNotSendClosesTheConnectionAsAProtocolViolation) {
    struct Case {
        const char* name;
        std::function<Bytes(Harness&)> stream;
        bool endsAfter;
        WireError error;
    };
    wire::FilesReply reply;
    reply.id = 3;
    reply.outcome = wire::WireFileOutcome::ok;
    // The replies and access states are well formed but go from the display to the computer only.
    // The ask has 1025 bytes against a limit of 1024. The bytes 01 00 10 00 read as 0x00100001, or
    // 1'048'577, which is refused from the header alone, before any body arrives.
    const Case cases[] = {
        {"a reply", [&](Harness& h) { return h.sealed(wire::FilesMessage{reply}.encoded()); }, false,
         WireError::unexpectedMessage(262)},
        {"an access state", [](Harness& h) { return h.sealed(wire::FilesMessage{wire::FilesAccessState::notShared()}.encoded()); },
         false, WireError::unexpectedMessage(260)},
        {"an upload chunk for request 0", [](Harness& h) { return h.sealed(envelope(263, Bytes(20, 0))); }, false,
         WireError::invalidFileContent(wire::FileContentFault::request)},
        {"an ask over its kind's limit", [](Harness& h) { return h.sealed(envelope(265, Bytes(1025, ' '))); }, false,
         WireError::messageTooLarge(265, 1025, 1024)},
        {"a record that does not authenticate",
         [](Harness& h) {
             auto stream = h.sealed(listRequest(1));
             stream[9] ^= 0x40;
             return stream;
         },
         false, WireError::recordRejected()},
        {"a record header announcing one byte too many", [](Harness&) { return Bytes{0x01, 0x00, 0x10, 0x00}; }, false,
         WireError::recordTooLarge(1'048'577, 1'048'576)},
        {"a stream that ends inside a record",
         [](Harness& h) {
             auto stream = h.sealed(listRequest(1));
             // Without its last byte the record is never complete. That is no fault while more may
             // come, so this case also needs the end of the stream.
             stream.pop_back();
             return stream;
         },
         true, WireError::truncated(20, 0)},
    };
    for (const auto& c : cases) {
        Harness h;
        h.connection->attach(h.service);
        auto stream = c.stream(h);
        h.deliver(stream);
        if (c.endsAfter) {
            h.channel->deliverEnd();
            h.run();
        }
        ASSERT_EQ(h.service->closes.size(), 1U) << c.name;
        const auto* violation = std::get_if<ConnectionClosureCause::ProtocolViolation>(&h.service->closes[0].value);
        ASSERT_NE(violation, nullptr) << c.name << ": " << h.service->closes[0].description();
        EXPECT_EQ(violation->error, c.error) << c.name << ": " << h.service->closes[0].description();
        EXPECT_EQ(h.channel->cancels, 1) << c.name;
        EXPECT_FALSE(h.channel->hasPendingReceive()) << c.name;
        // A message that was refused, or whose record did not open or complete, must not have
        // reached the service.
        EXPECT_TRUE(std::ranges::none_of(h.service->calls, [](const std::string& call) { return call.starts_with("request"); }))
            << c.name;
    }
}

TEST(TCPDisplayFilesConnectionTest, WhileTheServiceHoldsReadingNoMoreIsAskedForAndTheLastHoldToGoAsksFromAnyThread) {
    Harness h;
    h.service->holdsOnContent = true;
    h.connection->attach(h.service);
    // Two chunks in one record: both were read, so both are handed on, each taking a hold.
    Bytes plaintext = chunk(7, 0, Bytes(100, 1));
    const Bytes second = chunk(7, 100, Bytes(50, 2));
    plaintext.insert(plaintext.end(), second.begin(), second.end());
    h.deliver(h.sealed(plaintext));
    EXPECT_EQ(h.service->calls, (std::vector<std::string>{"content 7@0", "content 7@100"}));
    ASSERT_EQ(h.service->holds.size(), 2U);
    // The receive that brought the record is used up, and with two holds out no new one is asked
    // for. The single receive counted below is the one from attaching.
    EXPECT_FALSE(h.channel->hasPendingReceive());
    EXPECT_TRUE(h.connection->isReadingHeld());
    EXPECT_EQ(h.channel->receivesAsked, 1U);

    h.service->holds[0].release();
    h.run();
    EXPECT_FALSE(h.channel->hasPendingReceive());
    // The last hold goes on another thread, as a disk thread lets go; the queue asks for more.
    std::thread([&] { h.service->holds[1] = ReadingHold{}; }).join();
    EXPECT_FALSE(h.channel->hasPendingReceive()) << "asked for on the connection's queue";
    h.run();
    ASSERT_TRUE(h.channel->hasPendingReceive());
    EXPECT_EQ(h.channel->pendingReceiveLength(), 262'144U);
    EXPECT_FALSE(h.connection->isReadingHeld());

    // Holds taken outside a chunk count alike; one already let go keeps nothing waiting.
    h.service->holdsOnContent = false;
    auto early = h.connection->holdReading();
    // Released at once while the early hold is still out, so it must neither resume reading nor
    // count twice.
    ReadingHold{h.connection->holdReading()}.release();
    // A hold does not take back a receive already asked for, so this chunk still arrives and is
    // handed on. Only the receive after it waits.
    h.deliver(h.sealed(chunk(7, 150, Bytes(10, 3))));
    EXPECT_FALSE(h.channel->hasPendingReceive()) << "the held connection waits";
    early.release();
    h.run();
    EXPECT_TRUE(h.channel->hasPendingReceive());
    // 100, 50 and 10 bytes from the three chunks: nothing was lost or repeated across the pauses.
    EXPECT_EQ(h.service->uploaded.size(), 160U);
}

TEST(TCPDisplayFilesConnectionTest, AHoldTakenWhileTheLastOnesReleaseWaitsOnTheQueueKeepsReadingPaused) {
    Harness h;
    h.service->holdsOnContent = true;
    h.connection->attach(h.service);
    h.deliver(h.sealed(chunk(7, 0, Bytes(100, 1))));
    ASSERT_EQ(h.service->holds.size(), 1U);

    // The last hold goes and its receive waits on the queue; before it runs, a new chunk's worth
    // of work takes a hold again.
    h.service->holds[0].release();
    // The posted work was decided on when no hold was left, so it has to look again when it runs.
    // Trusting the earlier count would ask for a receive here.
    auto again = h.connection->holdReading();
    h.run();
    EXPECT_FALSE(h.channel->hasPendingReceive()) << "a receive was asked for while reading was held";
    EXPECT_TRUE(h.connection->isReadingHeld());
    again.release();
    h.run();
    EXPECT_TRUE(h.channel->hasPendingReceive());
}

TEST(TCPDisplayFilesConnectionTest, AHeldConnectionStillEndsEveryWayAndAHoldLetGoAfterwardsAsksForNothing) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> end;
        std::string close;
    };
    const Case cases[] = {
        {"the orderly end",
         [](Harness& h) {
             // This close only queues the end. The test then plays the channel and reports the end
             // as processed, which is what completes the closure.
             h.connection->close();
             ASSERT_EQ(h.ends.size(), 1U);
             h.ends[0](std::nullopt);
         },
         "close closedByThisDisplay(sessionEnded)"},
        {"a close with a cause",
         [](Harness& h) { h.connection->close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded)); },
         "close closedByThisDisplay(sessionEnded)"},
        {"the channel fails", [](Harness& h) { h.channel->reportState({ChannelState::Failed{{ChannelFailure::Cause::endedByPeer, "POSIX 104"}}}); },
         "close endedByPeer"},
    };
    for (const auto& c : cases) {
        Harness h;
        h.service->holdsOnContent = true;
        h.connection->attach(h.service);
        h.deliver(h.sealed(chunk(3, 0, Bytes(10, 1))));
        ASSERT_FALSE(h.channel->hasPendingReceive()) << c.name;
        c.end(h);
        h.run();
        EXPECT_EQ(h.service->calls.back(), c.close) << c.name;
        // Letting go of the last hold would normally ask for a receive, so the connection has to
        // check that it is closed first.
        h.service->holds.clear();
        h.run();
        EXPECT_FALSE(h.channel->hasPendingReceive()) << c.name;
        EXPECT_EQ(h.channel->receivesAsked, 1U) << c.name;
    }
    // A hold that outlives its connection lets go of nothing.
    ReadingHold orphan;
    {
        Harness h;
        h.connection->attach(h.service);
        orphan = h.connection->holdReading();
        h.connection->close(ConnectionClosureCause::endedByPeer());
        h.run();
    }
    // The hold goes on saying it is held until it is released, even though there is no reading
    // left to resume.
    EXPECT_TRUE(orphan.isHeld());
    orphan.release();
    EXPECT_FALSE(orphan.isHeld());
}

TEST(TCPDisplayFilesConnectionTest, MessagesBeforeTheServiceAttachedAreDroppedAndUnknownKindsAreLoggedOncePerKind) {
    Harness h;
    // Attaching null starts the reading all the same. What arrives is read and then dropped,
    // because there is no output to hand it to.
    h.connection->attach(nullptr);
    ASSERT_TRUE(h.channel->hasPendingReceive());
    Bytes early = listRequest(1);
    const Bytes upload = chunk(2, 0, Bytes(100, 7));
    early.insert(early.end(), upload.begin(), upload.end());
    h.deliver(h.sealed(early));

    h.connection->attach(h.service);
    // One receive came from the first attach and one followed the early messages; the second
    // attach adds none.
    EXPECT_EQ(h.channel->receivesAsked, 2U) << "attaching again must not start a second reader";
    Bytes unknown;
    // 17 kinds, each sent twice, make 34 messages. Repeats are not logged, and after 16 different
    // kinds no new ones are either, so kind 1016 leaves no line. This keeps a peer from filling
    // the log.
    for (std::uint16_t kind = 1000; kind < 1017; ++kind) {
        for (int twice = 0; twice < 2; ++twice) {
            const auto message = envelope(kind, Bytes(3, 0));
            unknown.insert(unknown.end(), message.begin(), message.end());
        }
    }
    const Bytes later = listRequest(9);
    unknown.insert(unknown.end(), later.begin(), later.end());
    h.deliver(h.sealed(unknown));

    // The known request after all the unknown messages still arrives: each was skipped by its
    // announced length, and the stream stayed in step.
    EXPECT_EQ(h.service->calls, std::vector<std::string>{"request 9"});
    const auto lines = h.log->messages(LogCategory::transport);
    EXPECT_EQ(lines.size(), 16U);
    EXPECT_EQ(lines.front(), "The files connection skipped a message of unknown kind 1000");
    EXPECT_EQ(lines.back(), "The files connection skipped a message of unknown kind 1015");
    EXPECT_FALSE(h.connection->isClosed());
}

TEST(TCPDisplayFilesConnectionTest, AMebibyteChunkLeavesAsTwoRecordsAndItsCallbackRunsOnceOnTheQueueAfterTheLast) {
    Harness h;
    h.connection->attach(h.service);
    Bytes content(1'048'576);
    for (std::size_t i = 0; i < content.size(); ++i) {
        // The pattern changes from byte to byte, so content that was shifted or cut in the wrong
        // place would not compare equal.
        content[i] = static_cast<std::uint8_t>(i * 7);
    }
    Bytes message = chunk(4, 0, content);
    const Bytes original = message;
    std::vector<std::string> events;
    h.connection->sendContent(message, [&] { events.emplace_back("processed"); });
    std::ranges::fill(message, 0); // the caller may reuse its buffer at once

    wire::FilesReply reply;
    reply.id = 4;
    reply.outcome = wire::WireFileOutcome::ok;
    h.connection->send(wire::FilesMessage{reply});

    const auto sends = h.channel->sends();
    ASSERT_EQ(sends.size(), 3U);
    // The prefix takes 22 bytes, so the message is 1'048'576 + 22 long. The first record holds the
    // maximum of 1'048'576 and the second the remaining 22, each with 20 bytes of record overhead.
    EXPECT_EQ(sends[0].size(), 1'048'576U + 20);
    EXPECT_EQ(sends[1].size(), 22U + 20);
    const auto plaintexts = h.opened();
    ASSERT_EQ(plaintexts.size(), 3U);
    EXPECT_EQ(plaintexts[0], Bytes(original.begin(), original.begin() + 1'048'576));
    EXPECT_EQ(plaintexts[1], Bytes(original.end() - 22, original.end()));
    // The reply follows both pieces of the chunk, so a later send does not get in between the
    // records of an earlier message.
    EXPECT_EQ(plaintexts[2], wire::FilesMessage{reply}.encoded());

    h.run();
    EXPECT_TRUE(events.empty()) << "nothing is processed before the channel says so";
    // Settling completes the sends in the channel, and that only posts the callback. It takes
    // another run of the queue to call it.
    h.channel->settleSends();
    EXPECT_TRUE(events.empty()) << "the callback runs on the connection's queue, not in the channel's completion";
    h.run();
    EXPECT_EQ(events, std::vector<std::string>{"processed"});
}

TEST(TCPDisplayFilesConnectionTest, TheOrderlyEndFollowsQueuedWritesAndClosesOnceAsSessionEnded) {
    Harness h;
    h.connection->attach(h.service);
    h.connection->send(wire::FilesMessage{wire::FilesAccessState::notShared()});
    h.connection->close();
    h.connection->close();
    // The second close finds the end already queued and adds nothing.
    ASSERT_EQ(h.ends.size(), 1U);
    EXPECT_FALSE(h.connection->isClosed()) << "the end waits for the channel";
    // The message sent before the close is already on the channel, so the end comes after it.
    EXPECT_EQ(h.opened().size(), 1U);

    h.ends[0](std::nullopt);
    h.run();
    EXPECT_EQ(h.service->calls, std::vector<std::string>{"close closedByThisDisplay(sessionEnded)"});
    EXPECT_EQ(h.channel->cancels, 1);

    // Writes after the closure are dropped, and their callbacks never run.
    bool processed = false;
    // The sends are counted before the late writes, so that the comparison shows that they added
    // none.
    const auto sentBefore = h.channel->sends().size();
    h.connection->sendContent(chunk(1, 0, Bytes(10, 1)), [&] { processed = true; });
    h.connection->send(wire::FilesMessage{wire::FilesAccessState::notShared()});
    h.channel->settleSends();
    h.run();
    EXPECT_FALSE(processed);
    EXPECT_EQ(h.channel->sends().size(), sentBefore);

    // An output attached after the announcement hears of the end at once.
    auto late = std::make_shared<RecordingService>();
    // The closure was already announced once, to the first service. The connection keeps the cause
    // and repeats it to an output that comes later.
    h.connection->attach(late);
    h.run();
    EXPECT_EQ(late->calls, std::vector<std::string>{"close closedByThisDisplay(sessionEnded)"});
}

TEST(TCPDisplayFilesConnectionTest, AMessageThatCannotBeEncodedClosesTheConnectionAfterAWarning) {
    Harness h;
    h.connection->attach(h.service);
    wire::FilesReply reply; // an id of 0 is refused by the encoder
    reply.outcome = wire::WireFileOutcome::ok;
    // Encoding fails before anything is sealed, so no bytes go out. The closure names this display
    // as the one that ended it, unlike the violations caused by what the computer sends.
    h.connection->send(wire::FilesMessage{reply});
    h.run();
    EXPECT_TRUE(h.channel->sends().empty());
    EXPECT_TRUE(h.log->contains("A files message of kind 262 could not be encoded; closing the files connection"));
    EXPECT_EQ(h.service->closes,
              std::vector{ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::protocolViolation)});
}

TEST(TCPDisplayFilesConnectionTest, ChannelStatesAndFailedReceivesCloseWithTheChannelsCause) {
    const ChannelFailure reset{ChannelFailure::Cause::endedByPeer, "POSIX 104"};
    const ChannelFailure timedOut{ChannelFailure::Cause::other, "POSIX 110"};
    struct Case {
        const char* name;
        std::function<void(Harness&)> act;
        ConnectionClosureCause cause;
    };
    // The cause comes from the failure and not from the way it was reported: a timeout gives
    // linkLost both as a waiting state and as a failed receive. Waiting ends the connection too,
    // instead of leaving it open for the path to recover. A plain end counts as endedByPeer unless
    // the channel says that the local network was denied.
    const Case cases[] = {
        {"failed, reset by the peer", [&](Harness& h) { h.channel->reportState({ChannelState::Failed{reset}}); },
         ConnectionClosureCause::endedByPeer()},
        {"waiting, timed out", [&](Harness& h) { h.channel->reportState({ChannelState::Waiting{timedOut}}); },
         ConnectionClosureCause::linkLost()},
        {"a receive that failed", [&](Harness& h) { h.channel->deliverEnd(timedOut); }, ConnectionClosureCause::linkLost()},
        {"an end on a path denied the local network",
         [](Harness& h) {
             h.channel->denies = true;
             h.channel->deliverEnd();
         },
         ConnectionClosureCause::localNetworkDenied()},
        {"ready, then closed by the peer",
         [](Harness& h) {
             h.channel->reportState({ChannelState::Ready{}});
             h.channel->deliverEnd();
         },
         ConnectionClosureCause::endedByPeer()},
    };
    for (const auto& c : cases) {
        Harness h;
        h.connection->attach(h.service);
        c.act(h);
        h.run();
        h.channel->reportState({ChannelState::Failed{timedOut}}); // a later report changes nothing
        h.run();
        // The whole list is compared, so a second close from the later report would fail the test,
        // as would a second cancel below.
        EXPECT_EQ(h.service->calls, std::vector{"close " + c.cause.description()}) << c.name;
        EXPECT_EQ(h.channel->cancels, 1) << c.name;
    }
}

TEST(TCPDisplayFilesConnectionTest, AFailureOfTheServiceEndsTheConnectionAtOnceInsteadOfLeavingItsReaderBroken) {
    struct FailingService final : FilesConnectionOutput {
        // Throws out of the callback in the middle of reading, with another message still waiting
        // in the same record.
        void filesConnectionDidReceive(FilesConnection&, const wire::FilesRequest&) override { throw std::runtime_error("full"); }
        void filesConnectionDidAsk(FilesConnection&) override { calls.emplace_back("ask"); }
        void filesConnectionDidReceive(FilesConnection&, const wire::FileContent&) override {}
        void filesConnectionDidClose(FilesConnection&, const ConnectionClosureCause& cause) override {
            calls.push_back("close " + cause.description());
        }
        std::vector<std::string> calls;
    };
    Harness h;
    auto service = std::make_shared<FailingService>();
    h.connection->attach(service);
    Bytes stream = listRequest(1);
    const Bytes then = ask();
    stream.insert(stream.end(), then.begin(), then.end());
    h.deliver(h.sealed(stream));
    // The ask behind the failing request is not handed on. The exception stays inside the
    // connection, which turns it into a closure, and the same service is still told of that.
    EXPECT_EQ(service->calls, std::vector<std::string>{"close protocolViolation(readerStopped)"});
    EXPECT_FALSE(h.channel->hasPendingReceive());
}

} // namespace
} // namespace ov::tcp_display_files_connection_test
