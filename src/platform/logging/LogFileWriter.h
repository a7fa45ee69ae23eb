#pragma once

#include "core/logging/LogOnChangeFilter.h"
#include "platform/logging/LogFileLayout.h"

#include <cstdint>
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

    void append(std::string_view text);
    void append(std::span<const std::uint8_t> bytes);

private:
    bool acquireLock();
    void releaseLock();
    bool openLiveFileIfNeeded();
    bool rotate();
    bool createFolder();
    void fail(const std::string& text);

    LogFileLayout layout_;
    std::int64_t capacity_;
    FailureReporter reportFailure_;
    LogOnChangeFilter<std::string> failures_;
    int descriptor_ = -1;
    int lockDescriptor_ = -1;
};

} // namespace ov
