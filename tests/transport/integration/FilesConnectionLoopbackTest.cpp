// Sealed files connections through the real listener on a loopback address with an automatic port,
// driven by the test computer, with a stand-in file service on the display's side.

#include "support/LoopbackListenerFixture.h"

#include "ports/files/FilesConnection.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <iostream>
#include <mutex>

namespace ov::files_connection_loopback_test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using computer::TestComputerConnection;
using wire::ChannelKind;
using wire::FilesMessage;
using wire::FilesReply;
using wire::FilesRequest;

constexpr std::size_t mebibyte = 1'048'576;

// Byte i is (i * 31 + seed) mod 256, so seed 7 gives 7, 38, 69 and so on. As 31 is odd, the values
// repeat only every 256 bytes, and a shift by anything but a multiple of 256 shows in a
// comparison. Whole mebibytes look alike, though: two of them swapped are caught by the offset
// checks, not by the bytes.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    }
    return bytes;
}

// Serves both sides: the fake service sends it and the tests build their expected reply from it,
// so an equality check covers the fields left at their defaults too.
FilesMessage okReply(std::uint32_t id) {
    FilesReply reply;
    reply.id = id;
    reply.outcome = wire::WireFileOutcome::ok;
    return FilesMessage{reply};
}

/// Stands in for the display's file service: answers lists, asks, uploads and commits at once,
/// answers a read with its reply and the file's chunks followed by the orderly end, and keeps what
/// was uploaded. Its calls arrive on the connection's queue; the test thread waits on them.
class FakeFileService final : public FilesConnectionOutput {
public:
    explicit FakeFileService(Bytes file) : file_(std::move(file)) {}

    /// Chunk lengths, in turn, of reads served in place (`sendContentInPlace`, each chunk in a
    /// buffer of its own that only its completion keeps); none: served with `sendContent`.
    std::vector<std::size_t> inPlaceChunks;

