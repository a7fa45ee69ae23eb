#pragma once

#include "core/logging/LogOnChangeFilter.h"
#include "platform/logging/LogFileLayout.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ov {

/// Appends whole log entries to a role's live file, rotating it into the previous file before it
/// would pass `capacity` bytes. Several processes may write the same files: each append (and the
/// rotation it triggers) runs under an exclusive advisory lock on the lock file, and the live file
/// is opened for appending, so lines from different processes never overwrite each other.
///
/// An append waits for the lock as long as another process holds it: a line may be late, but going
/// ahead without the lock could rotate at the same time as the other process and lose or empty the
/// previous file. The entry is written without the lock only when the lock file cannot be opened or
/// locked at all. Files are created 0600 in a 0700 folder.
///
/// A batch of entries costs one lock, one check of the live file and, unless it rotates, one write:
/// the file's size is read once per batch (another process may have written since) and counted
/// here for the entries after it. The check and the size come from one stat of the live file's path.
///
/// Failures never throw; each is described once (until an append succeeds again) to
/// `reportFailure`. Used by one thread at a time: there is no internal lock.
class LogFileWriter {
public:
    using FailureReporter = std::function<void(const std::string&)>;

    LogFileWriter(LogFileLayout layout, std::int64_t capacity, FailureReporter reportFailure);
    ~LogFileWriter();
    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    const LogFileLayout& layout() const noexcept { return layout_; }
    std::int64_t capacity() const noexcept { return capacity_; }

    /// Appends one entry.
    void append(std::string_view text);
    void append(std::span<const std::uint8_t> bytes);
    /// Appends the entries laid end to end in `text`: entry i ends at `entryEnds[i]` (ascending);
    /// bytes after the last end form one more entry. Rotation falls between entries exactly as if
    /// each had been appended alone.
    void append(std::string_view text, std::span<const std::size_t> entryEnds);

private:
    /// Which file a descriptor was opened on; read once when it is opened, since it cannot change.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };

    bool acquireLock();
    void releaseLock();
    bool openLiveFileIfNeeded();
    bool rotate();
    bool writeAll(std::string_view bytes);
    bool createFolder();
    void fail(const std::string& text);

    LogFileLayout layout_;
    std::filesystem::path livePath_;
    std::filesystem::path previousPath_;
    std::filesystem::path lockPath_;
    std::int64_t capacity_;
    FailureReporter reportFailure_;
    LogOnChangeFilter<std::string> failures_;
    std::int64_t size_ = 0; ///< of the live file, read under the lock at the start of each batch
    int descriptor_ = -1;
    FileIdentity liveIdentity_;
    int lockDescriptor_ = -1;
    FileIdentity lockIdentity_;
};

} // namespace ov
