#pragma once

#include "core/logging/LogSink.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

/// A sink for tests: keeps every entry, whatever its level, in the order recorded. Safe to record
/// into from several threads, as the real sink is.
class RecordingLogSink final : public LogSink {
public:
    void record(LogEntry entry) override;
    /// Records the entry as `record` does, with the key it came with (no limit applies).
    void recordRepeatable(LogEntry entry, LogRepeatKey key) override;

    /// The key the last entry whose message contains `fragment` came with; none when no such
    /// entry came with one.
    std::optional<LogRepeatKey> keyOf(std::string_view fragment) const;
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
    /// Beside each entry, the key it came with.
    std::vector<std::optional<LogRepeatKey>> keys_;
};

} // namespace ov
