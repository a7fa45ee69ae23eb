/*
 * Checks reading and uploading through a root on a real temporary folder, with results compared
 * against the disk. An item is named by its path and inode, and a version taken from stat guards
 * both opening and replacing. An upload gathers its bytes in a part file and gives it the target
 * name at commit, so a listing taken at each stage shows whether anything leaked. Two tests race
 * threads against an open or a read. A finished upload, however it ended, answers further writes
 * and commits with `cancelled`.
 */
#include "platform/files/FileTreeTestSupport.h"
#include "platform/files/PosixFileReader.h"
#include "platform/files/PosixFileUpload.h"
#include "platform/files/PosixRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::posix_file_test {
namespace {

using testing::entriesBelow;
using testing::inodeOf;
using testing::outcomeOf;
using testing::nameOf;
using testing::pathOf;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// The first offset that no longer fits a signed 64-bit file offset.
constexpr std::uint64_t twoTo63 = std::uint64_t{1} << 63;

// A view, not a copy: the string must live as long as the bytes are used. A temporary passed
// straight into a write call lasts until that call is done.
std::span<const std::byte> bytesOf(const std::string& text) { return std::as_bytes(std::span(text)); }

// Gives each test a fresh home with a folder "docs" holding two files of known length, 100 and 4
// bytes, that the offsets and sizes in the tests refer to.
class PosixFileTest : public ::testing::Test {
protected:
    // The root is constructed before its folder exists on disk; the body then creates the folder
    // and its files.
    PosixFileTest() : top(folder.path() / "home"), root(top, std::nullopt) {
        fs::create_directories(top / "docs");
        writeFile(top / "docs" / "hundred", std::string(100, 'h'));
        writeFile(top / "docs" / "four", "four");
    }

    // The inode is read at each call, so the location means whatever item bears the name now.
    // Tests that need the earlier item must keep the location from before the change.
    FileTreeLocation at(const std::vector<std::string>& names) const {
        fs::path path = top;
        for (const auto& name : names) {
            path /= name;
        }
        return FileTreeLocation{FileTreeVolume::homeID, pathOf(names), inodeOf(path)};
    }
    std::shared_ptr<FileTreeReader> reader(const std::string& name) const {
        // The version is fetched just before opening, so the open succeeds as long as nothing
        // touches the file in between.
        const auto location = at({"docs", name});
        return root.openForReading(location, root.stat(location).version);
    }
    // The default time ends in a single nanosecond, so rounding to a coarser unit anywhere on the
    // way would show. Without a replacement the upload is for a new name.
    std::shared_ptr<FileTreeUpload> upload(const std::string& name, std::uint64_t size,
                                           std::optional<FileTreeReplacement> replacing = std::nullopt,
                                           std::int64_t modified = 1'650'000'000'000'000'001) const {
        return root.beginUpload(at({"docs"}), nameOf(name), size, modified, replacing);
    }

