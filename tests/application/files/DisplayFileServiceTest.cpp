/*
 * Drives one display file service through whole conversations and checks what reaches the
 * connection, the log and the file tree. Nothing here runs by itself: requests and upload content
 * are posted to a stepped executor, the service puts its disk work on a queue the test empties by
 * hand, and time moves when a test advances the virtual clock. A test can therefore stop between
 * any two of these stages, for instance after a request was taken but before its disk work ran.
 * The connection records messages and content pieces, and can keep back the transport's callbacks
 * so that a transfer stays open. Service and connection own each other, so each harness closes its
 * connection and settles before it goes away.
 */
#include "application/files/DisplayFileService.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/files/FilesDiskQueue.h"
#include "ports/testing/FakeFileTree.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesChanged.h"
#include "wire/files/FilesMessage.h"
#include "application/files/RecordingFilesConnection.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <algorithm>
#include <deque>
#include <set>
#include <string>

namespace ov::display_file_service_test {
namespace {

using wire::FilesRequest;
using wire::WireFileOutcome;
using testing::FakeFileTree;
using testing::RecordingConnection;

// Pads to four digits, so 7 gives "item-0007" and 1000 gives "item-1000", and name order equals
// number order. The number must have at most four digits: the subtraction is unsigned and would
// wrap at a fifth.
std::string nameAt(int i) {
    auto digits = std::to_string(i);
    return "item-" + std::string(4 - digits.size(), '0') + digits;
}

/// Disk work the test runs when it wants to.
class ManualDisk final : public FilesDiskQueue {
public:
    // Posting stores the work and returns; none of it runs before the test asks, even when the
    // queue was empty.
    void post(Work work) override { work_.push_back(std::move(work)); }
    // Runs the oldest item on the caller's thread. False means the queue was empty, which is how
    // settle learns that the disk is done.
    bool runOne() {
        if (work_.empty()) {
            return false;
        }
        // The item leaves the queue before it runs, so work that posts more from inside finds a
        // queue that no longer counts it.
        auto work = std::move(work_.front());
        work_.pop_front();
        work();
        return true;
    }
    /// Runs the work queued last, ahead of what came before it.
    bool runLast() {
        if (work_.empty()) {
            return false;
        }
        auto work = std::move(work_.back());
        // Popping has to come before the call here: an item that posts more work would put that at
        // the back, and a later pop would remove the new item in its place.
        work_.pop_back();
        work();
        return true;
    }
    /// Drops the queued work unrun, as a stopping disk queue does.
    void drop() { work_.clear(); }
    // Counts the items not yet started. Tests compare it with an exact number to prove which
    // requests went to the disk and which were answered without it.
    std::size_t waiting() const { return work_.size(); }

private:
    std::deque<Work> work_;
};

// Members are built in the order they are written, and the order matters: the clock and the
// connection need the executor, and the service needs all of them, so it comes last. The two
// counters stand before it because its callbacks write to them.
struct Harness {
    StepExecutor step;
    VirtualClock clock_{step};
    // A pointer to the clock member that owns nothing: the shared pointer is made from an empty
    // one, so letting it go deletes nothing. It is valid as long as the harness is.
    std::shared_ptr<VirtualClock> clock{std::shared_ptr<VirtualClock>(), &clock_};
    std::shared_ptr<ManualDisk> disk = std::make_shared<ManualDisk>();
    std::shared_ptr<FakeFileTree> tree = std::make_shared<FakeFileTree>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<RecordingConnection> connection = std::make_shared<RecordingConnection>(step.executor());
    int asks = 0;
    int ends = 0;
    // The callbacks hold the address of this harness, so a harness must stay where it was built
    // and not be copied or moved. The last argument, 77, comes back as the epoch of every change
    // note the tests look at.
    std::shared_ptr<DisplayFileService> service = DisplayFileService::make(
        connection, tree, clock, disk, log, [this](DisplayFileService&) { ++asks; },
        [this](DisplayFileService&) { ++ends; }, 77);

    Harness() { connection->attach(service); }
    /// The connection and its service hold each other until the connection has closed, as in the
    /// program: every test ends with the close, its held callbacks dropped.
    ~Harness() {
        // A test that stops early on a failed ASSERT can leave the transport holding callbacks.
        // Holding is switched off and what was kept is dropped before the close, so the last
        // settle is left with what the close itself sets going.
        connection->holds = false;
        connection->held.clear();
        connection->borrowed.clear();
        connection->close();
        settle();
    }