    // A request other than a read gets one reply. A read is served whole within this one call: the
    // reply first, which readWholeFile relies on, then every chunk, then close(), which does not
    // wait for the completions of the chunks sent before it. The range and version asked for are
    // ignored; the entire file is sent each time.
    void filesConnectionDidReceive(FilesConnection& connection, const FilesRequest& request) override {
        note("request " + std::to_string(request.id));
        if (!std::holds_alternative<FilesRequest::Read>(request.operation)) {
            auto reply = okReply(request.id);
            if (std::holds_alternative<FilesRequest::List>(request.operation)) {
                // Sets the optional to an empty list. Left unset, the reply would not equal the
                // one the test builds for a list.
                std::get<FilesReply>(reply.value).items.emplace();
            }
            connection.send(reply);
            return;
        }
        auto reply = okReply(request.id);
        std::get<FilesReply>(reply.value).length = static_cast<std::uint32_t>(file_.size());
        connection.send(reply);
        if (!inPlaceChunks.empty()) {
            constexpr auto before = FilesConnection::contentRoomBefore;
            constexpr auto after = FilesConnection::contentRoomAfter;
            std::size_t turn = 0;
            for (std::size_t offset = 0; offset < file_.size();) {
                // Lengths are taken in rotation and cut to what is left of the file. At least one
                // has to be above zero, or the offset would never reach the end.
                const std::size_t length = std::min(inPlaceChunks[turn++ % inPlaceChunks.size()], file_.size() - offset);
                // The buffer holds, in order, the room before, the message prefix, the content and
                // the room after. Sealing happens in the buffer itself, so the whole of it is
                // handed over below, while `message` covers only the part to fill in.
                auto buffer = std::make_shared<Bytes>(before + wire::FileContentHeader::messagePrefixLength + length + after);
                const auto message = std::span(*buffer).subspan(before);
                const std::size_t prefix = wire::FileContentHeader{request.id, offset}.writeMessagePrefix(message, length);
                std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(offset), length, message.begin() + static_cast<std::ptrdiff_t>(prefix));
                // The lambda holds a shared pointer to the buffer, which keeps the bytes alive
                // until the connection lets go of the completion. The local pointer is gone at the
                // end of this turn, when the chunk may still be waiting to be written.
                connection.sendContentInPlace(*buffer, [this, buffer](std::optional<ChannelFailure> failure) {
                    note(failure ? "failed" : "processed");
                });
                offset += length;
            }
            connection.close();
            return;
        }
        // One buffer for every chunk: the connection seals it before `sendContent` returns.
        Bytes buffer(wire::FileContentHeader::messagePrefixLength + mebibyte);
        // The fixture's 3,145,733 bytes give offsets of 0, 1, 2 and 3 MiB: three full chunks and a
        // last one of 5 bytes.
        for (std::size_t offset = 0; offset < file_.size(); offset += mebibyte) {
            const std::size_t length = std::min(mebibyte, file_.size() - offset);
            const std::size_t prefix = wire::FileContentHeader{request.id, offset}.writeMessagePrefix(buffer, length);
            std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(offset), length, buffer.begin() + static_cast<std::ptrdiff_t>(prefix));
            // Passes only what this turn wrote: behind the 5 bytes of the last chunk the buffer
            // still holds the fill from the turn before.
            connection.sendContent(std::span(buffer).first(prefix + length), [this] { note("processed"); });
            // Overwrites the buffer as soon as the call returns. If the connection still read from
            // it later, the computer would receive 0xee bytes and the comparison in readWholeFile
            // would fail.
            std::ranges::fill(buffer, 0xee);
        }
        connection.close();
    }
    // The answer is fixed, so a test that sends an ask and gets `notShared` back knows that the
    // connection works both ways and is attached to a service.
    void filesConnectionDidAsk(FilesConnection& connection) override {
        note("ask");
        connection.send(FilesMessage{wire::FilesAccessState::notShared()});
    }
    void filesConnectionDidReceive(FilesConnection&, const wire::FileContent& content) override {
        const std::lock_guard lock(mutex_);
        // A chunk is in order when its offset equals the bytes gathered so far: one at 1,048,576
        // fits only after exactly that many. A misplaced chunk is noted and still appended, so a
        // wait on the total size can end and the event tells what went wrong.
        if (content.header.offset != uploaded_.size()) {
            events_.emplace_back("chunk out of order");
        }
        uploaded_.insert(uploaded_.end(), content.bytes.begin(), content.bytes.end());
        changed_.notify_all();
    }
    // The tests compare this text in full, cause included, and count events by the "close" at its
    // start.
    void filesConnectionDidClose(FilesConnection&, const ConnectionClosureCause& cause) override {
        note("close " + cause.description());
    }

    /// Waits until `done` holds for the events and the uploaded bytes (false after 20 s).
    bool waitUntil(const std::function<bool(const std::vector<std::string>&, const Bytes&)>& done) {
        std::unique_lock lock(mutex_);
        // The predicate is checked under the lock before the first sleep, so an event that came
        // before the wait is not missed. `done` runs with the mutex held and must not call
        // events() or uploaded(), which lock it again; it is given both as arguments instead.
        return changed_.wait_for(lock, 20s, [&] { return done(events_, uploaded_); });
    }
    bool waitFor(const std::string& event) {
        return waitUntil([&](const std::vector<std::string>& events, const Bytes&) { return std::ranges::count(events, event) > 0; });
    }
    // Gives a copy made under the lock, so a test can go through it while the connection's queue
    // adds more events.
    std::vector<std::string> events() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }
    Bytes uploaded() const {
        const std::lock_guard lock(mutex_);
        return uploaded_;
    }

private:
    // Locks `mutex_`, which is not recursive. Code that already holds it has to add to `events_`
    // directly, as the upload handler does.
    void note(std::string event) {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }

    // Never changes after construction, so it is read without the lock. `mutex_` guards `events_`
    // and `uploaded_`, which the connection's queue writes and the test thread reads.
    const Bytes file_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    Bytes uploaded_;
};