    // Order matters: the path is built from the folder and the root from the path, and members are
    // initialised in the order declared here.
    testing::TemporaryFolder folder;
    fs::path top;
    PosixRoot root;
};

TEST_F(PosixFileTest, OpeningChecksKindIdAndEveryByteOfTheVersion) {
    const auto location = at({"docs", "hundred"});
    const auto version = root.stat(location).version;
    ASSERT_EQ(version.size(), 24u);
    // One bit is flipped in one byte at a time, so a byte left out of the comparison would let its
    // round open the file.
    for (std::size_t index = 0; index < version.size(); ++index) {
        auto other = version;
        other[index] ^= 0x01;
        EXPECT_EQ(outcomeOf([&] { root.openForReading(location, other); }), FileRequestOutcome::changed) << index;
    }
    EXPECT_EQ(outcomeOf([&] { root.openForReading(location, {}); }), FileRequestOutcome::changed);
    EXPECT_NE(root.openForReading(location, version), nullptr);

    // A folder is refused by its kind, even with its own current version.
    EXPECT_EQ(outcomeOf([&] { root.openForReading(at({"docs"}), root.stat(at({"docs"})).version); }),
              FileRequestOutcome::invalid);
    // The empty path is refused as invalid too, although the version passed belongs to a real
    // file.
    EXPECT_EQ(outcomeOf([&] { root.openForReading({1, FilePath(), 0}, version); }), FileRequestOutcome::invalid);
}

TEST_F(PosixFileTest, ReadsFillTheBufferUntilTheEndOfTheFile) {
    const auto hundred = reader("hundred");
    std::vector<std::byte> large(262'144);
    struct Case {
        std::size_t bufferSize;
        std::uint64_t offset;
        std::size_t expected;
    };
    // A read is cut at the end of the file: 10 bytes from offset 95 of 100 give 5. Starting at or
    // past the end gives 0 and no failure, up to the largest offset that still fits, 2^63 - 1.
    for (const auto& c : std::vector<Case>{{262'144, 0, 100}, {10, 95, 5}, {10, 100, 0}, {10, 5000, 0},
                                           {100, 0, 100}, {1, 99, 1}, {10, twoTo63 - 1, 0}}) {
        EXPECT_EQ(hundred->read(std::span(large).first(c.bufferSize), c.offset), c.expected)
            << c.bufferSize << " at " << c.offset;
    }
    std::vector<std::byte> ten(10);
    EXPECT_EQ(reader("four")->read(ten, 0), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ten.data()), 4), "four");

    // From 2^63 on, the offset itself is refused, instead of being treated as past the end.
    EXPECT_EQ(outcomeOf([&] { hundred->read(ten, twoTo63); }), FileRequestOutcome::invalid);
    EXPECT_EQ(outcomeOf([&] { hundred->read(ten, std::numeric_limits<std::uint64_t>::max()); }), FileRequestOutcome::invalid);
    EXPECT_EQ(outcomeOf([&] { hundred->read(std::span<std::byte>(), 0); }), FileRequestOutcome::cancelled)
        << "a buffer without storage";

    hundred->close();
    EXPECT_EQ(outcomeOf([&] { hundred->read(ten, 0); }), FileRequestOutcome::cancelled);
    // Closing twice is allowed.
    EXPECT_NO_THROW(hundred->close());
}

// A close racing reads never closes the descriptor under a running read: every read returns the
// whole piece or `cancelled`, never a failure of a closed (or reused) descriptor.
TEST_F(PosixFileTest, CloseRacingReadsEndsThemAsCancelled) {
    // Many short rounds let the close fall at different points: before the first read, between
    // two, or during one.
    for (int round = 0; round < 20; ++round) {
        const auto file = reader("hundred");
        // Declared after the file, so it is joined at the end of the round before the file is let
        // go.
        std::jthread readerThread([&] {
            std::vector<std::byte> buffer(100);
            for (int index = 0; index < 200; ++index) {
                try {
                    ASSERT_EQ(file->read(buffer, 0), 100u);
                } catch (const FileTreeFailure& failure) {
                    ASSERT_EQ(failure.outcome(), FileRequestOutcome::cancelled);
                    return;
                }
            }
        });
        // Runs on the test's thread while the other one is still reading.
        file->close();
    }
}

// Another program swaps the shared file's name with a FIFO's, over and over, while the file is
// opened for reading: an open whose name check saw the file but that meets the FIFO must not wait
// for a writer. Every open comes back at once, refused or with the file, which reads as it blocks.
TEST_F(PosixFileTest, AnOpenThatMeetsAFifoSwappedInForTheFileNeverWaitsForAWriter) {
    const auto docs = top / "docs";
    ASSERT_EQ(::mkfifo((docs / "pipe").c_str(), 0600), 0);
    // Location and version are taken while the name still leads to the regular file; every later
    // open uses these two.
    const auto location = at({"docs", "hundred"});
    const auto version = root.stat(location).version;
    // An exchange swaps both names in one step, so neither is ever missing. This first one finds
    // out whether the file system can do it; that it leaves the names swapped does not matter, as
    // the swapper carries on from there.
    if (::renameat2(AT_FDCWD, (docs / "hundred").c_str(), AT_FDCWD, (docs / "pipe").c_str(), RENAME_EXCHANGE) != 0) {
        GTEST_SKIP() << "the file system cannot exchange two names";
    }
    std::atomic<bool> racing{true};
    std::jthread swapper([&] {
        while (racing.load(std::memory_order_relaxed)) {
            ::renameat2(AT_FDCWD, (docs / "hundred").c_str(), AT_FDCWD, (docs / "pipe").c_str(), RENAME_EXCHANGE);
        }
    });
    // How often an open meets the FIFO depends on how the two threads share the processors, so the
    // opens go on, after the first few thousand, until one has met it (or a bound far beyond what a
    // loaded two-core machine needs is reached).
    constexpr int opens = 5'000;
    constexpr int mostOpens = 500'000;
    // Written by the opener alone. The test's thread reads it once the opener has ended.
    std::map<FileRequestOutcome, int> outcomes;
    int performed = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> ended{false};
    std::promise<void> done;
    std::jthread opener([&] {
        // Runs at least 5'000 opens, then on until one was refused as `invalid`, which is how
        // meeting the FIFO shows. The upper bound and the stop flag keep the loop finite.
        for (; performed < mostOpens && (performed < opens || outcomes[FileRequestOutcome::invalid] == 0) &&
               !stopping.load();
             ++performed) {
            try {
                const auto file = root.openForReading(location, version);
                std::vector<std::byte> buffer(200);
                // An open that succeeds must have the regular file, so a read of 100 bytes counts
                // as `ok`. Anything else is booked as `failed`, which the check at the end does
                // not accept.
                outcomes[file->read(buffer, 0) == 100 ? FileRequestOutcome::ok : FileRequestOutcome::failed]++;
            } catch (const FileTreeFailure& failure) {
                outcomes[failure.outcome()]++;
            }
        }
        // Set before the promise, so a test that was told in time finds the flag up and skips the
        // rescue loop.
        ended = true;
        done.set_value();
    });
    const bool finished = done.get_future().wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    // The swapper is stopped first, so the two names stand still while a stuck open is being
    // freed.
    racing = false;
    swapper.join();
    stopping = true;
    // A writer frees an open that waits on the FIFO, wherever the swaps left it.
    while (!ended.load()) {
        for (const auto* name : {"hundred", "pipe"}) {
            // Opening a FIFO for writing without blocking fails at once when nobody has it open
            // for reading, and otherwise frees the waiting reader. On the regular file it changes
            // nothing, as it does not truncate.
            const int writer = ::open((docs / name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checked after the rescue, because leaving the test joins the opener, and a stuck one would
    // hang the run instead of failing it.
    ASSERT_TRUE(finished) << "an open waited for a writer of the FIFO";
    int total = 0;
    for (const auto& [outcome, count] : outcomes) {
        total += count;
        // Besides the file and the FIFO, an open may catch the swap between its own checks, which
        // shows as missing, moved or changed.
        EXPECT_TRUE(outcome == FileRequestOutcome::ok || outcome == FileRequestOutcome::invalid ||
                    outcome == FileRequestOutcome::notFound || outcome == FileRequestOutcome::moved ||
                    outcome == FileRequestOutcome::changed)
            << toToken(outcome) << " " << count;
    }
    // Every open was counted under one outcome, so none ended in some other way.
    EXPECT_EQ(total, performed);
    EXPECT_GT(outcomes[FileRequestOutcome::invalid], 0) << "no open met the FIFO";
}

TEST_F(PosixFileTest, AnUploadIsInvisibleUntilCommittedAndThenHoldsExactlyItsBytes) {
    if (!testing::hasTool("sha256sum") || !testing::hasTool("stat")) {
        GTEST_SKIP() << "no sha256sum or stat";
    }
    std::string content;
    // The pattern repeats every 251 bytes, and neither 100'000 nor 262'144 is a multiple of 251,
    // so a piece written at another piece's offset would alter the content. The product stays
    // below 2^32 for all 300'000 indexes.
    for (std::uint32_t index = 0; index < 300'000; ++index) {
        content += static_cast<char>((index * 7919) % 251);
    }
    // Lies beside the shared folder, not in it, so the listings below do not include it.
    writeFile(folder.path() / "expected", content);
    const auto before = entriesBelow(top);

    const auto pending = upload("new.bin", content.size());
    // Pieces in any order.
    pending->write(bytesOf(content).subspan(262'144), 262'144);
    pending->write(bytesOf(content).first(100'000), 0);
    // The three pieces meet without gap or overlap: 100'000 + 162'144 = 262'144, and the remaining
    // 37'856 bytes were written first.
    pending->write(bytesOf(content).subspan(100'000, 162'144), 100'000);
    EXPECT_EQ(entriesBelow(top), before) << "nothing under any name before the commit";

    const auto item = pending->commit();
    EXPECT_EQ(item.name, "new.bin");
    // The returned id is the inode now found under the target name.
    EXPECT_EQ(item.id, inodeOf(top / "docs" / "new.bin"));
    EXPECT_EQ(item.size, content.size());
    EXPECT_EQ(item.modified, 1'650'000'000'000'000'001);
    EXPECT_EQ(testing::statNanoseconds(top / "docs" / "new.bin", "%.9Y"), 1'650'000'000'000'000'001);
    EXPECT_EQ(testing::sha256sumOf(top / "docs" / "new.bin"), testing::sha256sumOf(folder.path() / "expected"));
    // What commit returns must equal a fresh stat, version included, so the caller can go on using
    // it without asking again.
    EXPECT_EQ(item, root.stat(at({"docs", "new.bin"})));
    auto after = before;
    after.push_back("docs/new.bin");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(entriesBelow(top), after) << "no part file is left behind";
}

TEST_F(PosixFileTest, ACommitWithoutWritesMakesAnEmptyFileWithTheGivenTime) {
    // The half second in the time shows that the fraction is kept for an empty file too.
    const auto item = upload("empty", 0, std::nullopt, 1'000'000'000'500'000'000)->commit();
    EXPECT_EQ(item.size, 0u);
    EXPECT_EQ(readFile(top / "docs" / "empty"), "");
    if (testing::hasTool("stat")) {
        EXPECT_EQ(testing::statNanoseconds(top / "docs" / "empty", "%.9Y"), 1'000'000'000'500'000'000);
    }
    if (testing::hasTool("sha256sum")) {
        EXPECT_EQ(testing::sha256sumOf(top / "docs" / "empty"),
                  "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    }
}

TEST_F(PosixFileTest, WritesNeverReachPastTheAnnouncedSize) {
    const auto pending = upload("bounded", 10);
    struct Case {
        std::size_t length;
        std::uint64_t offset;
        FileRequestOutcome expected;
    };
    const std::string bytes(16, 'b');
    // Offset and length count together: 2 bytes at 9 would end at 11, past 10. At the largest
    // 64-bit offset, adding 1 wraps around to 0, so a plain sum would look as if it fitted.
    for (const auto& c : std::vector<Case>{{11, 0, FileRequestOutcome::invalid},
                                           {1, 10, FileRequestOutcome::invalid},
                                           {2, 9, FileRequestOutcome::invalid},
                                           {1, twoTo63, FileRequestOutcome::invalid},
                                           {1, std::numeric_limits<std::uint64_t>::max(), FileRequestOutcome::invalid},
                                           {10, 0, FileRequestOutcome::ok},
                                           {1, 9, FileRequestOutcome::ok}}) {
        EXPECT_EQ(outcomeOf([&] { pending->write(bytesOf(bytes).first(c.length), c.offset); }), c.expected)
            << c.length << " at " << c.offset;
    }
    // The refused writes did not end the upload: the two valid ones after them succeed, and so
    // does the commit.
    EXPECT_EQ(pending->commit().size, 10u);
    EXPECT_EQ(readFile(top / "docs" / "bounded"), std::string(10, 'b'));
}

TEST_F(PosixFileTest, ACommitOntoATakenNameFailsAndTheUploadIsOver) {
    const auto before = entriesBelow(top);
    // Beginning an upload under a taken name works; the clash is reported at commit.
    const auto pending = upload("four", 3);
    pending->write(bytesOf("new"), 0);
    EXPECT_EQ(outcomeOf([&] { pending->commit(); }), FileRequestOutcome::exists);
    EXPECT_EQ(readFile(top / "docs" / "four"), "four") << "the taken item is untouched";
    EXPECT_EQ(entriesBelow(top), before) << "the part file is gone";

    // A failed commit ends the upload just as a successful one does. Discarding it afterwards is
    // harmless.
    EXPECT_EQ(outcomeOf([&] { pending->write(bytesOf("x"), 0); }), FileRequestOutcome::cancelled);
    EXPECT_EQ(outcomeOf([&] { pending->commit(); }), FileRequestOutcome::cancelled);
    EXPECT_NO_THROW(pending->discard());
}

TEST_F(PosixFileTest, AReplacementCommitsOnlyOverTheItemTheComputerSaw) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
    };
    // Three ways to lose the item seen at the start. "changed" rewrites the same inode with 5
    // bytes instead of 4, "removed" leaves no file, and "replaced" puts the same text there under
    // another inode, so comparing content would not notice it.
    const std::vector<Case> conflicts{
        {"changed", [&] { writeFile(top / "docs" / "four", "FOUR!"); }},
        {"removed", [&] { fs::remove(top / "docs" / "four"); }},
        {"replaced", [&] {
             writeFile(top / "docs" / "other", "four");
             fs::rename(top / "docs" / "other", top / "docs" / "four");
         }},
    };
    for (const auto& c : conflicts) {
        // Restores the file for this round. The location and version must be taken afterwards,
        // since the round before may have left another inode or none.
        writeFile(top / "docs" / "four", "four");
        const auto current = at({"docs", "four"});
        const FileTreeReplacement replacement{current.item, root.stat(current).version};
        const auto pending = upload("four", 3, replacement);
        pending->write(bytesOf("new"), 0);
        c.meanwhile();
        // Listed after the interference, so the comparison shows what the failed commit itself did
        // to the folder.
        const auto during = entriesBelow(top);
        EXPECT_EQ(outcomeOf([&] { pending->commit(); }), FileRequestOutcome::conflict) << c.what;
        // Where the file was removed this reads as empty, which also shows that the upload did not
        // take the free name.
        EXPECT_NE(readFile(top / "docs" / "four"), "new") << c.what;
        EXPECT_EQ(entriesBelow(top), during) << c.what << ": nothing left behind";
    }

    writeFile(top / "docs" / "four", "four");
    const auto current = at({"docs", "four"});
    const auto pending = upload("four", 3, FileTreeReplacement{current.item, root.stat(current).version});
    pending->write(bytesOf("new"), 0);
    const auto item = pending->commit();
    EXPECT_EQ(readFile(top / "docs" / "four"), "new");
    // Commit puts the part file in the old one's place instead of writing into it. Both exist at
    // the same time before that, so their inodes differ.
    EXPECT_NE(item.id, current.item) << "the replaced file is a new item";
    EXPECT_EQ(entriesBelow(top), (std::vector<std::string>{"docs", "docs/four", "docs/hundred"}));
}

TEST_F(PosixFileTest, DiscardLeavesNothingAndEndsTheUpload) {
    const auto before = entriesBelow(top);
    const auto pending = upload("gone", 4);
    pending->write(bytesOf("gone"), 0);
    // Bytes had already been written, so discarding has real content to drop.
    pending->discard();
    EXPECT_EQ(entriesBelow(top), before);
    EXPECT_EQ(outcomeOf([&] { pending->write(bytesOf("x"), 0); }), FileRequestOutcome::cancelled);
    EXPECT_EQ(outcomeOf([&] { pending->commit(); }), FileRequestOutcome::cancelled);
    EXPECT_NO_THROW(pending->discard());

    // Dropped without either: the anonymous part file goes with its descriptor.
    upload("dropped", 4)->write(bytesOf("drop"), 0);
    EXPECT_EQ(entriesBelow(top), before);
}

TEST_F(PosixFileTest, ATimeBefore1970IsKeptWholeAtCommit) {
    // Not a whole second, a whole second, and the last instant before 1970.
    for (const std::int64_t modified : {std::int64_t{-1'500'000'000}, std::int64_t{-2'000'000'000}, std::int64_t{-1}}) {
        SCOPED_TRACE(modified);
        // The minus sign is dropped for the name; the three times still give three different
        // names.
        const std::string name = "old" + std::to_string(-modified);
        const auto pending = upload(name, 3, std::nullopt, modified);
        pending->write(bytesOf("abc"), 0);
        // A timespec needs nanoseconds from 0 to 999'999'999, so times before 1970 must round
        // down: -1.5 s is -2 s plus 500'000'000 ns, and -1 ns is -1 s plus 999'999'999 ns.
        // Division that cuts toward zero would give a negative remainder.
        EXPECT_EQ(pending->commit().modified, modified);
        EXPECT_EQ(readFile(top / "docs" / name), "abc") << "the bytes are kept";
        if (testing::hasTool("stat")) {
            EXPECT_EQ(testing::statNanoseconds(top / "docs" / name, "%.9Y"), modified);
        }
    }
}

TEST_F(PosixFileTest, CommitChecksTheTargetFolderAgain) {
    const auto pending = upload("late", 0);
    fs::rename(top / "docs", top / "away");
    // The path leads to a folder again, but to one with another inode than the upload began with.
    // Commit must notice this and refuse.
    fs::create_directory(top / "docs");
    EXPECT_EQ(outcomeOf([&] { pending->commit(); }), FileRequestOutcome::moved);
    // The file must land neither in the folder that was renamed nor in the one that took its name.
    EXPECT_FALSE(fs::exists(top / "away" / "late"));
    EXPECT_FALSE(fs::exists(top / "docs" / "late"));
}

// Where a file system has no anonymous files, the part file is a hidden name in the target folder;
// it never shows under the target name and is gone after every ending.
TEST_F(PosixFileTest, NamedPartFilesEndAsAnonymousOnesDo) {
    // Calls the upload class directly instead of going through the root, because this is where the
    // kind of part file can be chosen.
    const auto named = [&](const std::string& name, std::uint64_t size, std::optional<FileTreeReplacement> replacing = std::nullopt) {
        return PosixFileUpload::begin(PosixFileUpload::Target{root.resolver(), at({"docs"}), nameOf(name), 1'000'000'000, replacing},
                                      size, PosixFileUpload::PartFiles::named);
    };
    const auto before = entriesBelow(top);
    const auto partFiles = [&] {
        std::vector<std::string> parts;
        for (const auto& entry : entriesBelow(top)) {
            // Looks by prefix within the target folder, where a named part file has to be for its
            // rename to stay on one file system.
            if (entry.starts_with("docs/" + std::string(PosixFileUpload::temporaryPrefix))) {
                parts.push_back(entry);
            }
        }
        return parts;
    };

    const auto pending = named("new", 3);
    pending->write(bytesOf("new"), 0);
    // Unlike an anonymous part file, this one is visible in the listing while the upload runs.
    EXPECT_EQ(partFiles().size(), 1u);
    EXPECT_FALSE(fs::exists(top / "docs" / "new"));
    EXPECT_EQ(pending->commit().size, 3u);
    EXPECT_EQ(readFile(top / "docs" / "new"), "new");
    EXPECT_TRUE(partFiles().empty());

    const auto taken = named("four", 1);
    EXPECT_EQ(outcomeOf([&] { taken->commit(); }), FileRequestOutcome::exists);
    EXPECT_EQ(readFile(top / "docs" / "four"), "four");
    EXPECT_TRUE(partFiles().empty());

    const auto four = at({"docs", "four"});
    // The id is right but the version is empty, so the id alone is not enough to replace an item.
    const auto stale = named("four", 1, FileTreeReplacement{four.item, {}});
    EXPECT_EQ(outcomeOf([&] { stale->commit(); }), FileRequestOutcome::conflict);
    EXPECT_TRUE(partFiles().empty());

    // The failed attempts above left the file alone, so the id taken earlier is still the current
    // one.
    const auto replacing = named("four", 4, FileTreeReplacement{four.item, root.stat(four).version});
    replacing->write(bytesOf("FOUR"), 0);
    EXPECT_NE(replacing->commit().id, four.item);
    EXPECT_EQ(readFile(top / "docs" / "four"), "FOUR");

    named("dropped", 1)->discard();
    EXPECT_TRUE(partFiles().empty());

    // A file that took the part file's name is not this upload's to remove.
    const auto displaced = named("other", 1);
    // The path is relative to the top folder. At this point the upload's own part file is the one
    // match.
    const auto part = partFiles().at(0);
    writeFile(folder.path() / "foreign", "foreign");
    // The rename takes over the part file's name, so the name now leads to another inode than the
    // upload's open file. Discard has to compare the two before it removes anything.
    fs::rename(folder.path() / "foreign", top / part);
    displaced->discard();
    EXPECT_EQ(readFile(top / part), "foreign");
    // The test clears the foreign file itself, so the final listing differs from the first by
    // "docs/new" alone.
    fs::remove(top / part);
    auto after = before;
    after.push_back("docs/new");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(entriesBelow(top), after);
}

TEST_F(PosixFileTest, BeginRefusesWhatTheVolumeCannotHold) {
    const auto before = entriesBelow(top);
    // 2^62 bytes are more than the test volume has free, so the upload is refused before a part
    // file is made.
    EXPECT_EQ(outcomeOf([&] { upload("huge", std::uint64_t{1} << 62); }), FileRequestOutcome::noSpace);
    EXPECT_EQ(entriesBelow(top), before) << "no part file";

    struct Case {
        bool isFat;
        std::uint64_t blockSize;
        std::uint64_t blocks;
        std::uint64_t size;
        // Empty when the size fits.
        std::optional<FileRequestOutcome> expected;
    };
    // A FAT file ends at 4'294'967'295 bytes; one more is too large, and that answer comes before
    // lack of space when both apply, as with 10 blocks. Ten blocks of 4096 hold exactly 40'960
    // bytes, so 40'961 do not fit. In the last case 2^40 blocks of 2^40 bytes overflow a 64-bit
    // product to 0, yet the size must still be accepted.
    const std::vector<Case> cases{
        {true, 4096, 1u << 30, 4'294'967'296, FileRequestOutcome::tooLarge},
        {true, 4096, 1u << 30, 4'294'967'295, std::nullopt},
        {false, 4096, 1u << 30, 4'294'967'296, std::nullopt},
        {false, 4096, 10, 40'961, FileRequestOutcome::noSpace},
        {false, 4096, 10, 40'960, std::nullopt},
        {true, 4096, 10, 4'294'967'296, FileRequestOutcome::tooLarge},
        {false, std::uint64_t{1} << 40, std::uint64_t{1} << 40, std::numeric_limits<std::uint64_t>::max(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto verdict = PosixFileUpload::spaceVerdict(c.isFat, c.blockSize, c.blocks, c.size);
        EXPECT_EQ(verdict ? std::optional(verdict->outcome()) : std::nullopt, c.expected) << c.size;
    }
}

} // namespace
} // namespace ov::posix_file_test
