/*
 * Appends log text to a live file that several processes may share, and moves that file aside when
 * the next entry would take it past the capacity. An append takes the advisory lock, checks that
 * its descriptor still belongs to the live path, refreshes `size_`, and then writes runs of whole
 * entries with rotations between them. The order matters, because another process can grow or
 * rename the file whenever the lock is free. Failures go to the reporter and are not returned to
 * the caller of `append`.
 */
#include "platform/logging/LogFileWriter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

std::string systemText(int error) { return std::strerror(error); }

/// Where the file open on `descriptor` lives; none when it cannot be examined.
template <typename Identity>
Identity identityOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return {};
    }
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

/// True when `path` names the file with `identity` (then `size`, when given, receives its size).
template <typename Identity>
bool namesFile(const std::filesystem::path& path, const Identity& identity, std::int64_t* size = nullptr) {
    struct stat status {};
    // Device and inode together identify a file, whatever its name. Inode 0 stands for an identity
    // that could not be read and matches nothing.
    if (::stat(path.c_str(), &status) != 0 || identity.inode == 0 ||
        static_cast<std::uint64_t>(status.st_dev) != identity.device ||
        static_cast<std::uint64_t>(status.st_ino) != identity.inode) {
        return false;
    }
    if (size != nullptr) {
        *size = status.st_size;
    }
    return true;
}

void closeIfOpen(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

} // namespace

// A capacity below 1 becomes 1, so cutting an oversized entry always keeps at least one byte.
LogFileWriter::LogFileWriter(LogFileLayout layout, std::int64_t capacity, FailureReporter reportFailure)
    : layout_(std::move(layout)), livePath_(layout_.liveFile()), previousPath_(layout_.previousFile()),
      lockPath_(layout_.lockFile()), capacity_(capacity < 1 ? 1 : capacity),
      reportFailure_(std::move(reportFailure)) {}

LogFileWriter::~LogFileWriter() {
    closeIfOpen(descriptor_);
    closeIfOpen(lockDescriptor_);
}

// The filter is asked first, so a text it does not admit never reaches the reporter; the reporter
// itself may be empty.
void LogFileWriter::fail(const std::string& text) {
    if (failures_.admits(text) && reportFailure_) {
        reportFailure_(text);
    }
}

void LogFileWriter::append(std::string_view text) {
    // One end at the text's size makes the whole text a single entry, which rotation never splits.
    const std::size_t end = text.size();
    append(text, std::span(&end, 1));
}

void LogFileWriter::append(std::span<const std::uint8_t> bytes) {
    append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Each value in `entryEnds` is the offset just past an entry; text after the last one counts as
// one more entry.
void LogFileWriter::append(std::string_view text, std::span<const std::size_t> entryEnds) {
    if (text.empty()) {
        return;
    }
    const bool locked = acquireLock();
    // The append goes on even when the lock could not be taken, so only a lock really held is
    // released. Every exit below has to call this.
    const auto finish = [this, locked] {
        if (locked) {
            releaseLock();
        }
    };
    if (!openLiveFileIfNeeded()) {
        finish();
        return;
    }

    // Consecutive entries that fit are written together; `runStart` is where the unwritten run begins.
    std::size_t runStart = 0;
    std::size_t entryStart = 0;
    bool complete = true;
    const auto writeRun = [&](std::size_t upTo) {
        if (upTo > runStart) {
            complete = writeAll(text.substr(runStart, upTo - runStart));
        }
        runStart = upTo;
        return complete;
    };
    std::size_t index = 0;
    while (complete && entryStart < text.size()) {
        std::size_t entryEnd = index < entryEnds.size() ? entryEnds[index++] : text.size();
        // An end before the current entry or past the text is clamped. With ends 10, 5 and 30 in
        // 20 bytes, the entries are 0-10, an empty one that is skipped, and 10-20.
        entryEnd = std::min(std::max(entryEnd, entryStart), text.size());
        if (entryEnd == entryStart) {
            continue;
        }
        std::string_view entry = text.substr(entryStart, entryEnd - entryStart);
        const bool oversized = static_cast<std::int64_t>(entry.size()) > capacity_;
        const auto pending = static_cast<std::int64_t>(entryStart - runStart);
        // `size_` does not yet include the pending run, so it is added here. With capacity 100,
        // size 40 and entries of 30, 20 and 25 bytes, the first two reach 90; the third would make
        // 115, so the run of 50 is written, the file rotates and the third starts the new file.
        if (oversized || size_ + pending + static_cast<std::int64_t>(entry.size()) > capacity_) {
            if (!writeRun(entryStart)) {
                break;
            }
            if (oversized) {
                fail(fmt::format("A log entry of {} bytes was cut to its newest {} bytes", entry.size(), capacity_));
                // Keeps the tail: of 250 bytes with capacity 100, those from offset 150 on. Such a
                // piece fills a file alone, so any live file that is not empty rotates first.
                entry = entry.substr(entry.size() - static_cast<std::size_t>(capacity_));
            }
            if (size_ + static_cast<std::int64_t>(entry.size()) > capacity_ && !rotate()) {
                finish();
                return;
            }
            if (oversized) {
                complete = writeAll(entry);
                // The cut entry is already written, so the next run starts after it; otherwise its
                // full text would be written again.
                runStart = entryEnd;
            }
        }
        entryStart = entryEnd;
    }
    if (complete) {
        writeRun(text.size());
    }
    if (complete) {
        failures_.reset();
    }
    finish();
}

// A write may take only part of the bytes, so it repeats from where the last one stopped. `size_`
// grows with each part and stays right even if a later part fails.
bool LogFileWriter::writeAll(std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("The log could not be written: " + systemText(errno));
            return false;
        }
        written += static_cast<std::size_t>(result);
        size_ += result;
    }
    return true;
}

