/*
 * Checks a log writer that appends entries to a live file and, when an entry would pass the
 * capacity, first renames that file to the previous one. A separate lock file orders writers in
 * different processes, and problems go to a callback that the fixture collects in a list. The
 * tests read the resulting files back and compare them byte for byte. Some fork real child
 * processes, either to hold the lock during a rotation or to write at the same time.
 */
#include "platform/logging/LogFileWriter.h"

#include "platform/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::log_file_writer_test {
namespace {

using testing::TemporaryFolder;

// A file that cannot be opened gives an empty string, just like an empty file. Where the
// difference matters, the tests check for existence separately.
std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The order of the members matters: the layout is built from the temporary folder's path, so the
// folder has to be declared, and thus constructed, before it.
struct WriterFixture : ::testing::Test {
    TemporaryFolder temporary;
    std::vector<std::string> failures;
    LogFileLayout layout{temporary.path() / "Logs", "Display"};

    // The callback refers to the fixture, so a writer must not outlive the test that made it.
    LogFileWriter makeWriter(std::int64_t capacity) {
        return LogFileWriter(layout, capacity, [this](const std::string& text) { failures.push_back(text); });
    }
};

// The empty entry must add neither bytes nor a blank line. The lock file exists only to be locked
// and stays empty.
TEST_F(WriterFixture, CreatesPrivateFilesAndAppendsWholeEntries) {
    auto writer = makeWriter(100);
    writer.append("first\n");
    writer.append("");
    writer.append("second\n");
    EXPECT_EQ(contents(layout.liveFile()), "first\nsecond\n");
    EXPECT_TRUE(std::filesystem::exists(layout.lockFile()));
    EXPECT_EQ(contents(layout.lockFile()), "");
    // The mode also holds the file type, so the mask keeps just the permission bits before they
    // are compared.
    struct stat status {};
    ASSERT_EQ(::stat(layout.liveFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(layout.folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(failures.empty());
}

TEST_F(WriterFixture, RotatesExactlyWhenTheEntryWouldPassTheCapacity) {
    struct Case {
        std::string existing;
        std::string entry;
        bool rotates;
    };
    const Case cases[] = {
        {"123456", "7890", false},  // 6 + 4 == 10: written in place
        {"123456", "78901", true},  // 6 + 5 > 10: rotated first
        {"", "0123456789", false},  // an entry of exactly the capacity fits an empty file
    };
    for (const auto& c : cases) {
        // Without this, the previous file left by the second case would still be there in the
        // third, which expects none.
        std::filesystem::remove_all(layout.folder);
        auto writer = makeWriter(10);
        writer.append(c.existing);
        writer.append(c.entry);
        if (c.rotates) {
            EXPECT_EQ(contents(layout.previousFile()), c.existing);
            EXPECT_EQ(contents(layout.liveFile()), c.entry);
        } else {
            EXPECT_FALSE(std::filesystem::exists(layout.previousFile()));
            EXPECT_EQ(contents(layout.liveFile()), c.existing + c.entry);
        }
    }
    EXPECT_TRUE(failures.empty());
}

// With a capacity of 4, each entry of 3 bytes after the first would bring the file to 6 and so
// rotates. The second rotation overwrites "aaa", so only one older file is ever kept. The listing
// puts the previous file before the live one.
TEST_F(WriterFixture, ARotationReplacesThePreviousFile) {
    auto writer = makeWriter(4);
    writer.append("aaa");
    writer.append("bbb");
    writer.append("ccc");
    EXPECT_EQ(contents(layout.previousFile()), "bbb");
    EXPECT_EQ(contents(layout.liveFile()), "ccc");
    EXPECT_EQ(LogFileLayout::existingFiles(layout.folder),
              (std::vector{layout.previousFile(), layout.liveFile()}));
}

// The entry has 11 bytes, so the leading "0" is dropped. The callback is told even though the rest
// of the entry is written.
TEST_F(WriterFixture, AnOversizedEntryKeepsItsNewestBytesAndSaysSo) {
    auto writer = makeWriter(10);
    writer.append("0123456789A");
    EXPECT_EQ(contents(layout.liveFile()), "123456789A");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "A log entry of 11 bytes was cut to its newest 10 bytes");
}

// Runs each list once as a batch and once entry by entry, and compares files and reports. In the
// second list 6 + 5 and 5 + 6 both pass 10, while 6 + 2 fits, so the previous file ends as "bbbbb"
// and the live one as "ccccccdd".
TEST_F(WriterFixture, ABatchRotatesBetweenItsEntriesExactlyAsSingleAppendsWould) {
    const std::vector<std::vector<std::string>> batches = {
        {"aaa", "bbb", "cc", "dddd"},          // fits, fits, fits exactly, rotates
        {"aaaaaa", "bbbbb", "cccccc", "dd"},   // rotates before the second and the third
        {"aa", "0123456789AB", "bb"},          // an oversized entry in the middle is cut
        {"aaaa", "", "bbbb", "0123456789"},    // an empty entry is skipped; a full one rotates
    };
    for (const auto& entries : batches) {
        std::string text;
        std::vector<std::size_t> ends;
        for (const auto& entry : entries) {
            text += entry;
            // Each end is the offset just past its entry in the joined text. "aaaa" followed by an
            // empty entry gives 4 and 4, so equal neighbours mark an entry without bytes.
            ends.push_back(text.size());
        }
        std::filesystem::remove_all(layout.folder);
        makeWriter(10).append(text, ends);
        const auto batchedPrevious = contents(layout.previousFile());
        const auto batchedLive = contents(layout.liveFile());
        // Taking the reports out leaves the list empty, so the second run collects only its own.
        const auto batchedFailures = std::exchange(failures, {});

        std::filesystem::remove_all(layout.folder);
        auto single = makeWriter(10);
        for (const auto& entry : entries) {
            single.append(entry);
        }
        EXPECT_EQ(batchedPrevious, contents(layout.previousFile())) << text;
        EXPECT_EQ(batchedLive, contents(layout.liveFile())) << text;
        EXPECT_EQ(batchedFailures, std::exchange(failures, {})) << text;
    }
}

TEST_F(WriterFixture, EachBatchCountsWhatOtherWritersAddedSinceTheLast) {
    auto writer = makeWriter(10);
    // Both batches consist of two entries of 3 bytes, so the same offsets serve for each.
    const std::vector<std::size_t> ends{3, 6};
    writer.append("aaabbb", ends);
    {
        std::ofstream other(layout.liveFile(), std::ios::app); // another process, between two batches
        other << "xx";
    }
    // A writer relying on its own count would reckon 6 + 3 = 9 and put "ccc" into the old file.
    // The size has to be taken afresh for each batch.
    writer.append("cccddd", ends); // 8 + 3 would pass 10: rotates before "ccc"
    EXPECT_EQ(contents(layout.previousFile()), "aaabbbxx");
    EXPECT_EQ(contents(layout.liveFile()), "cccddd");
}

// A writer that kept the deleted file open would go on writing to a file without a name, and
// nothing would appear at the path.
TEST_F(WriterFixture, ADeletedLiveFileIsCreatedAgain) {
    auto writer = makeWriter(100);
    writer.append("before\n");
    std::filesystem::remove(layout.liveFile());
    writer.append("after\n");
    EXPECT_EQ(contents(layout.liveFile()), "after\n");
}

TEST_F(WriterFixture, APersistingFailureIsReportedOnceUntilAnAppendSucceeds) {
    // A regular file where the folder should be makes every append fail the same way.
    std::ofstream(layout.folder).put('x');
    auto writer = makeWriter(100);
    writer.append("one\n");
    writer.append("two\n");
    // Both appends failed, but the second for the same reason as the first, so it adds no report.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind("The log folder could not be created: ", 0), 0u) << failures[0];

    std::filesystem::remove(layout.folder);
    // This success ends the run of failures. The same obstacle, put back below, then counts as new
    // and brings the total to 2.
    writer.append("three\n");
    EXPECT_EQ(contents(layout.liveFile()), "three\n");
    std::filesystem::remove_all(layout.folder);
    std::ofstream(layout.folder).put('x');
    writer.append("four\n");
    EXPECT_EQ(failures.size(), 2u);
}

/// Another process that takes the lock file's lock and, while holding it, does what `work` says.
/// Returns once the lock is held; `finish` waits for the process to end.
struct LockHolder {
    pid_t process = -1;

    // The pipe is the signal between the two processes: the child writes one byte once it has the
    // lock, and the parent waits for that byte. The child leaves through `_exit`, so it never runs
    // on into the rest of the test program.
    template <class Work> LockHolder(const std::filesystem::path& lockFile, Work work) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        process = ::fork();
        if (process == 0) {
            ::close(ready[0]);
            // The child opens the file itself because such a lock belongs to the open file, and
            // the writer's own opening must conflict with it. Nothing here creates the file, so a
            // writer has to have appended once before. The lock is released when the child exits.
            const int holder = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
            if (holder < 0 || ::flock(holder, LOCK_EX) != 0) {
                ::_exit(1);
            }
            const char byte = 'x';
            if (::write(ready[1], &byte, 1) != 1) {
                ::_exit(1);
            }
            work();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent has closed its own writing end, so if the child exits early this read returns
        // 0 and the expectation fails instead of waiting for ever.
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
    }

    // True only for a normal exit with code 0, so a failed step in the child shows up here. It can
    // succeed only once, as waiting also collects the ended process.
    bool finish() const {
        int status = 0;
        return ::waitpid(process, &status, 0) == process && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// Meant for a child process only: a failure ends the whole process with code 1, which `finish`
// then reports as false.
void appendRaw(const std::filesystem::path& path, std::string_view text) {
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0 || ::write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        ::_exit(1);
    }
    ::close(file);
}

// The first line has 17 bytes, so the 7 of "waiter" would pass 20. The holder's line has 18, and
// 18 + 7 passes 20 again, so the waiting entry must rotate by the state it finds after the wait,
// not the one before it.
TEST_F(WriterFixture, AnEntryThatRotatesWaitsForARotationInAnotherProcess) {
    auto writer = makeWriter(20);
    writer.append("0123456789abcdef\n");
    // The other process is half-way through its own rotation, well past any short patience: the live
    // file is already the previous one and the new live file is not there yet. Only after it has
    // finished may this entry be placed, and it then rotates the holder's live file in turn.
    const LockHolder holder(layout.lockFile(), [this] {
        if (::rename(layout.liveFile().c_str(), layout.previousFile().c_str()) != 0) {
            ::_exit(1);
        }
        ::usleep(700'000);
        appendRaw(layout.liveFile(), "rotated by holder\n");
    });
    writer.append("waiter\n");
    EXPECT_TRUE(holder.finish());
    EXPECT_EQ(contents(layout.previousFile()), "rotated by holder\n");
    EXPECT_EQ(contents(layout.liveFile()), "waiter\n");
    EXPECT_TRUE(failures.empty());
}

// A folder that does not exist yet gives an empty list, not an error. The second writer shares the
// folder under another name, and the listing then contains the files of both.
TEST_F(WriterFixture, ExistingFilesListsOnlyWhatExists) {
    EXPECT_TRUE(LogFileLayout::existingFiles(layout.folder).empty());
    auto writer = makeWriter(100);
    writer.append("x\n");
    EXPECT_EQ(LogFileLayout::existingFiles(layout.folder), std::vector{layout.liveFile()});
    LogFileWriter(LogFileLayout{layout.folder, "Computer"}, 100, nullptr).append("y\n");
    EXPECT_EQ(LogFileLayout::existingFiles(layout.folder),
              (std::vector{layout.folder / "Computer.log", layout.liveFile()}));
}

TEST_F(WriterFixture, TwoProcessesWritingTheSameFilesBreakNoLine) {
    // A line has 45 to 48 bytes, so the two processes write at least 180,000 bytes into files of
    // 16,384 each. Rotation happens many times, and most lines are gone by the end.
    constexpr int kLinesPerProcess = 2000;
    // Each child makes its own writer after the fork. It gets no callback, since a list filled in
    // a child would not be seen by the parent.
    const auto writeLines = [this](char tag) {
        LogFileWriter writer(layout, 16 * 1024, nullptr);
        for (int i = 0; i < kLinesPerProcess; ++i) {
            writer.append(std::string(1, tag) + ':' + std::to_string(i) + ':' + std::string(40, tag) + '\n');
        }
    };
    std::vector<pid_t> children;
    for (const char tag : {'a', 'b'}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeLines(tag);
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The back-reference demands forty copies of the letter that starts the line, so a line mixing
    // bytes of both processes does not match.
    const std::regex wholeLine(R"(([ab]):\d+:\1{40})");
    std::size_t lines = 0;
    for (const auto& path : {layout.previousFile(), layout.liveFile()}) {
        std::istringstream text(contents(path));
        for (std::string line; std::getline(text, line);) {
            EXPECT_TRUE(std::regex_match(line, wholeLine)) << line;
            ++lines;
        }
        EXPECT_LE(std::filesystem::file_size(path), 16u * 1024u);
    }
    // Guards against passing on empty files. An exact count is not possible, because rotation
    // discards older lines.
    EXPECT_GT(lines, 0u);
}

} // namespace
} // namespace ov::log_file_writer_test
