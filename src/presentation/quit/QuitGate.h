#pragma once

#include <functional>

namespace ov::presentation {

/// Whether the program is already quitting and whether the coming quit is to go ahead without
/// asking the user. Once a quit without asking was asked for, it stays so for the process's life.
/// Main thread only.
class QuitGate {
public:
    /// `sendFromRunLoop` starts a fresh quit on the next turn of the event loop, after ending any
    /// open sheet or modal question.
    explicit QuitGate(std::function<void()> sendFromRunLoop) : sendFromRunLoop_(std::move(sendFromRunLoop)) {}

    bool quitsWithoutAsking() const noexcept { return quitsWithoutAsking_; }
    bool isTerminating() const noexcept { return isTerminating_; }

    void begin() noexcept { isTerminating_ = true; }
    /// The user kept the program.
    void cancel() noexcept { isTerminating_ = false; }

    /// From now on quits are not confirmed. During a quit that waits for the user, `answer` answers
    /// the open question with "quit"; otherwise a fresh quit is sent from the event loop.
    void quitWithoutAsking(const std::function<void()>& answer);

private:
    std::function<void()> sendFromRunLoop_;
    bool quitsWithoutAsking_ = false;
    bool isTerminating_ = false;
};

} // namespace ov::presentation
