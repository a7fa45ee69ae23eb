#include "presentation/prompts/StageQuitPrompt.h"

#include <utility>

namespace ov::presentation {

void StageQuitPrompt::ask(const StageQuitState& texts, std::function<void()> logOut, std::function<void(bool)> answer) {
    waiting_.push_back(std::move(answer));
    if (shown_) {
        host_.bringToFront();
        return;
    }
    const std::weak_ptr<StageQuitPrompt> weak = weak_from_this();
    StageQuitActions actions;
    actions.quit = [weak] {
        if (auto self = weak.lock()) {
            self->finish(true);
        }
    };
    actions.cancel = [weak] {
        if (auto self = weak.lock()) {
            self->finish(false);
        }
    };
    if (logOut) {
        actions.logOut = [weak, logOut] {
            if (auto self = weak.lock()) {
                self->finish(false);
            }
            logOut();
        };
    }
    shown_ = texts;
    host_.open(texts, actions);
}

void StageQuitPrompt::follow(const std::optional<StageQuitState>& texts) {
    if (!shown_ || texts == shown_) {
        return;
    }
    // No texts: quitting needs no confirmation any more (the last picture has gone), so the quit
    // the user asked for goes ahead.
    if (!texts) {
        finish(true);
        return;
    }
    shown_ = texts;
    host_.replace(*texts);
}

std::optional<StageQuitState> StageQuitPrompt::confirmation(const std::optional<StageQuitState>& texts, QuitOrigin origin) {
    if (origin == QuitOrigin::user) {
        return texts;
    }
    finish(true);
    return std::nullopt;
}

void StageQuitPrompt::finish(bool quits) {
    if (shown_) {
        host_.close();
        shown_.reset();
    }
    auto waiting = std::exchange(waiting_, {});
    for (auto& answer : waiting) {
        if (answer) {
            answer(quits);
        }
    }
}

} // namespace ov::presentation
