#pragma once

#include "core/logging/LogSink.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace ov::app {

/// While an object lives, what Qt writes goes to the program's log, "Qt: " and the text in the app
/// category (a warning as a warning, a critical message as an error, the rest as information), so
/// no line of Qt's own reaches the terminal unmarked. Qt's plain debug lines ("This plugin does not
/// support raise()") are the log's debug entries; the debug lines of a category a person turned on
/// (QT_LOGGING_RULES, QT_DEBUG_PLUGINS) are information, so they show at every level. Qt ends the
/// process as soon as a fatal message has been handed over, so that one is written out (`flush`)
/// before the handler returns: the line that says why the program stopped is not lost to a writer
/// that keeps up. The wait for it is bounded (`flushLimit`): a writer stuck on a stalled terminal
/// must not turn the abort into a hang. One at a time; main thread only to make and end, while Qt
/// may write from any thread.
class QtMessageLog {
public:
    /// The longest a fatal message waits for its line to be written before Qt ends the process.
    static constexpr std::chrono::milliseconds flushLimit{1000};

    /// `flush` returns once everything handed to `log` before it is written.
    explicit QtMessageLog(std::shared_ptr<LogSink> log, std::function<void()> flush = {});
    ~QtMessageLog();
    QtMessageLog(const QtMessageLog&) = delete;
    QtMessageLog& operator=(const QtMessageLog&) = delete;

    enum class Level { debug, information, warning, error };
    /// The level of one of Qt's messages: its type, and for a debug line whether it comes from a
    /// category of its own (`category` other than "default"), which shows only when turned on.
    static Level levelOf(QtMsgType type, std::string_view category);
    /// Writes one of Qt's messages as the log keeps them: each of its lines an entry of its own,
    /// without the blanks around it; empty lines are left out.
    static void write(LogSink& log, Level level, std::string_view text);
};

} // namespace ov::app
