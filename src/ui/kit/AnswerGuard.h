#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <set>

class QWidget;

namespace ov::ui {

/// Keeps a question from being answered by a person who did not see it. A question that gives a
/// computer something or destroys something comes up while the person may be typing or clicking
/// into the window behind it: for its first moments on screen every key and click is dropped, and
/// afterwards only a key that went down after that moment counts, so a Return held down or queued
/// before the question appeared, and its auto-repeat, never answer it. Main thread only.
class AnswerGuard final : public QObject {
public:
    /// How long a question is on screen before it takes a key or a click.
    static constexpr std::chrono::milliseconds hold{700};

    /// Calls `open` once the question has been up for `hold`. Tests give one that they fire
    /// themselves; empty means a real timer of the dialog's.
    using Timer = std::function<void(std::function<void()> open)>;

    /// Guards `dialog` and every widget in it from now on; the guard is the dialog's child and
    /// goes with it.
    static AnswerGuard* watch(QWidget& dialog, const Timer& timer = {});

    /// The guard watching `dialog`, if any.
    static AnswerGuard* of(const QWidget& dialog);

    /// Whether the hold is over and keys and clicks count.
    bool isOpen() const noexcept { return open_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AnswerGuard(QWidget& dialog);
    void open();

    bool open_ = false;
    /// Keys that went down after the hold: only their repeats reach the question.
    std::set<int> downSinceOpen_;
};

} // namespace ov::ui