// Builds the two layers the tests need: openSession makes a sealed control connection and its
// display-side peer, and openFiles adds a files connection to that session with a FakeFileService
// behind it. The computer proves itself with `computerSeed`; the display admits `computerKey`,
// derived from it.
struct FilesLoopback : testing::LoopbackListenerFixture<> {
    // Has to stand before `computerKey`: members are initialised in the order they are declared,
    // and the key is derived from this seed.
    ConnectionIdentitySeed computerSeed = identities.makeSeed();
    PeerIdentityKey computerKey = *identities.identityKey(computerSeed);
    // Three whole mebibytes and 5 bytes more, so that a read also has a last chunk shorter than
    // the others.
    Bytes file = pattern(3 * mebibyte + 5, 7);

    /// A sealed session whose display admits files connections under `computerKey`.
    struct Session {
        // Drawn anew for each session. A files connection names this token to be matched with its
        // session.
        wire::SessionToken token = wire::SessionToken::random();
        // Has to be kept for as long as the session is used: resetting it ends the session, and
        // its files connections close with it.
        std::unique_ptr<TestComputerConnection> control;
        std::shared_ptr<DisplayPeerConnection> peer;
    };
    /// One files connection as both sides hold it.
    struct Files {
        std::unique_ptr<TestComputerConnection> computer;
        std::shared_ptr<FilesConnection> connection;
        std::shared_ptr<FakeFileService> service;
    };

    void SetUp() override {
        LoopbackListenerFixture::SetUp();
        requireEncryption(true);
    }

    // Takes the next accepted peer as the display's side of the connection just made, so sessions
    // are opened one after another. It throws where it cannot go on, since gtest's fatal
    // assertions work only in functions returning void. With `admitsFiles` false, the test decides
    // when to admit the key.
    Session openSession(bool admitsFiles = true) {
        Session session;
        session.control = connect();
        if (!session.control->openSealed(session.token, true, displayKey).session) {
            throw std::runtime_error("the sealed session was refused");
        }
        session.peer = nextAccepted();
        if (!session.peer) {
            throw std::runtime_error("the listener ended");
        }
        if (admitsFiles) {
            session.peer->admitFilesConnections(computerKey);
        }
        return session;
    }
    Files openFiles(Session& session, std::vector<std::size_t> inPlaceChunks = {}) {
        Files files;
        files.computer = connect();
        const auto proven = files.computer->openFiles(session.token, computerSeed, displayKey);
        EXPECT_EQ(proven.display, (SignedDisplayIdentity{displayKey, installation}));
        // The wait can end with no connection at all; turning that into null lets one check below
        // cover both cases.
        files.connection = next(session.peer->incomingFilesConnections()).value_or(nullptr);
        if (!files.connection) {
            throw std::runtime_error("no files connection reached the session");
        }
        EXPECT_EQ(files.connection->computerKey(), computerKey);
        files.service = std::make_shared<FakeFileService>(file);
        // Set before attach(): from then on requests may arrive on the connection's queue, which
        // reads this list without a lock.
        files.service->inPlaceChunks = std::move(inPlaceChunks);
        files.connection->attach(files.service);
        return files;
    }
    /// Asks for the whole file as request 7 and reads the answer and every chunk after it, each of
    /// that request and at the offset read so far; gives the chunks' sizes.
    std::vector<std::size_t> readWholeFile(TestComputerConnection& computer) {
        // The fake service looks at neither the address nor the version, so their values do not
        // matter here. The id 7 does: the reply and each chunk header have to carry it.
        computer.sendFiles(FilesMessage{FilesRequest{
            7, FilesRequest::Read{wire::FileAddress{1, {}, 2}, *wire::FileVersion::make(Bytes{1}), 0,
                                  static_cast<std::uint32_t>(file.size())}}});
        auto readReply = okReply(7);
        std::get<FilesReply>(readReply.value).length = static_cast<std::uint32_t>(file.size());
        // std::get throws when the message is of another kind, so a chunk that overtakes the reply
        // fails the test here.
        EXPECT_EQ(std::get<FilesMessage>(computer.receiveFiles()), readReply);
        Bytes read;
        std::vector<std::size_t> sizes;
        // Stops at the byte count and not at the end of the connection, which leaves the orderly
        // end for the caller to check.
        while (read.size() < file.size()) {
            const auto chunk = std::get<TestComputerConnection::ReceivedFileContent>(computer.receiveFiles());
            EXPECT_EQ(chunk.header.request, 7U);
            EXPECT_EQ(chunk.header.offset, read.size());
            read.insert(read.end(), chunk.bytes.begin(), chunk.bytes.end());
            sizes.push_back(chunk.bytes.size());
        }
        EXPECT_EQ(read, file);
        return sizes;
    }
};

