#include "app/QtMessageLog.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace ov::app {

namespace {

struct MessageLogState {
    std::mutex lock;
    std::shared_ptr<LogSink> log;
    std::function<void()> flush;
    QtMessageHandler previous = nullptr;
};

MessageLogState& messageLogState() {
    static MessageLogState state;
    return state;
}

/// Runs `flush` on a thread of its own and waits for it at most `limit`. A flush that has not
/// returned by then is left running: the process ends right after, and with it the thread.
void flushWithin(std::function<void()> flush, std::chrono::milliseconds limit) {
    struct Done {
        std::mutex lock;
        std::condition_variable changed;
        bool isDone = false;
    };
    auto done = std::make_shared<Done>();
    try {
        std::thread([flush = std::move(flush), done] {
            try {
                flush();
            } catch (...) {
                // Nothing more can be written; the abort follows all the same.
            }
            {
                const std::lock_guard lock(done->lock);
                done->isDone = true;
            }
            done->changed.notify_all();
        }).detach();
    } catch (const std::exception&) {
        return; // no thread to wait on: the line may be lost, the process ends as it must
    }
    std::unique_lock lock(done->lock);
    done->changed.wait_for(lock, limit, [&] { return done->isDone; });
}

void toLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    auto& state = messageLogState();
    std::unique_lock lock(state.lock);
    auto log = state.log;
    const auto previous = state.previous;
    auto flush = type == QtFatalMsg ? state.flush : std::function<void()>();
    lock.unlock();
    if (!log) {
        if (previous != nullptr) {
            previous(type, context, message);
        }
        return;
    }
    QtMessageLog::write(*log, QtMessageLog::levelOf(type, context.category != nullptr ? context.category : "default"),
                        message.toStdString());
    if (flush) {
        flushWithin(std::move(flush), QtMessageLog::flushLimit); // Qt aborts the process once this returns
    }
}

} // namespace

QtMessageLog::QtMessageLog(std::shared_ptr<LogSink> log, std::function<void()> flush) {
    auto& state = messageLogState();
    std::lock_guard lock(state.lock);
    state.log = std::move(log);
    state.flush = std::move(flush);
    state.previous = qInstallMessageHandler(toLog);
}

QtMessageLog::~QtMessageLog() {
    auto& state = messageLogState();
    std::lock_guard lock(state.lock);
    qInstallMessageHandler(state.previous);
    state.previous = nullptr;
    state.log.reset();
    state.flush = nullptr;
}

QtMessageLog::Level QtMessageLog::levelOf(QtMsgType type, std::string_view category) {
    switch (type) {
    case QtDebugMsg: return category.empty() || category == "default" ? Level::debug : Level::information;
    case QtInfoMsg: return Level::information;
    case QtWarningMsg: return Level::warning;
    case QtCriticalMsg:
    case QtFatalMsg: return Level::error;
    }
    return Level::information;
}

void QtMessageLog::write(LogSink& log, Level level, std::string_view text) {
    // Qt continues some messages on lines of their own ("    Available styles: ..."): each is an
    // entry of its own, marked as the first, so none reaches the terminal or the file bare.
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        std::string_view piece = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t' || piece.back() == '\r')) {
            piece.remove_suffix(1);
        }
        if (piece.empty()) {
            continue;
        }
        const std::string line = "Qt: " + std::string(piece);
        switch (level) {
        case Level::debug: log.debug(LogCategory::app, line); break;
        case Level::information: log.info(LogCategory::app, line); break;
        case Level::warning: log.warning(LogCategory::app, line); break;
        case Level::error: log.error(LogCategory::app, line); break;
        }
    }
}

} // namespace ov::app