bool LogFileWriter::acquireLock() {
    const auto& lockPath = lockPath_;
    // A lock file replaced while this writer waited guards nothing; the lock is taken again on the
    // file now at the path. Nobody replaces it in normal use, so a few rounds are plenty.
    // The check after taking the lock is the one that counts, so a descriptor kept from the last
    // append is not checked before it too.
    for (int round = 0; round < 4; ++round) {
        if (lockDescriptor_ < 0) {
            if (!createFolder()) {
                return false;
            }
            lockDescriptor_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
            if (lockDescriptor_ < 0) {
                fail("The log lock could not be opened: " + systemText(errno));
                return false;
            }
            lockIdentity_ = identityOf<FileIdentity>(lockDescriptor_);
        }
        // Waits as long as another process holds the lock: its append or rotation must finish first.
        int result = 0;
        while ((result = ::flock(lockDescriptor_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            fail("The log lock could not be taken: " + systemText(errno));
            return false;
        }
        // The file may have been replaced between opening and locking, so the path is compared
        // only once the lock is held.
        if (namesFile(lockPath, lockIdentity_)) {
            return true;
        }
        releaseLock();
        closeIfOpen(lockDescriptor_);
    }
    fail("The log lock could not be taken: the lock file keeps being replaced");
    return false;
}

void LogFileWriter::releaseLock() { ::flock(lockDescriptor_, LOCK_UN); }

// Keeps the descriptor while the live path still names its file. After another process has
// rotated, the path names a new file or none, and the old descriptor would write into the previous
// file, so it is reopened.
bool LogFileWriter::openLiveFileIfNeeded() {
    const auto& livePath = livePath_;
    // Called with the lock held: the size read here counts what other processes wrote since.
    if (descriptor_ >= 0 && namesFile(livePath, liveIdentity_, &size_)) {
        return true;
    }
    closeIfOpen(descriptor_);
    if (!createFolder()) {
        return false;
    }
    // Append mode puts each write at the file's current end, including what other processes added.
    descriptor_ = ::open(livePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (descriptor_ < 0) {
        fail("The log file " + livePath.filename().string() + " could not be opened: " + systemText(errno));
        return false;
    }
    struct stat status {};
    const bool known = ::fstat(descriptor_, &status) == 0;
    liveIdentity_ = known ? FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                         static_cast<std::uint64_t>(status.st_ino)}
                          : FileIdentity{};
    // If the file cannot be examined, it counts as empty and its identity matches nothing, so the
    // next append opens it again.
    size_ = known ? status.st_size : 0;
    return true;
}

// Needs the lock held. The rename replaces any earlier previous file, so at most one older
// generation is kept.
bool LogFileWriter::rotate() {
    if (::rename(livePath_.c_str(), previousPath_.c_str()) == 0) {
        // The descriptor follows the renamed file, so it must be closed before the live path is
        // opened anew.
        closeIfOpen(descriptor_);
        return openLiveFileIfNeeded();
    }
    fail("The log could not rotate (" + systemText(errno) + "); the live file starts again empty");
    // Drops the live file's entries to stay within the capacity. In append mode the next write
    // then starts at offset 0.
    if (::ftruncate(descriptor_, 0) != 0) {
        fail("The log could not be emptied after a failed rotation: " + systemText(errno));
        return false;
    }
    size_ = 0;
    return true;
}

bool LogFileWriter::createFolder() {
    // Each missing folder is made 0700 so that nobody else can read the log.
    std::filesystem::path partial;
    // Builds the path from the root down: for "/a/b" it tries "/", "/a" and "/a/b". Folders that
    // exist are accepted and keep their mode.
    for (const auto& component : layout_.folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            fail("The log folder could not be created: " + systemText(errno));
            return false;
        }
    }
    // An existing plain file also gives EEXIST above, so the final path is checked to be a folder.
    struct stat status {};
    if (::stat(layout_.folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        fail("The log folder could not be created: " + systemText(ENOTDIR));
        return false;
    }
    return true;
}

} // namespace ov