TEST_F(FilesLoopback, RequestsRepliesAndUploadsTravelSealedAndTheOrderlyEndComesAfterEveryQueuedChunk) {
    auto session = openSession();
    auto files = openFiles(session);
    auto& computer = *files.computer;

    computer.sendFiles(FilesMessage{FilesRequest{5, FilesRequest::List{wire::FileAddress{1, {}, 1}, std::nullopt}}});
    auto listed = okReply(5);
    std::get<FilesReply>(listed.value).items.emplace();
    EXPECT_EQ(std::get<FilesMessage>(computer.receiveFiles()), listed);
    computer.sendFiles(FilesMessage{wire::FilesAsk{}});
    EXPECT_EQ(std::get<FilesMessage>(computer.receiveFiles()), FilesMessage{wire::FilesAccessState::notShared()});

    // An upload of 1 MiB and a bit: its first chunk is a message longer than one record.
    const Bytes upload = pattern(mebibyte + 300'000, 99);
    computer.sendFiles(FilesMessage{FilesRequest{6, FilesRequest::Upload{wire::FileAddress{1, {}, 1}, "upload.bin", upload.size(), 0, std::nullopt}}});
    EXPECT_EQ(std::get<FilesMessage>(computer.receiveFiles()), okReply(6));
    // Cuts the 1,348,576 bytes at 1 MiB, so the second chunk starts at offset 1,048,576 and
    // carries the last 300,000.
    computer.sendFileContent({6, 0}, std::span(upload).first(mebibyte));
    computer.sendFileContent({6, mebibyte}, std::span(upload).subspan(mebibyte));
    // The service sends nothing back for a chunk, so the test waits on the service's own total.
    // With `>=`, surplus bytes end the wait as well and then fail the comparison below.
    ASSERT_TRUE(files.service->waitUntil([&](const auto&, const Bytes& uploaded) { return uploaded.size() >= upload.size(); }));
    EXPECT_EQ(files.service->uploaded(), upload);

    // A read answered with 3 MiB and 5 bytes of chunks, then the orderly end.
    readWholeFile(computer);
    EXPECT_TRUE(computer.waitForEnd());
    ASSERT_TRUE(files.service->waitFor("close closedByThisDisplay(sessionEnded)"));
    const auto events = files.service->events();
    // One completion for each of the three 1 MiB chunks and the 5-byte rest. With the close as the
    // last event, every completion is known to have run before the end was reported.
    EXPECT_EQ(std::ranges::count(events, std::string("processed")), 4);
    EXPECT_EQ(events.back(), "close closedByThisDisplay(sessionEnded)");
    EXPECT_EQ(std::ranges::count(events, std::string("chunk out of order")), 0);

    // The session itself goes on, and takes a new files connection.
    auto again = openFiles(session);
    again.computer->sendFiles(FilesMessage{wire::FilesAsk{}});
    EXPECT_EQ(std::get<FilesMessage>(again.computer->receiveFiles()), FilesMessage{wire::FilesAccessState::notShared()});
}

TEST_F(FilesLoopback, ContentSealedWhereItLiesArrivesWholeAndInOrderAndEachBufferIsHeldUntilWritten) {
    // The prefix takes up room in the record along with the content, so `mebibyte - prefix` bytes
    // of content fill a record of 1 MiB exactly and one byte more no longer fits.
    constexpr std::size_t prefix = wire::FileContentHeader::messagePrefixLength;
    // A quarter mebibyte as the file service sends; a message of exactly one whole record; one a
    // byte over a record, which the connection cuts; a single byte.
    const std::vector<std::size_t> chunks{262'144, mebibyte - prefix, mebibyte - prefix + 1, 1};
    auto session = openSession();
    auto files = openFiles(session, chunks);
    auto& computer = *files.computer;
    const auto sizes = readWholeFile(computer);
    std::size_t offset = 0;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        // With p for the prefix length, the first four chunks take 2,359,298 - 2p of the 3,145,733
        // bytes and leave 786,435 + 2p. For a small p, the fifth is again 262,144 bytes and the
        // sixth, whose turn is `mebibyte - prefix`, is cut to the 524,291 + 2p that remain.
        EXPECT_EQ(sizes[index], std::min(chunks[index % chunks.size()], file.size() - offset)) << "chunk " << index;
        offset += sizes[index];
    }
    const std::size_t received = sizes.size();
    EXPECT_TRUE(computer.waitForEnd());
    ASSERT_TRUE(files.service->waitFor("close closedByThisDisplay(sessionEnded)"));
    const auto events = files.service->events();
    // One completion for each chunk received: a message that the connection cuts into two records
    // must still report back once, not once per record.
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(events, std::string("processed"))), received);
    EXPECT_EQ(std::ranges::count(events, std::string("failed")), 0);
}

