#pragma once

#include "core/logging/LogEntry.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// The time zone of log time stamps: either the system's current zone, re-read at most once a
/// second so that a change of zone applies to later lines, or a fixed offset (tests, diagnostics).
class LogTimeZone {
public:
    static LogTimeZone current() { return LogTimeZone(std::nullopt); }
    static LogTimeZone fixedOffset(std::chrono::seconds offsetFromUtc) { return LogTimeZone(offsetFromUtc); }

    /// Breaks `time` into local calendar fields and the offset from UTC in seconds.
    void localTime(std::time_t time, std::tm& fields, long& offsetSeconds) const;

private:
    explicit LogTimeZone(std::optional<std::chrono::seconds> fixed) : fixed_(fixed) {}
    std::optional<std::chrono::seconds> fixed_;
};

/// Turns an entry and the wall-clock time it was recorded at into one log file line:
///   2025-01-31T09:05:07.042+01:00 INFO  [app] message
/// The line ends with a line feed. Readers (diagnostics, people, scripts) rely on exactly this
/// shape, and a message cannot break it: its control characters are escaped (see
/// `appendLoggedMessage`), so whatever a computer's words hold, no terminal sequence reaches a file
/// or a terminal and no line starts that the program did not begin: a line break in a message
/// is shown as "\n" (a text of several lines is logged as an entry a line).
///
/// Lines of the same second share their date, time and zone: the formatter keeps the last second
/// it broke into fields, so one formatter serves one thread at a time.
class LogLineFormatter {
public:
    explicit LogLineFormatter(LogTimeZone timeZone) : timeZone_(timeZone) {}

    std::string line(const LogEntry& entry, std::chrono::system_clock::time_point date) const;
    /// Appends the same line to `out`, so that a batch of lines can share one buffer.
    void appendLine(std::string& out, const LogEntry& entry, std::chrono::system_clock::time_point date) const;

    /// "yyyy-MM-dd'T'HH:mm:ss.SSSxxx" in this formatter's zone; UTC is written as +00:00.
    std::string timestamp(std::chrono::system_clock::time_point date) const;
    void appendTimestamp(std::string& out, std::chrono::system_clock::time_point date) const;

private:
    LogTimeZone timeZone_;
    mutable bool cached_ = false;
    mutable std::time_t cachedSecond_ = 0;
    mutable std::string cachedDateTime_; ///< "yyyy-MM-ddTHH:mm:ss" of `cachedSecond_`
    mutable std::string cachedZone_;     ///< "+hh:mm"
};

/// Appends `message` as every line the program writes shows it: printable text as it is; C0 control
/// characters, DEL and bytes that are not UTF-8 as "\xNN" (line feed, carriage return and tab as
/// "\n", "\r", "\t"); C1 control characters as "\u00NN". The one place where a message is made
/// safe to show: the file, the terminal and the journal all take it from here.
void appendLoggedMessage(std::string& out, std::string_view message);

/// The level name padded to five characters: "TRACE", "DEBUG", "INFO ", "WARN ", "ERROR".
const char* paddedLevelName(LogLevel level) noexcept;

} // namespace ov
