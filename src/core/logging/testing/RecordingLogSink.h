#pragma once

#include "core/logging/LogSink.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace ov {

/// A sink for tests: keeps every entry, whatever its level, in the order recorded. Safe to record
/// into from several threads, as the real sink is.
class RecordingLogSink final : public LogSink {
public:
    void record(LogEntry entry) override;

    /// A copy of everything recorded so far.
    std::vector<LogEntry> entries() const;
    /// The messages recorded in one category, in order.
    std::vector<std::string> messages(LogCategory category) const;
    /// Whether some entry's message contains the fragment.
    bool contains(std::string_view fragment) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

} // namespace ov
