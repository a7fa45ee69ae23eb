#pragma once

#include "core/logging/LogOnChangeFilter.h"
#include "platform/logging/LogFileLayout.h"

#include <chrono>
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
/// Taking the lock never stalls logging: it is retried without blocking for at most `lockPatience`
/// and the entry is then written without it. Files are created 0600 in a 0700 folder.
///
/// Failures never throw; each is described once (until an append succeeds again) to
/// `reportFailure`. Used by one thread at a time: there is no internal lock.
class LogFileWriter {
public:
    using FailureReporter = std::function<void(const std::string&)>;

    static constexpr std::chrono::milliseconds defaultLockPatience{200};

    LogFileWriter(LogFileLayout layout, std::int64_t capacity, FailureReporter reportFailure,
                  std::chrono::milliseconds lockPatience = defaultLockPatience);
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
    std::chrono::milliseconds lockPatience_;
    LogOnChangeFilter<std::string> failures_;
    int descriptor_ = -1;
    int lockDescriptor_ = -1;
};

} // namespace ov
