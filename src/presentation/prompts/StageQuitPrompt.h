#pragma once

#include "presentation/quit/QuitOrigin.h"
#include "presentation/stage/StageViewState.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov::presentation {

/// What the quit panel's buttons do.
struct StageQuitActions {
    std::function<void()> quit;
    std::function<void()> cancel;
    /// Only when a log-out is offered.
    std::function<void()> logOut;
};

/// The quit panel on screen, as the quit prompt drives it (the Qt window layer implements it).
class StageQuitPanelHost {
public:
    virtual ~StageQuitPanelHost() = default;
    /// Puts a panel up with these texts and actions (Escape runs `cancel`).
    virtual void open(const StageQuitState& texts, const StageQuitActions& actions) = 0;
    /// New texts on the panel that is up, with the same actions; the panel does not move.
    virtual void replace(const StageQuitState& texts) = 0;
    virtual void bringToFront() = 0;
    virtual void close() = 0;
};

/// The quit confirmation: one panel however many quits wait for it, every waiter getting the same
/// answer. The answer is what the user chose, what a quit of another origin implies (quit), the
/// stage closing (no quit), or quit when the confirmation's texts go away while the panel is up
/// (nothing is left that called for asking). Main thread only.
class StageQuitPrompt : public std::enable_shared_from_this<StageQuitPrompt> {
public:
    explicit StageQuitPrompt(StageQuitPanelHost& host) : host_(host) {}

    /// Asks, or joins the question that is up; `answer` gets true to quit.
    void ask(const StageQuitState& texts, std::function<void()> logOut, std::function<void(bool)> answer);
    /// Follows the view state's confirmation texts while a panel is up: new texts replace the shown
    /// ones, no texts answer the question with "quit".
    void follow(const std::optional<StageQuitState>& texts);
    /// Answers an open question with "quit".
    void answerQuit() { finish(true); }
    /// The texts to confirm a quit of this origin with: none for a quit the user did not start,
    /// which also answers an open question with "quit".
    std::optional<StageQuitState> confirmation(const std::optional<StageQuitState>& texts, QuitOrigin origin);
    /// Ends the question with this answer for every waiter.
    void finish(bool quits);

    bool isOpen() const noexcept { return shown_.has_value(); }
    const std::optional<StageQuitState>& shown() const noexcept { return shown_; }

private:
    StageQuitPanelHost& host_;
    std::optional<StageQuitState> shown_;
    std::vector<std::function<void(bool)>> waiting_;
};

} // namespace ov::presentation
