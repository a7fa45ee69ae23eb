#pragma once

#include "core/logging/LogEntry.h"

#include <functional>
#include <string>
#include <string_view>

namespace ov {

/// Whether system-log messages carry their text in the clear or as "<private>".
enum class JournalVisibility { readable, redacted };

/// The second output of the log sink: the systemd journal when one runs, else none (standard error
/// then gets the sink's readable lines, never a private form). Levels map to syslog priorities
/// (trace and debug: debug, info: info, warning: notice, error:
/// error). With `redacted` visibility the system log gets "<private>" in place of the message; the
/// log file always has the full text.
class JournalLogWriter {
public:
    /// Receives one message with its syslog priority, category and the subsystem name.
    using Output = std::function<void(int priority, LogCategory category, std::string_view subsystem,
                                      std::string_view message)>;

    explicit JournalLogWriter(std::string subsystem, JournalVisibility visibility = JournalVisibility::redacted,
                              Output output = journalIfAny());

    void write(const LogEntry& entry) const;

    /// The journal when its socket exists; none otherwise.
    static Output journalIfAny();
    static int priority(LogLevel level) noexcept;

private:
    std::string subsystem_;
    JournalVisibility visibility_;
    Output output_;
};

} // namespace ov