    /// Runs the queue and the disk (unless `withDisk` is off) until neither has work, and hands
    /// the transport's callbacks back unless the connection holds them.
    void settle(bool withDisk = true) {
        // Each round drains the executor, then hands held callbacks back, then runs a single disk
        // item, so the results of one item are handled before the next one starts. With the
        // connection holding, the loop ends with the transfer paused halfway rather than waiting
        // for it.
        for (;;) {
            step.runReady();
            if (!connection->holds && connection->hasHeld()) {
                connection->releaseHeld();
                continue;
            }
            // With the disk off the first half decides and no item is taken from the queue, so
            // what was posted there stays for the test to count, run or drop.
            if (!withDisk || !disk->runOne()) {
                // The disk had nothing, but this last run of the executor may have queued new disk
                // work. The loop ends when a run does nothing at all.
                if (step.runReady() == 0) {
                    return;
                }
            }
        }
    }
    // Brings the service to the state most tests start from: volume 1 shared, its watch set up,
    // and the messages about that removed, so that a test counts just its own. The log is not
    // cleared; a test that counts log lines does that itself.
    void allowHome() {
        service->allow(tree->volumes(false));
        settle();
        connection->messages.clear();
    }
    // Posts the request rather than calling the service, so nothing happens until the executor
    // runs. Several calls in a row are delivered in one run, with no disk work between them, which
    // is how tests make requests overlap.
    void receive(FilesRequest::Operation operation, std::uint32_t id) {
        asio::post(step.executor(), [this, request = FilesRequest{id, std::move(operation)}] {
            service->filesConnectionDidReceive(*connection, request);
        });
    }
    // The posted handler owns the bytes and the chunk merely points at them, so they last until
    // the service's handler returns.
    void content(std::uint32_t id, std::uint64_t offset, std::string bytes) {
        asio::post(step.executor(), [this, id, offset, bytes = std::move(bytes)] {
            wire::FileContent chunk{{id, offset}, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())};
            service->filesConnectionDidReceive(*connection, chunk);
        });
    }
    // Picks the replies out of everything sent, in the order they were sent; access states and
    // change notes are passed over.
    std::vector<wire::FilesReply> replies() const {
        std::vector<wire::FilesReply> found;
        for (const auto& message : connection->messages) {
            if (const auto* reply = std::get_if<wire::FilesReply>(&message.value)) {
                found.push_back(*reply);
            }
        }
        return found;
    }
    // Gives the first reply with this identifier. An upload can be answered twice, once when it
    // opens and once when it is cancelled, and the second answer then has to be read from the end
    // of replies().
    std::optional<wire::FilesReply> replyTo(std::uint32_t id) const {
        for (const auto& reply : replies()) {
            if (reply.id == id) {
                return reply;
            }
        }
        return std::nullopt;
    }
    wire::FileAddress address(const FileTreeLocation& location) const {
        std::vector<std::string> names;
        for (const auto& name : location.path.names()) {
            names.push_back(name.rawValue());
        }
        return {location.volume, names, location.item};
    }
    // Looks on volume 1 only, and the item must exist: both results are dereferenced unchecked.
    // Call it after the file was added, and again after a change if the current version is wanted.
    wire::FileVersion versionOf(const std::vector<std::string>& path) const {
        return *wire::FileVersion::make(tree->itemAt(1, path)->version);
    }
    // The root of volume 1: no names, and item 0.
    wire::FileAddress home() const { return {1, {}, 0}; }
};

// Each test gets its own harness as a base, so its members are used without a prefix and the close
// in the destructor runs after every test, a failed one included.
struct DisplayFileServiceTest : ::testing::Test, Harness {};

// A violation ends the connection, so every case runs on a harness of its own. The reason doubles
// as the text looked for in the log, which is why several cases share one: they are different ways
// to break the same rule.
TEST_F(DisplayFileServiceTest, EveryProtocolViolationClosesTheConnectionWithItsReasonAndNoAnswer) {
    struct Case {
        const char* reason;
        bool allowFirst;
        std::function<void(Harness&)> act;
    };
    const std::vector<Case> cases{
        {"a request before access was allowed", false,
         [](Harness& f) { f.receive(FilesRequest::Stat{f.home()}, 1); }},
        {"a request whose identifier is open", true,
         [](Harness& f) {
             // Both requests are posted before anything settles, so the second arrives while the
             // first still waits for the disk. A settle between them would answer the first and
             // make identifier 5 free again.
             f.receive(FilesRequest::Stat{f.home()}, 5);
             f.receive(FilesRequest::Stat{f.home()}, 5);
         }},
        {"more than 32 requests waiting on the disk", true,
         [](Harness& f) {
             // One more than the 32 allowed. None is settled in between, so no disk work can run
             // before the last one arrives.
             for (std::uint32_t id = 1; id <= 33; ++id) {
                 f.receive(FilesRequest::Stat{f.home()}, id);
             }
         }},
        {"file content outside an open upload", true, [](Harness& f) { f.content(9, 0, "stray"); }},
        {"file content outside an open upload", true,
         [](Harness& f) {
             // The upload is open and expects its first byte at offset 0. Content at offset 10
             // would leave a gap, and that counts as content outside the upload.
             f.receive(FilesRequest::Upload{f.home(), "gap.bin", 100, 0, std::nullopt}, 3);
             f.settle();
             f.content(3, 10, "late");
         }},
        {"file content outside an open upload", true,
         [](Harness& f) {
             // Four bytes were announced and five arrive, starting at the right offset: going past
             // the announced size is the violation here.
             f.receive(FilesRequest::Upload{f.home(), "big.bin", 4, 0, std::nullopt}, 3);
             f.settle();
             f.content(3, 0, "12345");
         }},
        {"file content outside an open upload", true,
         [](Harness& f) {
             // Identifier 4 is open, but for a read. The file is longer than one piece and the
             // transport holds the first, so the read is still under way when content arrives
             // under its identifier.
             const auto file = f.tree->addFile(1, {"r.bin"}, std::string(600'000, 'r'));
             f.connection->holds = true;
             f.receive(FilesRequest::Read{f.address(file), f.versionOf({"r.bin"}), 0, 600'000}, 4);
             f.settle();
             f.content(4, 0, "x");
         }},
        {"more than 32 open requests", true,
         [](Harness& f) {
             // Longer than the pieces a read sends ahead, so that each read stays open.
             const auto file = f.tree->addFile(1, {"many.bin"}, std::string(8 * 262'144, 'm'));
             // Settling after each request empties the disk queue, so the limit on requests
             // waiting for the disk is not what stops the 33rd. The held pieces keep all earlier
             // reads open, and the limit on open requests is reached instead.
             f.connection->holds = true;
             for (std::uint32_t id = 1; id <= 33; ++id) {
                 f.receive(FilesRequest::Read{f.address(file), f.versionOf({"many.bin"}), 0, 8 * 262'144}, id);
                 f.settle();
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Harness f;
        if (c.allowFirst) {
            f.allowHome();
        }
        c.act(f);
        f.settle();
        EXPECT_TRUE(f.log->contains(std::string("Closed a files connection: ") + c.reason));
        EXPECT_TRUE(f.connection->closed);
        EXPECT_EQ(f.ends, 1);
        EXPECT_EQ(f.tree->openUploads(), 0u) << "an upload is discarded when the connection ends";
        f.connection->holds = false;
        f.connection->held.clear();
    }
}

TEST_F(DisplayFileServiceTest, RefusedRequestsAreAnsweredWithTheirOutcomeAndTheConnectionStays) {
    allowHome();
    const auto folder = tree->addFolder(1, {"docs"});
    // Clears what allowing access logged, since the test later counts exactly one line for each
    // refused request.
    log->clear();
    struct Case {
        const char* what;
        FilesRequest::Operation operation;
        WireFileOutcome expected;
    };
    // The folder "docs" exists, so asking for it with another item number answers moved, not
    // notFound. It is also empty, which puts a page that starts at 3 past its end.
    const std::vector<Case> cases{
        {"a root that is not shared", FilesRequest::Stat{{9, {}, 0}}, WireFileOutcome::notFound},
        {"a path through ..", FilesRequest::Stat{{1, {"..", "etc"}, 5}}, WireFileOutcome::invalid},
        {"a path with a slash", FilesRequest::List{{1, {"a/b"}, 5}, std::nullopt}, WireFileOutcome::invalid},
        {"a folder named ..", FilesRequest::Folder{home(), ".."}, WireFileOutcome::invalid},
        {"a folder name with a slash", FilesRequest::Folder{home(), "a/b"}, WireFileOutcome::invalid},
        {"a folder name with NUL", FilesRequest::Folder{home(), std::string("a\0b", 3)}, WireFileOutcome::invalid},
        {"an upload name with a slash", FilesRequest::Upload{home(), "../escape", 1, 0, std::nullopt},
         WireFileOutcome::invalid},
        {"a rename into a name with a slash",
         FilesRequest::Rename{address(folder), {{}, 0, "x/y"}}, WireFileOutcome::invalid},
        {"a commit of nothing", FilesRequest::Commit{42}, WireFileOutcome::invalid},
        {"a stale item", FilesRequest::Stat{{1, {"docs"}, folder.item + 1000}}, WireFileOutcome::moved},
        {"a cursor past the end", FilesRequest::List{address(folder), 3}, WireFileOutcome::invalid},
    };
    // The identifiers used start at 101, well clear of 42, which the commit case names as an
    // upload that was not opened.
    std::uint32_t id = 100;
    for (const auto& c : cases) {
        receive(c.operation, ++id);
        settle();
        const auto reply = replyTo(id);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->outcome, c.expected) << c.what;
        // A refusal carries its outcome alone: no item, no list and no length.
        EXPECT_FALSE(reply->item || reply->items || reply->length) << c.what;
    }
    // Each refusal is one information line that names the operation as it was, the path asked for
    // and why.
    for (const auto* line :
         {"A files look-up of \"\" was refused: not shared", "A files look-up of \"../etc\" was refused: invalid",
          "A files new folder of \"..\" was refused: invalid", "A files upload of \"../escape\" was refused: invalid",
          "A files commit of request 42 was refused: it names no open upload",
          "A files list of \"docs\" was refused: a page past the folder's end"}) {
        EXPECT_TRUE(log->contains(line)) << line;
    }
    EXPECT_EQ(log->entries().size(), cases.size()) << "one line a refused request";
    for (const auto& entry : log->entries()) {
        EXPECT_EQ(entry.level, LogLevel::info) << entry.message;
    }
    // A flood of refused requests is answered one by one and ends nothing.
    for (std::uint32_t flood = 1000; flood < 3000; ++flood) {
        // All 2000 are delivered in one run of the executor, before the disk gets a turn. That is
        // far more than the 32 that may wait for the disk, so the connection stays open only if a
        // request for a volume that is not shared is refused without going there.
        receive(FilesRequest::Stat{{9, {}, 0}}, flood);
    }
    settle();
    // Eleven cases and 2000 flood requests, one reply each: 2011.
    EXPECT_EQ(replies().size(), cases.size() + 2000);
    EXPECT_FALSE(connection->closed);
}

// The path in a refusal's line is the computer's: a quote cannot end it early and a long one is
// cut (its control characters are the log line's to escape, as in every message).
TEST_F(DisplayFileServiceTest, ARefusalsLineNamesAReadOrAReplaceWithThePathMadeSafe) {
    allowHome();
    tree->addFile(1, {"notes.txt"}, "text");
    const auto version = versionOf({"notes.txt"});
    struct Case {
        const char* what;
        FilesRequest::Operation operation;
        std::string line;
    };
    // The version is taken from a file that exists because a read has to carry one; the paths in
    // the read cases name nothing in the tree. The quote comes out with a backslash before it
    // while the control characters are recorded as they came. Naming a replaced item turns the
    // word "upload" in the line into "replace".
    const std::vector<Case> cases{
        {"a read of a name with a line feed and an escape",
         FilesRequest::Read{{1, {"a\nINFO  [app] forged\x1b[31m"}, 5}, version, 0, 10},
         "A files read of \"a\nINFO  [app] forged\x1b[31m\" was refused: notFound"},
        {"a read through a quote and a C1 control", FilesRequest::Read{{1, {"say \"hi\"\xc2\x85"}, 5}, version, 0, 10},
         "A files read of \"say \\\"hi\\\"\xc2\x85\" was refused: notFound"},
        {"a replace", FilesRequest::Upload{{9, {"docs"}, 0}, "notes.txt", 4, 0, FilesRequest::Replaced{1, version}},
         "A files replace of \"docs/notes.txt\" was refused: not shared"},
    };
    std::uint32_t id = 300;
    for (const auto& c : cases) {
        // Cleared for each case, so that the one entry left is this case's and can be compared in
        // full.
        log->clear();
        receive(c.operation, ++id);
        settle();
        ASSERT_TRUE(replyTo(id)) << c.what;
        const auto entries = log->entries();
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].level, LogLevel::info) << c.what;
        EXPECT_EQ(entries[0].message, c.line) << c.what;
    }
    log->clear();
    // Sixty names of 200 characters and the slashes between them make a path of 12,059 characters,
    // while the whole line must stay under 400 bytes.
    receive(FilesRequest::Stat{{1, std::vector<std::string>(60, std::string(200, 'n')), 0}}, ++id);
    settle();
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_LT(entries[0].message.size(), 400u) << "a long path is cut";
    // The cut is marked by an ellipsis inside the quotes, and the closing quote and the reason
    // still follow it: shortening the path must not cost the rest of the line.
    EXPECT_NE(entries[0].message.find("nnn…\" was refused: "), std::string::npos) << entries[0].message;
}

TEST_F(DisplayFileServiceTest, ACancelOfNothingSendsNothingAndACancelDuringAStatLetsItAnswer) {
    allowHome();
    // Request 55 does not exist. The cancel gets no reply under its own identifier either, so no
    // message at all is expected.
    receive(FilesRequest::Cancel{55}, 1);
    settle();
    EXPECT_TRUE(connection->messages.empty());
    receive(FilesRequest::Stat{home()}, 2);
    // Lets the service take the look-up but leaves its disk work queued, so the cancel that
    // follows arrives in the middle of it. The look-up is still answered with ok once the disk
    // runs.
    settle(false);
    receive(FilesRequest::Cancel{2}, 3);
    settle();
    ASSERT_TRUE(replyTo(2));
    EXPECT_EQ(replyTo(2)->outcome, WireFileOutcome::ok);
    EXPECT_FALSE(connection->closed);
}

TEST_F(DisplayFileServiceTest, AReadSendsItsBytesInPiecesOfAQuarterMebibyteThenItsLength) {
    std::string bytes(600'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The first term alone repeats every 256 bytes, and a piece is a multiple of that, so all
        // pieces would look alike. The second term moves them apart: byte 0 is 0 while byte
        // 262,144 is 6, so swapped pieces would show.
        bytes[i] = static_cast<char>(i * 7 + i / 1000);
    }
    const auto file = tree->addFile(1, {"big.bin"}, bytes);
    tree->addFile(1, {"short.txt"}, std::string(300, 's'));
    allowHome();
    receive(FilesRequest::Read{address(file), versionOf({"big.bin"}), 0, 600'000}, 7);
    settle();
    ASSERT_EQ(connection->chunks.size(), 3u);
    // Offset and size of each piece: two full ones of 262,144 bytes and the 75,712 left of
    // 600,000.
    const std::vector<std::pair<std::uint64_t, std::size_t>> expected{{0, 262'144}, {262'144, 262'144}, {524'288, 75'712}};
    std::string received;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(connection->chunks[i].request, 7u);
        EXPECT_EQ(connection->chunks[i].offset, expected[i].first);
        EXPECT_EQ(connection->chunks[i].bytes.size(), expected[i].second);
        received += connection->chunks[i].bytes;
    }
    EXPECT_EQ(received, bytes);
    ASSERT_TRUE(replyTo(7));
    EXPECT_EQ(replyTo(7)->outcome, WireFileOutcome::ok);
    EXPECT_EQ(replyTo(7)->length, 600'000u);
    EXPECT_EQ(service->tally().bytesOut, 600'000u);

    struct Case {
        const char* what;
        std::vector<std::string> path;
        std::uint32_t length;
        std::optional<wire::FileVersion> version;
        WireFileOutcome outcome;
        std::optional<std::uint32_t> sent;
        std::size_t chunks;
    };
    const auto shortFile = *tree->itemAt(1, {"short.txt"});
    // Asking for 1000 bytes of a 300 byte file is no error: the reply gives the 300 that were
    // sent. Asking for none succeeds with length 0 and no piece. A version that does not match
    // sends no bytes and has no length.
    const std::vector<Case> cases{
        {"past the end of a short file", {"short.txt"}, 1000, std::nullopt, WireFileOutcome::ok, 300, 1},
        {"nothing asked", {"short.txt"}, 0, std::nullopt, WireFileOutcome::ok, 0, 0},
        {"a version that changed", {"short.txt"}, 10, *wire::FileVersion::make(std::vector<std::uint8_t>{1, 2, 3}),
         WireFileOutcome::changed, std::nullopt, 0},
    };
    std::uint32_t id = 20;
    for (const auto& c : cases) {
        connection->chunks.clear();
        // A case without a version of its own uses the file's current one, so that only the third
        // case meets a mismatch.
        receive(FilesRequest::Read{{1, c.path, shortFile.id}, c.version.value_or(versionOf(c.path)), 0, c.length}, ++id);
        settle();
        ASSERT_TRUE(replyTo(id)) << c.what;
        EXPECT_EQ(replyTo(id)->outcome, c.outcome) << c.what;
        EXPECT_EQ(replyTo(id)->length, c.sent) << c.what;
        EXPECT_EQ(connection->chunks.size(), c.chunks) << c.what;
    }
}

TEST_F(DisplayFileServiceTest, ACancelledReadEndsAtItsNextPieceWithoutALogLine) {
    // Eight pieces: one is in flight while the transport holds it, and no more is read.
    const auto file = tree->addFile(1, {"big.bin"}, std::string(8 * 262'144, 'b'));
    allowHome();
    connection->holds = true;
    receive(FilesRequest::Read{address(file), versionOf({"big.bin"}), 0, 8 * 262'144}, 7);
    settle();
    // The first piece's callback is held, and the read does not go on to the second before it
    // comes back.
    ASSERT_EQ(connection->chunks.size(), 1U);
    // Delivered while the first piece is still with the transport, so the cancel finds the read
    // open and between two pieces.
    receive(FilesRequest::Cancel{7}, 8);
    settle();
    // Handing the callback back is what lets the read move on. It ends there as cancelled: seven
    // pieces stay unsent and no length is given.
    connection->holds = false;
    settle();
    ASSERT_TRUE(replyTo(7));
    EXPECT_EQ(replyTo(7)->outcome, WireFileOutcome::cancelled);
    EXPECT_FALSE(replyTo(7)->length);
    EXPECT_EQ(connection->chunks.size(), 1U);
    EXPECT_FALSE(log->contains("A files read stopped"));
}

TEST_F(DisplayFileServiceTest, PiecesHeldByTheTransportArriveByteExactAndInOrderThoughWrittenLate) {
    // Each piece is read by the transport only when it is let go, as a channel writes it later:
    // a buffer filled again before that would show in what arrives.
    const auto patterned = [](std::size_t length, int seed) {
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            // The middle term grows by 64 from one piece to the next: with seed 1 the first piece
            // starts with 1 and the second with 65. The seed sets the two files apart, so a buffer
            // shared between the reads would show as well.
            bytes[i] = static_cast<char>(i * 13 + i / 4096 + static_cast<std::size_t>(seed));
        }
        return bytes;
    };
    // Neither length is a whole number of pieces: the first file takes six, the last of 1,000
    // bytes, and the second takes three, the last of 7.
    const std::string first = patterned(5 * 262'144 + 1'000, 1);
    const std::string second = patterned(2 * 262'144 + 7, 2);
    const auto one = tree->addFile(1, {"one.bin"}, first);
    const auto two = tree->addFile(1, {"two.bin"}, second);
    allowHome();
    connection->borrows = true;
    connection->holds = true;
    // Both reads are posted before the settle, so they run side by side and each has its own piece
    // waiting when the transport holds.
    receive(FilesRequest::Read{address(one), versionOf({"one.bin"}), 0, static_cast<std::uint32_t>(first.size())}, 7);
    receive(FilesRequest::Read{address(two), versionOf({"two.bin"}), 0, static_cast<std::uint32_t>(second.size())}, 8);
    settle();
    EXPECT_EQ(connection->borrowedFor(7), 1U) << "one piece of each read in flight";
    EXPECT_EQ(connection->borrowedFor(8), 1U) << "one piece of each read in flight";
    EXPECT_FALSE(replyTo(7));
    connection->holds = false;
    settle();
    for (const auto& [id, expected] : {std::pair{7u, first}, std::pair{8u, second}}) {
        SCOPED_TRACE(id);
        std::string received;
        for (const auto& chunk : connection->chunks) {
            if (chunk.request == id) {
                // A piece must begin exactly where the bytes of the same read ended so far, which
                // rules out a gap, a repeat and a wrong order. The two reads may be mixed with
                // each other, hence the filter by identifier.
                EXPECT_EQ(chunk.offset, received.size());
                EXPECT_LE(chunk.bytes.size(), 262'144u);
                received += chunk.bytes;
            }
        }
        EXPECT_EQ(received, expected);
        ASSERT_TRUE(replyTo(id));
        EXPECT_EQ(replyTo(id)->outcome, WireFileOutcome::ok);
        EXPECT_EQ(replyTo(id)->length, expected.size());
    }
    EXPECT_EQ(service->tally().bytesOut, first.size() + second.size());
}

TEST_F(DisplayFileServiceTest, AnUploadLandsWholeOnlyWhenCommittedWithItsAnnouncedSize) {
    allowHome();
    receive(FilesRequest::Upload{home(), "note.txt", 11, 5, std::nullopt}, 1);
    settle();
    ASSERT_EQ(replyTo(1)->outcome, WireFileOutcome::ok);
    // Content carries the identifier of the upload request, not one of its own. The second piece
    // starts at 6, the length of the first, and together they make the 11 bytes announced.
    content(1, 0, "hello ");
    content(1, 6, "world");
    receive(FilesRequest::Commit{1}, 2);
    settle();
    ASSERT_TRUE(replyTo(2));
    EXPECT_EQ(replyTo(2)->outcome, WireFileOutcome::ok);
    ASSERT_TRUE(replyTo(2)->item);
    EXPECT_EQ(replyTo(2)->item->name, "note.txt");
    EXPECT_EQ(tree->contents(1, {"note.txt"}), "hello world");
    EXPECT_EQ(service->tally().bytesIn, 11u);

    // An upload of zero bytes is committed without any content and still creates the file.
    receive(FilesRequest::Upload{home(), "empty", 0, 0, std::nullopt}, 3);
    settle();
    receive(FilesRequest::Commit{3}, 4);
    settle();
    EXPECT_EQ(replyTo(4)->outcome, WireFileOutcome::ok);
    EXPECT_EQ(tree->contents(1, {"empty"}), "");

    receive(FilesRequest::Upload{home(), "short.bin", 100, 0, std::nullopt}, 5);
    settle();
    // One byte short of the 100 announced. The first commit is refused and discards the upload, so
    // the second finds nothing open and is refused too. No part of the file may appear in the
    // tree.
    content(5, 0, std::string(99, 'x'));
    receive(FilesRequest::Commit{5}, 6);
    receive(FilesRequest::Commit{5}, 7);
    settle();
    EXPECT_EQ(replyTo(6)->outcome, WireFileOutcome::invalid);
    EXPECT_EQ(replyTo(7)->outcome, WireFileOutcome::invalid);
    EXPECT_FALSE(tree->contents(1, {"short.bin"}));
    EXPECT_EQ(tree->openUploads(), 0u);

    receive(FilesRequest::Upload{home(), "cancelled.bin", 10, 0, std::nullopt}, 8);
    settle();
    content(8, 0, "12345");
    receive(FilesRequest::Cancel{8}, 9);
    settle();
    // The first reply to request 8 is the ok that opened the upload. The cancel adds a second one
    // under the same identifier, read from the end of the list.
    EXPECT_EQ(replyTo(8)->outcome, WireFileOutcome::ok);
    EXPECT_EQ(replies().back().outcome, WireFileOutcome::cancelled);
    EXPECT_EQ(tree->openUploads(), 0u);
    EXPECT_FALSE(connection->closed);
}

TEST_F(DisplayFileServiceTest, AnUploadChunkHoldsTheConnectionsReadingUntilItIsWrittenAndTheHoldNeverOutlivesIt) {
    // The chunk handler returns at once whatever the disk does; what holds the computer back is
    // the connection's reading, held by every chunk whose write has not happened yet.
    struct Case {
        const char* what;
        std::function<void(Harness&)> before;
        std::function<void(Harness&)> disk;
        bool lands;
    };
    // Each case acts while three chunks wait for the disk, then decides what happens to the queued
    // writes: run as usual, run after the upload or the connection has ended, or thrown away
    // without running.
    const std::vector<Case> cases{
        {"the writes run", [](Harness&) {}, [](Harness& f) { f.settle(); }, true},
        {"the upload is cancelled while its chunks wait for the disk",
         [](Harness& f) {
             f.receive(FilesRequest::Cancel{1}, 2);
             // Runs the executor alone, so the cancel is handled while the writes are still
             // queued. A settle here would write the chunks.
             f.step.runReady();
         },
         [](Harness& f) { f.settle(); }, false},
        {"the connection closes while its chunks wait for the disk",
         [](Harness& f) {
             f.connection->close();
             f.step.runReady();
         },
         [](Harness& f) { f.settle(); }, false},
        {"the connection closes and the disk queue stops, dropping the writes unrun",
         [](Harness& f) {
             f.connection->close();
             f.step.runReady();
         },
         [](Harness& f) { f.disk->drop(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness f;
        f.allowHome();
        f.receive(FilesRequest::Upload{f.home(), "movie.bin", 3 * 65'536, 0, std::nullopt}, 1);
        f.settle();
        ASSERT_EQ(f.replyTo(1)->outcome, WireFileOutcome::ok);
        for (std::uint64_t piece = 0; piece < 3; ++piece) {
            f.content(1, piece * 65'536, std::string(65'536, static_cast<char>('a' + piece)));
        }
        // The chunks are taken in but none is written. The bytes already count in the tally, so it
        // measures what arrived and not what reached the disk.
        f.settle(false);
        EXPECT_EQ(f.connection->readingHolds, 3) << "one hold per chunk not yet written";
        EXPECT_EQ(f.service->tally().bytesIn, 3u * 65'536);
        c.before(f);
        c.disk(f);
        // The holds must be gone however the writes ended. In the last case no write ran at all,
        // so a hold released just by a finished write would stay and the count would not reach 0.
        EXPECT_EQ(f.connection->readingHolds, 0);
        if (c.lands) {
            // Only the case whose writes ran normally still has an open upload to commit. The
            // letters a, b and c then show that the chunks landed in their order.
            f.receive(FilesRequest::Commit{1}, 3);
            f.settle();
            EXPECT_EQ(f.replyTo(3)->outcome, WireFileOutcome::ok);
            EXPECT_EQ(f.tree->contents(1, {"movie.bin"}),
                      std::string(65'536, 'a') + std::string(65'536, 'b') + std::string(65'536, 'c'));
        } else {
            EXPECT_FALSE(f.tree->contents(1, {"movie.bin"}));
        }
    }
}

TEST_F(DisplayFileServiceTest, TheLatestAllowedVolumesAreWatchedWhicheverWatchIsReadyFirst) {
    // Each allow sets its watch up on the disk queue, where items run side by side.
    for (const bool newerFirst : {false, true}) {
        SCOPED_TRACE(newerFirst ? "the newer watch is ready first" : "the older watch is ready first");
        Harness f;
        f.tree->addDisk(FileTreeVolume{7, "Backup", 2'000'000'000, 1'000'000'000, false});
        const auto home = f.tree->volumes(false);
        const auto both = f.tree->volumes(true);
        f.service->allow(home);
        f.service->allow(both);
        f.step.runReady();
        // Two allows leave two watches to be set up, and neither is ready yet. Which one runs
        // first is the whole difference between the two rounds.
        ASSERT_EQ(f.disk->waiting(), 2u);
        // Taking the last item sets up the newer watch first; the call below then runs the one
        // left over. The older watch comes late in that round and must not replace the newer one.
        if (newerFirst) {
            f.disk->runLast();
        } else {
            f.disk->runOne();
        }
        f.disk->runOne();
        EXPECT_EQ(f.tree->watchedVolumes(), (std::vector<std::vector<std::uint32_t>>{{1, 7}}));
        // A later allow still replaces it.
        f.service->allow(home);
        f.settle();
        EXPECT_EQ(f.tree->watchedVolumes(), (std::vector<std::vector<std::uint32_t>>{{1}}));
    }
}

/// The folders each active watch follows, as "volume:a/b", oldest watch first.
std::vector<std::set<std::string>> followedBy(const FakeFileTree& tree) {
    std::vector<std::set<std::string>> watches;
    // A set sorts the names, so the comparison does not depend on the order in which folders were
    // listed. A folder two levels down on volume 1 reads "1:Pictures/2026", and the root of a
    // volume would be "7:" with nothing after it.
    for (const auto& folders : tree.followedFolders()) {
        auto& named = watches.emplace_back();
        for (const auto& folder : folders) {
            std::string path;
            for (const auto& name : folder.path.names()) {
                path += (path.empty() ? "" : "/") + name.rawValue();
            }
            named.insert(std::to_string(folder.volume) + ":" + path);
        }
    }
    return watches;
}

// Counts how often the connection was told that access is allowed, with whatever volumes; other
// access states do not count.
std::size_t allowedStates(const RecordingConnection& connection) {
    return static_cast<std::size_t>(
        std::count_if(connection.messages.begin(), connection.messages.end(), [](const auto& m) {
            const auto* state = std::get_if<wire::FilesAccessState>(&m.value);
            return state && std::holds_alternative<wire::FilesAccessState::Allowed>(state->state);
        }));
}

// Folders listed before the first watch is ready are followed by it; the same volumes read again
// keep their watch; other volumes get a watch that follows every listed folder still shared, and
// it takes the old one's place only then.
TEST_F(DisplayFileServiceTest, ListedFoldersAreFollowedFromTheirAnswerAndAcrossEveryVolumeRefresh) {
    tree->addDisk(FileTreeVolume{7, "Backup", 2'000'000'000, 1'000'000'000, false});
    const auto pictures = tree->addFolder(1, {"Pictures", "2026"});
    const auto old = tree->addFolder(1, {"Old"});
    const auto projects = tree->addFolder(7, {"Projects"});
    service->allow(tree->volumes(true));
    step.runReady();
    ASSERT_EQ(disk->waiting(), 1u) << "the watch is set up on the disk";
    receive(FilesRequest::List{address(pictures), std::nullopt}, 1);
    receive(FilesRequest::List{address(old), std::nullopt}, 2);
    receive(FilesRequest::List{address(projects), std::nullopt}, 3);
    step.runReady();
    // The watch is at the front of the queue and the three lists are behind it. Running the last
    // item three times answers the lists and leaves the watch for the end.
    ASSERT_EQ(disk->waiting(), 4u);
    for (int list = 0; list < 3; ++list) {
        disk->runLast();
    }
    step.runReady();
    for (const std::uint32_t id : {1u, 2u, 3u}) {
        ASSERT_TRUE(replyTo(id)) << "list " << id << " was answered before the watch was ready";
    }
    disk->runOne();
    EXPECT_EQ(followedBy(*tree), (std::vector<std::set<std::string>>{{"1:Pictures/2026", "1:Old", "7:Projects"}}));

    // The running watch is not changed by this: the tree still shows it following "1:Old" after
    // the refresh. What drops the folder is the service's own list, so the log speaks of 2 folders
    // and the next watch starts without it.
    tree->trash(old, std::nullopt);
    connection->messages.clear();
    service->allow(tree->volumes(true));
    settle();
    EXPECT_EQ(allowedStates(*connection), 1u) << "the same volumes are announced again";
    EXPECT_EQ(disk->waiting(), 0u);
    EXPECT_EQ(followedBy(*tree), (std::vector<std::set<std::string>>{{"1:Pictures/2026", "1:Old", "7:Projects"}}))
        << "the same volumes keep their watch";
    EXPECT_TRUE(log->contains(
        "Files: the shared volumes are the same 2 as before: the watch goes on following 2 listed folders"))
        << "the trashed folder is no longer followed";

    service->allow(tree->volumes(false));
    step.runReady();
    ASSERT_EQ(disk->waiting(), 1u);
    // Nothing was listed since the last watch, so the folders the new one follows come from what
    // the service remembered.
    disk->runOne();
    step.runReady();
    EXPECT_EQ(tree->watchedVolumes(), (std::vector<std::vector<std::uint32_t>>{{1}}));
    EXPECT_EQ(followedBy(*tree), (std::vector<std::set<std::string>>{{"1:Pictures/2026"}}))
        << "a folder gone, and one on a volume no longer shared, are followed no more";
    EXPECT_TRUE(log->contains("Files: the shared volumes changed (1 shared): a new watch follows 1 listed folders"));

    // The disk comes back while a folder is listed: the new watch follows that one too.
    service->allow(tree->volumes(true));
    step.runReady();
    receive(FilesRequest::List{address(projects), std::nullopt}, 4);
    step.runReady();
    ASSERT_EQ(disk->waiting(), 2u);
    // This time the watch is set up first and the folder is read second, the reverse of the start
    // of the test. The listed folder has to be added to a watch that is already running.
    disk->runOne();
    disk->runOne();
    settle();
    EXPECT_EQ(followedBy(*tree), (std::vector<std::set<std::string>>{{"1:Pictures/2026", "7:Projects"}}));
}

// The folders followed are bounded as a watch bounds them: one more than the bound starts afresh
// with that one, and the computer hears that everything changed, so it lists again what it shows.
TEST_F(DisplayFileServiceTest, OneListedFolderMoreThanTheBoundStartsTheFollowedFoldersAfresh) {
    allowHome();
    std::vector<FileTreeLocation> folders;
    // Runs to the bound itself, so there is one folder more than a watch may follow.
    for (std::size_t index = 0; index <= FileTreeWatch::maximumFollowed; ++index) {
        folders.push_back(tree->addFolder(1, {nameAt(static_cast<int>(index))}));
    }
    for (std::size_t index = 0; index < FileTreeWatch::maximumFollowed; ++index) {
        receive(FilesRequest::List{address(folders[index]), std::nullopt}, static_cast<std::uint32_t>(index + 1));
        // Settled one by one: posted together, more than 32 lists would wait for the disk and the
        // connection would be closed.
        settle();
    }
    ASSERT_EQ(followedBy(*tree).front().size(), FileTreeWatch::maximumFollowed);
    connection->messages.clear();
    receive(FilesRequest::List{address(folders.back()), std::nullopt}, 9999);
    settle();
    const auto notes = std::count_if(connection->messages.begin(), connection->messages.end(), [](const auto& m) {
        const auto* note = std::get_if<wire::FilesChanged>(&m.value);
        return note && std::holds_alternative<wire::FilesChanged::All>(note->scope);
    });
    EXPECT_EQ(notes, 1) << "the computer is not told that everything changed";
    // Another disk changes the set of shared volumes, and that is needed here: the same volumes
    // would keep the old watch and show nothing about which folders the service still remembers.
    tree->addDisk(FileTreeVolume{7, "Backup", 2'000'000'000, 1'000'000'000, false});
    service->allow(tree->volumes(true));
    settle();
    const auto last = "1:" + nameAt(static_cast<int>(FileTreeWatch::maximumFollowed));
    EXPECT_EQ(followedBy(*tree), (std::vector<std::set<std::string>>{{last}}))
        << "a new watch follows only what was listed since";
}

TEST_F(DisplayFileServiceTest, AFolderOf2500ItemsIsPagedFromOneReading) {
    for (int i = 0; i < 2500; ++i) {
        tree->addFile(1, {"many", nameAt(i)}, "");
    }
    allowHome();
    // The folder came into being with its files, so its address is put together from its path and
    // the item found there.
    const auto folder = address(FileTreeLocation{1, *FilePath::make({"many"}), tree->itemAt(1, {"many"})->id});
    receive(FilesRequest::List{folder, std::nullopt}, 1);
    settle();
    // A page holds at most 1000 items, and next is the position the following page starts at: 2500
    // items come as 1000, 1000 and 500, and the last page has no next.
    ASSERT_EQ(replyTo(1)->items->size(), 1000u);
    EXPECT_EQ(replyTo(1)->next, 1000u);
    receive(FilesRequest::List{folder, 1000}, 2);
    // The disk is left alone, so a page that needed a second reading would still be waiting and
    // have no reply.
    settle(false);
    ASSERT_TRUE(replyTo(2)) << "the second page comes from the kept listing, without the disk";
    EXPECT_EQ(replyTo(2)->items->front().name, nameAt(1000));
    EXPECT_EQ(replyTo(2)->next, 2000u);
    receive(FilesRequest::List{folder, 2000}, 3);
    settle(false);
    ASSERT_TRUE(replyTo(3));
    EXPECT_EQ(replyTo(3)->items->size(), 500u);
    EXPECT_FALSE(replyTo(3)->next);
    EXPECT_EQ(disk->waiting(), 0u);
}

TEST_F(DisplayFileServiceTest, AComputerThatDoesNotAskWithinTenSecondsIsDisconnected) {
    service->awaitAsk();
    settle();
    ASSERT_EQ(connection->messages.size(), 1u);
    EXPECT_EQ(std::get<wire::FilesAccessState>(connection->messages[0].value), wire::FilesAccessState::notShared());
    // Nine seconds change nothing and the tenth closes the connection, so the limit is met at
    // exactly ten.
    clock_.advance(TimeSpan::seconds(9));
    settle();
    EXPECT_FALSE(connection->closed);
    clock_.advance(TimeSpan::seconds(1));
    settle();
    EXPECT_TRUE(connection->closed);
    EXPECT_EQ(ends, 1);
}

TEST_F(DisplayFileServiceTest, AnAskInTimeWaitsForApprovalAndASecondAskIsOnlyCounted) {
    service->awaitAsk();
    settle();
    // The two asks are handed over directly, one after the other. The first is passed on to the
    // owner's callback; the second just raises the count of ignored asks.
    service->filesConnectionDidAsk(*connection);
    service->filesConnectionDidAsk(*connection);
    service->awaitApproval();
    // Twice the ten seconds a computer has to ask. The connection staying open shows that the ask
    // ended that wait and that approval has no such limit here.
    clock_.advance(TimeSpan::seconds(20));
    settle();
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(service->tally().ignoredAsks, 1);
    EXPECT_FALSE(connection->closed);
    EXPECT_EQ(std::get<wire::FilesAccessState>(connection->messages.back().value),
              wire::FilesAccessState::awaitingApproval());
    // Ending sends the final state first and closes after it, so the computer still learns that it
    // was denied.
    service->end(wire::FilesAccessState::denied());
    settle();
    EXPECT_EQ(std::get<wire::FilesAccessState>(connection->messages.back().value), wire::FilesAccessState::denied());
    EXPECT_TRUE(connection->closed);
    EXPECT_TRUE(log->contains("A files connection closed ("));
    EXPECT_TRUE(log->contains("0 requests, 0 failed, 0 bytes out, 0 bytes in, 1 asks ignored"));
}

TEST_F(DisplayFileServiceTest, ChangeNotesComeAtOnceThenAtMostOnceASecond) {
    allowHome();
    ASSERT_EQ(tree->activeWatches(), 1u);
    const FileTreeFolder a{1, *FilePath::make({"a"})};
    const FileTreeFolder b{1, *FilePath::make({"b"})};
    tree->emitChange(FileTreeChange::ofFolders({a}));
    settle();
    ASSERT_EQ(connection->messages.size(), 1u);
    const auto first = std::get<wire::FilesChanged>(connection->messages[0].value);
    EXPECT_EQ(first.epoch, 77u);
    // The counter starts at 1 and goes up with each note sent, not with each change: the three
    // changes of this test make two notes.
    EXPECT_EQ(first.counter, 1u);
    clock_.advance(TimeSpan::milliseconds(200));
    // Both fall inside the second after the first note and are kept back. They come out together
    // once the other 800 milliseconds have passed.
    tree->emitChange(FileTreeChange::ofFolders({b}));
    tree->emitChange(FileTreeChange::ofFolders({a}));
    settle();
    EXPECT_EQ(connection->messages.size(), 1u);
    clock_.advance(TimeSpan::milliseconds(800));
    settle();
    ASSERT_EQ(connection->messages.size(), 2u);
    const auto second = std::get<wire::FilesChanged>(connection->messages[1].value);
    EXPECT_EQ(second.counter, 2u);
    // Folder b changed before a, but the note lists them sorted.
    const wire::FilesChanged::Folders both{{{1, {"a"}}, {1, {"b"}}}};
    EXPECT_EQ(second.scope, wire::FilesChanged::Scope(both));
    // Ending the service also gives up its watch, so the change reported afterwards finds none
    // active.
    service->end(wire::FilesAccessState::notShared());
    settle();
    tree->emitChange(FileTreeChange::all());
    clock_.advance(TimeSpan::seconds(5));
    settle();
    EXPECT_EQ(tree->activeWatches(), 0u);
}

TEST(DisplayFileServiceRefusalTest, AWatchTheSystemRefusedIsLoggedOnceAndTheComputerListsAgain) {
    const std::string refused = "Files: this machine refused to follow more folders (its limit ";
    struct Case {
        FileTreeWatchRefusal refusal;
        std::string line;
    };
    // A refusal that names a folder gives its path in the line, and one without a folder speaks of
    // the shared volumes as a whole. The limit is quoted as it was reported.
    const std::vector<Case> cases{
        {{"fs.inotify.max_user_watches = 8192", FileTreeFolder{1, *FilePath::make({"F", "sub-1"})}},
         refused + "fs.inotify.max_user_watches = 8192 was reached); the view of \"F/sub-1\" may not update"},
        {{"fs.inotify.max_user_instances = 128", std::nullopt},
         refused + "fs.inotify.max_user_instances = 128 was reached); the view of the shared volumes may not update"},
        {{"ulimit -n = 1024", std::nullopt},
         refused + "ulimit -n = 1024 was reached); the view of the shared volumes may not update"},
    };
    for (const auto& c : cases) {
        Harness fresh;
        fresh.allowHome();
        fresh.tree->emitChange(FileTreeChange::refused(c.refusal));
        // The same refusal a second time. The log is compared as a whole list, so a repeated line
        // would fail the case.
        fresh.tree->emitChange(FileTreeChange::refused(c.refusal));
        fresh.clock_.advance(TimeSpan::seconds(2));
        fresh.settle();
        EXPECT_EQ(fresh.log->messages(LogCategory::displaySession), std::vector<std::string>{c.line});
        ASSERT_FALSE(fresh.connection->messages.empty());
        const auto note = std::get<wire::FilesChanged>(fresh.connection->messages.front().value);
        EXPECT_EQ(note.scope, wire::FilesChanged::Scope(wire::FilesChanged::All{}));
    }
}

TEST(FilesChangeCoalescerTest, FoldersAreSortedByVolumeThenNameByNameAndTooManyMeanEverything) {
    FilesChangeCoalescer coalescer;
    const auto folder = [](std::uint32_t volume, std::vector<std::string> names) {
        return FileTreeFolder{volume, *FilePath::make(names)};
    };
    // Given out of order on purpose. Volume 1 comes first; within volume 2 a folder stands before
    // what is in it, so "a" is followed by "a/b" and then "b".
    coalescer.add(FileTreeChange::ofFolders({folder(2, {"a", "b"}), folder(2, {"a"}), folder(2, {"b"}), folder(1, {"a"})}));
    const auto sent = std::get<FilesChangeCoalescer::Send>(coalescer.next(MonotonicInstant(0)));
    EXPECT_EQ(sent.change, FileTreeChange::ofFolders({folder(1, {"a"}), folder(2, {"a"}), folder(2, {"a", "b"}),
                                                       folder(2, {"b"})}));
    // Sending empties the coalescer: asked again at the same instant it is idle, with nothing to
    // wait for.
    EXPECT_EQ(coalescer.next(MonotonicInstant(0)), FilesChangeCoalescer::Step(FilesChangeCoalescer::Idle{}));

    // 256 folders are still listed one by one and the 257th turns the note into one for
    // everything. Each count has a fresh coalescer, so its first note is due at once.
    for (const std::size_t count : {256u, 257u}) {
        FilesChangeCoalescer many;
        std::vector<FileTreeFolder> folders;
        for (std::size_t i = 0; i < count; ++i) {
            folders.push_back(folder(1, {"f" + std::to_string(i)}));
        }
        many.add(FileTreeChange::ofFolders(folders));
        const auto note = std::get<FilesChangeCoalescer::Send>(many.next(MonotonicInstant(0)));
        EXPECT_EQ(std::holds_alternative<FileTreeChange::All>(note.change.value), count == 257) << count;
    }
    FilesChangeCoalescer everything;
    // A change of everything takes in the folder reported before it, so the folder is not sent as
    // well.
    everything.add(FileTreeChange::ofFolders({folder(1, {"x"})}));
    everything.add(FileTreeChange::all());
    EXPECT_EQ(std::get<FilesChangeCoalescer::Send>(everything.next(MonotonicInstant(0))).change, FileTreeChange::all());
}

} // namespace
} // namespace ov::display_file_service_test
