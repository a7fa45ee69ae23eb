#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace ov::app {

/// SIGTERM, SIGINT, SIGHUP and SIGUSR1 (quit and start again) as events of the main thread:
/// `blockEverywhere` (called first thing in `main`, before any thread exists) keeps them from
/// ending the process or reaching any thread,
/// and a `QuitSignals` then reads them from a signal descriptor on Qt's event loop and calls
/// `received` with the signal's number, once per delivery.
class QuitSignals {
public:
    /// Blocks the four in the calling thread, and so in every thread it starts later, and ignores
    /// SIGPIPE in the whole process: a write to a connection whose other end has gone (the X
    /// server's, a computer's, a pipe's) then fails with EPIPE where it is made instead of ending
    /// the program. Programs it starts get every disposition back at their default.
    static void blockEverywhere();

    /// Throws std::system_error when the descriptor cannot be made.
    explicit QuitSignals(std::function<void(int)> received);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void readPending();

    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> received_;
};

} // namespace ov::app
