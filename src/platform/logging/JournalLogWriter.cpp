/*
 * Sends log entries to the systemd journal through an exchangeable output function. The output is
 * normally picked once, at construction, and may be empty; each write then maps the level to a
 * syslog priority and hands over either the escaped text or a fixed placeholder.
 */
#include "platform/logging/JournalLogWriter.h"
#include "platform/logging/LogLineFormatter.h"

#include <filesystem>
#include <string>

#include <syslog.h>
#include <systemd/sd-journal.h>

namespace ov {

JournalLogWriter::JournalLogWriter(std::string subsystem, JournalVisibility visibility, Output output)
    : subsystem_(std::move(subsystem)), visibility_(visibility), output_(std::move(output)) {}

int JournalLogWriter::priority(LogLevel level) noexcept {
    switch (level) {
    case LogLevel::trace:
    case LogLevel::debug:
        return LOG_DEBUG;
    case LogLevel::info:
        return LOG_INFO;
    case LogLevel::warning:
        return LOG_NOTICE;
    case LogLevel::error:
        return LOG_ERR;
    }
    // Reached only by a value outside the enumerators; it counts as an error.
    return LOG_ERR;
}

void JournalLogWriter::write(const LogEntry& entry) const {
    // An empty output, as without a journal socket, makes writing a no-op.
    if (!output_) {
        return;
    }
    if (visibility_ == JournalVisibility::redacted) {
        output_(priority(entry.level), entry.category, subsystem_, "<private>");
        return;
    }
    // The same text as the file's line: a computer's words reach the journal's readers escaped too.
    std::string message;
    message.reserve(entry.message.size());
    appendLoggedMessage(message, entry.message);
    output_(priority(entry.level), entry.category, subsystem_, message);
}

JournalLogWriter::Output JournalLogWriter::journalIfAny() {
    std::error_code error;
    // With the error code passed, a failed check reads as no journal instead of throwing.
    if (std::filesystem::exists("/run/systemd/journal/socket", error)) {
        return [](int priority, LogCategory category, std::string_view subsystem, std::string_view message) {
            const std::string categoryText(toToken(category));
            const std::string subsystemText(subsystem);
            // The message view need not end in a null, so its length goes along; the null pointer
            // ends the field list.
            sd_journal_send("MESSAGE=%.*s", static_cast<int>(message.size()), message.data(), "PRIORITY=%i",
                            priority, "SYSLOG_IDENTIFIER=%s", subsystemText.c_str(), "ORVANE_CATEGORY=%s",
                            categoryText.c_str(), nullptr);
        };
    }
    return nullptr;
}

} // namespace ov
