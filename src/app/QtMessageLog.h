#pragma once

#include "core/logging/LogSink.h"

#include <memory>
#include <string_view>

namespace ov::app {

/// While an object lives, what Qt writes goes to the program's log, "Qt: " and the text in the app
/// category (a warning as a warning, a critical message as an error, the rest as information), so
/// no line of Qt's own reaches the terminal unmarked. Debug lines, which show only when a person
/// turned them on (QT_LOGGING_RULES, QT_DEBUG_PLUGINS), still go to Qt's own handler. One at a time;
/// main thread only to make and end, while Qt may write from any thread.
class QtMessageLog {
public:
    explicit QtMessageLog(std::shared_ptr<LogSink> log);
    ~QtMessageLog();
    QtMessageLog(const QtMessageLog&) = delete;
    QtMessageLog& operator=(const QtMessageLog&) = delete;

    enum class Level { information, warning, error };
    /// Writes one of Qt's messages as the log keeps them: each of its lines an entry of its own,
    /// without the blanks around it; empty lines are left out.
    static void write(LogSink& log, Level level, std::string_view text);
};

} // namespace ov::app