TEST_F(FilesLoopback, AFilesConnectionThatDoesNotProveTheAdmittedKeyIsClosedWithoutReachingItsSession) {
    auto session = openSession();
    const auto otherSeed = identities.makeSeed();
    struct Case {
        const char* name;
        std::function<void(TestComputerConnection&)> attempt;
    };
    const Case cases[] = {
        {"a files preamble without an offer",
         [&](TestComputerConnection& computer) {
             computer.sendRaw(wire::ConnectionPreamble{wire::ProtocolVersions::thisBuild(), session.token, ChannelKind::files(), std::nullopt}
                                  .encoded());
         }},
        {"an offer under a key the session did not admit",
         [&](TestComputerConnection& computer) { EXPECT_THROW(computer.openFiles(session.token, otherSeed), TestComputerConnection::Failure); }},
        {"an offer whose token names no live session",
         [&](TestComputerConnection& computer) {
             EXPECT_THROW(computer.openFiles(wire::SessionToken::random(), computerSeed), TestComputerConnection::Failure);
         }},
        {"a proof that is not the admitted key's signature",
         [&](TestComputerConnection& computer) {
             // Goes through the handshake by hand, because openFiles would send the proof before
             // the test could alter it. Everything up to the proof is valid: the admitted seed,
             // the live token and an answer checked against the display's key.
             const FilesHandshake::Offer offer(session.token, computerSeed, wire::ProtocolVersions::thisBuild());
             computer.sendRaw(offer.preamble());
             const auto answer = computer.receiveRaw(176);
             auto proven = offer.verify(answer, installation, displayKey);
             proven.proof[0] ^= 1;
             // The proof is altered first and sealed afterwards, with the keys just agreed. A bit
             // flipped in the sealed record would make the record itself fail to open, and the
             // signature check would never be reached.
             RecordSealer sealer(proven.keys.sending, KeyUpdateLimits::standard());
             computer.sendRaw(sealer.seal(proven.proof).bytes);
         }},
    };
    for (const auto& c : cases) {
        auto computer = connect();
        c.attempt(*computer);
        EXPECT_TRUE(computer->waitForEnd()) << c.name;
    }
    // All of them are turned away while they prove themselves: none is ever built or routed. The
    // one with the wrong key was declined, and says why.
    EXPECT_EQ(session.peer->incomingFilesConnections().bufferedCount(), 0U);
    // An empty queue shows only that no connection is waiting for the session. These two lines
    // also rule out one that was opened and closed again on the way.
    EXPECT_FALSE(log->contains("Closed a files connection"));
    EXPECT_FALSE(log->contains("opened its files connection"));
    EXPECT_TRUE(log->contains("Declined a files connection: it offers a key other than the one its computer named"));

    // The admitted key still opens a files connection of the session.
    auto files = openFiles(session);
    files.computer->sendFiles(FilesMessage{wire::FilesAsk{}});
    EXPECT_EQ(std::get<FilesMessage>(files.computer->receiveFiles()), FilesMessage{wire::FilesAccessState::notShared()});
}

