#pragma once

#include "core/logging/LogCategory.h"
#include "core/logging/LogEntry.h"
#include "core/logging/LogRepeatKey.h"

#include <string>
#include <utility>

namespace ov {

/// The one logging interface every component is handed at construction. An implementation must
/// accept entries from any thread, return promptly and never throw: a component never learns
/// whether an entry was kept, so logging can never change what the component does.
class LogSink {
public:
    virtual ~LogSink() = default;

    /// Hands one entry to the sink; the sink decides what to keep.
    virtual void record(LogEntry entry) = 0;
    /// Hands on an entry of a kind a computer can have written as often as it likes (a refused
    /// request, a message of an unknown kind), named by `key`: a sink that limits repeats writes
    /// the first few of a key in a while and then one line with the count of those it left out;
    /// this one records it as any other.
    virtual void recordRepeatable(LogEntry entry, LogRepeatKey key) {
        (void)key;
        record(std::move(entry));
    }

    void trace(LogCategory category, std::string message) { recordAt(LogLevel::trace, category, std::move(message)); }
    void debug(LogCategory category, std::string message) { recordAt(LogLevel::debug, category, std::move(message)); }
    void info(LogCategory category, std::string message) { recordAt(LogLevel::info, category, std::move(message)); }
    void warning(LogCategory category, std::string message) {
        recordAt(LogLevel::warning, category, std::move(message));
    }
    void error(LogCategory category, std::string message) { recordAt(LogLevel::error, category, std::move(message)); }

protected:
    LogSink() = default;
    LogSink(const LogSink&) = default;
    LogSink& operator=(const LogSink&) = default;

private:
    void recordAt(LogLevel level, LogCategory category, std::string message) {
        record(LogEntry{level, category, std::move(message)});
    }
};

} // namespace ov
