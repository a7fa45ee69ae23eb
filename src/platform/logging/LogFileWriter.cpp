#include "platform/logging/LogFileWriter.h"

#include <fmt/format.h>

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

/// True when `descriptor` and `path` can both be examined and name the same file.
bool refersToSameFile(int descriptor, const std::filesystem::path& path) {
    struct stat open {};
    struct stat named {};
    if (::fstat(descriptor, &open) != 0 || ::stat(path.c_str(), &named) != 0) {
        return false;
    }
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void closeIfOpen(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

} // namespace

LogFileWriter::LogFileWriter(LogFileLayout layout, std::int64_t capacity, FailureReporter reportFailure)
    : layout_(std::move(layout)), capacity_(capacity < 1 ? 1 : capacity), reportFailure_(std::move(reportFailure)) {}

LogFileWriter::~LogFileWriter() {
    closeIfOpen(descriptor_);
    closeIfOpen(lockDescriptor_);
}

void LogFileWriter::fail(const std::string& text) {
    if (failures_.admits(text) && reportFailure_) {
        reportFailure_(text);
    }
}

void LogFileWriter::append(std::string_view text) {
    append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void LogFileWriter::append(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    const bool locked = acquireLock();
    if (!openLiveFileIfNeeded()) {
        if (locked) {
            releaseLock();
        }
        return;
    }
    if (static_cast<std::int64_t>(bytes.size()) > capacity_) {
        fail(fmt::format("A log entry of {} bytes was cut to its newest {} bytes", bytes.size(), capacity_));
        bytes = bytes.last(static_cast<std::size_t>(capacity_));
    }
    struct stat status {};
    const std::int64_t size = ::fstat(descriptor_, &status) == 0 ? status.st_size : 0;
    if (size + static_cast<std::int64_t>(bytes.size()) > capacity_ && !rotate()) {
        if (locked) {
            releaseLock();
        }
        return;
    }
    std::size_t written = 0;
    bool complete = true;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("The log could not be written: " + systemText(errno));
            complete = false;
            break;
        }
        written += static_cast<std::size_t>(result);
    }
    if (complete) {
        failures_.reset();
    }
    if (locked) {
        releaseLock();
    }
}

bool LogFileWriter::acquireLock() {
    const auto lockPath = layout_.lockFile();
    // A lock file replaced while this writer waited guards nothing; the lock is taken again on the
    // file now at the path. Nobody replaces it in normal use, so a few rounds are plenty.
    for (int round = 0; round < 4; ++round) {
        if (lockDescriptor_ >= 0 && !refersToSameFile(lockDescriptor_, lockPath)) {
            closeIfOpen(lockDescriptor_);
        }
        if (lockDescriptor_ < 0) {
            if (!createFolder()) {
                return false;
            }
            lockDescriptor_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
            if (lockDescriptor_ < 0) {
                fail("The log lock could not be opened: " + systemText(errno));
                return false;
            }
        }
        // Waits as long as another process holds the lock: its append or rotation must finish first.
        int result = 0;
        while ((result = ::flock(lockDescriptor_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            fail("The log lock could not be taken: " + systemText(errno));
            return false;
        }
        if (refersToSameFile(lockDescriptor_, lockPath)) {
            return true;
        }
        releaseLock();
    }
    fail("The log lock could not be taken: the lock file keeps being replaced");
    return false;
}

void LogFileWriter::releaseLock() { ::flock(lockDescriptor_, LOCK_UN); }

bool LogFileWriter::openLiveFileIfNeeded() {
    const auto livePath = layout_.liveFile();
    if (descriptor_ >= 0 && refersToSameFile(descriptor_, livePath)) {
        return true;
    }
    closeIfOpen(descriptor_);
    if (!createFolder()) {
        return false;
    }
    descriptor_ = ::open(livePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (descriptor_ < 0) {
        fail("The log file " + livePath.filename().string() + " could not be opened: " + systemText(errno));
        return false;
    }
    return true;
}

bool LogFileWriter::rotate() {
    if (::rename(layout_.liveFile().c_str(), layout_.previousFile().c_str()) == 0) {
        closeIfOpen(descriptor_);
        return openLiveFileIfNeeded();
    }
    fail("The log could not rotate (" + systemText(errno) + "); the live file starts again empty");
    if (::ftruncate(descriptor_, 0) != 0) {
        fail("The log could not be emptied after a failed rotation: " + systemText(errno));
        return false;
    }
    return true;
}

bool LogFileWriter::createFolder() {
    // Each missing folder is made 0700 so that nobody else can read the log.
    std::filesystem::path partial;
    for (const auto& component : layout_.folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            fail("The log folder could not be created: " + systemText(errno));
            return false;
        }
    }
    struct stat status {};
    if (::stat(layout_.folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        fail("The log folder could not be created: " + systemText(ENOTDIR));
        return false;
    }
    return true;
}

} // namespace ov