// A files connection offered before its session admits files (the computer not shown yet, or it
// named no files key) is declined at once; the display says why, once, at information level.
TEST_F(FilesLoopback, ADeclinedFilesConnectionSaysWhyOnceAtInformationLevel) {
    auto session = openSession(false);
    // Drops what opening the session logged, so the entries examined below come from the declined
    // attempt.
    log->clear();
    {
        auto computer = connect();
        EXPECT_THROW(computer->openFiles(session.token, computerSeed, displayKey), TestComputerConnection::Failure);
        EXPECT_TRUE(computer->waitForEnd());
    }
    // The display writes its log on its own time, perhaps after the computer has seen the end, so
    // the log is polled instead of read once.
    ASSERT_TRUE(eventually([&] { return log->contains("Declined a files connection"); }));
    std::vector<LogEntry> declines;
    for (const auto& entry : log->entries()) {
        if (entry.message.find("Declined a files connection") != std::string::npos) {
            declines.push_back(entry);
        }
    }
    // Checks that the reason is given once, and stops the test otherwise, as the lines below index
    // the first entry.
    ASSERT_EQ(declines.size(), 1u);
    EXPECT_EQ(declines[0].level, LogLevel::info);
    EXPECT_EQ(declines[0].message,
              "Declined a files connection: its session admits no files connection now: file "
              "sharing is off, the computer named no files key, or it is not shown on this display yet");

    // Once its session admits files the same computer's connection is served.
    session.peer->admitFilesConnections(computerKey);
    // Uses the token and seed of the declined attempt again: a decline leaves the session usable,
    // and the admission may come after the session has opened.
    auto files = openFiles(session);
    files.computer->sendFiles(FilesMessage{wire::FilesAsk{}});
    EXPECT_EQ(std::get<FilesMessage>(files.computer->receiveFiles()), FilesMessage{wire::FilesAccessState::notShared()});
}

TEST_F(FilesLoopback, EveryEndOfAFilesConnectionReachesTheFileServiceWithItsCause) {
    struct Case {
        const char* name;
        std::function<void(Session&, Files&)> end;
        std::string close;
        // False only where the case destroys the computer's own end: `files.computer` is null from
        // then on, and there is nothing left to call waitForEnd() on.
        bool computerSeesEnd;
    };
    // The expected text tells which side caused the end. Losing the control connection reads
    // `endedByPeer`, although the computer still holds its files connection open, whereas a
    // withdrawn admission and a closed session both read `closedByThisDisplay(sessionEnded)`.
    const Case cases[] = {
        {"the computer closes its files connection", [](Session&, Files& files) { files.computer.reset(); }, "close endedByPeer", false},
        {"the computer sends a reply, which only a display sends",
         [](Session&, Files& files) { files.computer->sendFiles(okReply(3)); }, "close protocolViolation(unexpectedMessage)", true},
        {"the session's control connection ends", [](Session& session, Files&) { session.control.reset(); }, "close endedByPeer", true},
        {"the session withdraws the computer's files admission",
         [](Session& session, Files&) { session.peer->admitFilesConnections(std::nullopt); }, "close closedByThisDisplay(sessionEnded)", true},
        {"the session ends", [](Session& session, Files&) { session.peer->close(ConnectionCloseReason::sessionEnded); },
         "close closedByThisDisplay(sessionEnded)", true},
    };
    for (const auto& c : cases) {
        // Each case needs a session and a service of its own: three of the five ends also end the
        // session or withdraw its admission, and the close events of one case must not count in
        // the next.
        auto session = openSession();
        auto files = openFiles(session);
        c.end(session, files);
        EXPECT_TRUE(files.service->waitFor(c.close)) << c.name;
        if (c.computerSeesEnd) {
            EXPECT_TRUE(files.computer->waitForEnd()) << c.name;
        }
        // Counts a close with any cause, so a second report fails the case even when its cause
        // differs from the expected one.
        EXPECT_EQ(std::ranges::count_if(files.service->events(), [](const std::string& e) { return e.starts_with("close"); }), 1)
            << c.name;
    }
}

} // namespace
} // namespace ov::files_connection_loopback_test
