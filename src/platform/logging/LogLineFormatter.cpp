/*
 * Builds log lines in three layers: the line, its time stamp and its escaped message. Each layer
 * appends to a string the caller owns, so a batch can grow in one buffer; `line` and `timestamp`
 * wrap the appending methods for callers that want a fresh string. A time stamp asks the time zone
 * for calendar fields only when the second differs from the one cached in the formatter. Time zone
 * refreshes are coordinated by a process-wide atomic instead, which all formatters share.
 */
#include "platform/logging/LogLineFormatter.h"

#include "core/common/Utf8.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <iterator>

namespace ov {
namespace {

// tzset() re-reads TZ and /etc/localtime; once a second is enough to follow a change of zone
// without a file check per line.
void refreshSystemTimeZoneAtMostOncePerSecond(std::time_t now) {
    static std::atomic<std::time_t> lastRefresh{0};
    // The exchange lets just one of several threads arriving with the same new second call
    // tzset(). The test is for a different second, not a later one, so a clock set back refreshes
    // too.
    if (lastRefresh.exchange(now, std::memory_order_relaxed) != now) {
        ::tzset();
    }
}

void appendHexEscape(std::string& out, const char* prefix, unsigned value) {
    constexpr char digits[] = "0123456789abcdef";
    out += prefix;
    out += digits[(value >> 4) & 0xf];
    out += digits[value & 0xf];
}

} // namespace

// Bytes that need no escape are not copied one by one: `plainStart` marks the first byte not yet
// written, and the run up to an escape goes out in one append. For "ab\x1b" followed by "c", that
// is "ab", the escape, then "c" from the final flush.
void appendLoggedMessage(std::string& out, std::string_view message) {
    std::size_t plainStart = 0;
    const auto flushPlain = [&](std::size_t upTo) { out.append(message, plainStart, upTo - plainStart); };
    for (std::size_t i = 0; i < message.size();) {
        const auto byte = static_cast<unsigned char>(message[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            ++i;
            continue;
        }
        if (byte >= 0x80) {
            const std::size_t length = utf8::sequenceLength(message, i);
            if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(message[i + 1]) <= 0x9f) {
                flushPlain(i); // a C1 control character, U+0080 to U+009F
                appendHexEscape(out, "\\u00", static_cast<unsigned char>(message[i + 1]));
                i += 2;
                plainStart = i;
            } else if (length == 0) {
                flushPlain(i);
                appendHexEscape(out, "\\x", byte);
                // Moves on by one byte only, so a valid sequence right after a stray byte is still
                // recognised.
                plainStart = ++i;
            } else {
                i += length;
            }
            continue;
        }
        flushPlain(i);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else {
            appendHexEscape(out, "\\x", byte);
        }
        plainStart = ++i;
    }
    flushPlain(message.size());
}

void LogTimeZone::localTime(std::time_t time, std::tm& fields, long& offsetSeconds) const {
    if (fixed_) {
        // The shift happens before the UTC conversion, so the fields read as local time: time 0
        // with an offset of 3600 gives 01:00:00.
        const std::time_t shifted = time + static_cast<std::time_t>(fixed_->count());
        ::gmtime_r(&shifted, &fields);
        offsetSeconds = static_cast<long>(fixed_->count());
        return;
    }
    refreshSystemTimeZoneAtMostOncePerSecond(time);
    ::localtime_r(&time, &fields);
    offsetSeconds = fields.tm_gmtoff;
}

const char* paddedLevelName(LogLevel level) noexcept {
    switch (level) {
    case LogLevel::trace:
        return "TRACE";
    case LogLevel::debug:
        return "DEBUG";
    case LogLevel::info:
        return "INFO ";
    case LogLevel::warning:
        return "WARN ";
    case LogLevel::error:
        return "ERROR";
    }
    return "ERROR";
}

std::string LogLineFormatter::timestamp(std::chrono::system_clock::time_point date) const {
    std::string text;
    appendTimestamp(text, date);
    return text;
}

void LogLineFormatter::appendTimestamp(std::string& out, std::chrono::system_clock::time_point date) const {
    using namespace std::chrono;
    const auto sinceEpoch = date.time_since_epoch();
    auto wholeSeconds = duration_cast<seconds>(sinceEpoch);
    auto millis = duration_cast<std::chrono::milliseconds>(sinceEpoch - wholeSeconds).count();
    // One millisecond before 1970 arrives as 0 s and -1 ms, and becomes -1 s and 999 ms, shown as
    // 23:59:59.999 in UTC.
    if (millis < 0) { // times before 1970 round towards the earlier second
        wholeSeconds -= seconds(1);
        millis += 1000;
    }
    const auto second = static_cast<std::time_t>(wholeSeconds.count());
    // `cached_` is needed because 0, the initial `cachedSecond_`, is itself a valid second.
    if (!cached_ || second != cachedSecond_) {
        std::tm fields{};
        long offset = 0;
        timeZone_.localTime(second, fields, offset);
        const char sign = offset < 0 ? '-' : '+';
        // Splitting off the sign keeps division and remainder positive: -12600 gives "-03:30".
        const long magnitude = offset < 0 ? -offset : offset;
        cachedDateTime_.clear();
        fmt::format_to(std::back_inserter(cachedDateTime_), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}",
                       fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                       fields.tm_sec);
        cachedZone_.clear();
        fmt::format_to(std::back_inserter(cachedZone_), "{}{:02}:{:02}", sign, magnitude / 3600,
                       (magnitude % 3600) / 60);
        cachedSecond_ = second;
        cached_ = true;
    }
    // `millis` is 0 to 999 here, so 42 yields ".042". The array has no terminator, hence the
    // append with an explicit size.
    const char millisText[] = {'.', static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                               static_cast<char>('0' + millis % 10)};
    out += cachedDateTime_;
    out.append(millisText, sizeof millisText);
    out += cachedZone_;
}

std::string LogLineFormatter::line(const LogEntry& entry, std::chrono::system_clock::time_point date) const {
    std::string text;
    appendLine(text, entry, date);
    return text;
}

void LogLineFormatter::appendLine(std::string& out, const LogEntry& entry,
                                  std::chrono::system_clock::time_point date) const {
    appendTimestamp(out, date);
    out += ' ';
    out += paddedLevelName(entry.level);
    out += " [";
    out += toToken(entry.category);
    out += "] ";
    appendLoggedMessage(out, entry.message);
    out += '\n';
}

} // namespace ov
