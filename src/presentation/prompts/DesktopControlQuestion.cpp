#include "presentation/prompts/DesktopControlQuestion.h"

namespace ov::presentation {

void DesktopControlQuestion::update(const std::optional<DesktopControlPermissionState>& question, Answer answer) {
    if (question == shown_) {
        return;
    }
    dismiss();
    if (!question) {
        return;
    }
    shown_ = question;
    // The first button gives the computer this desktop's keyboard and mouse: "Not Now" is the safe
    // answer, and the one a stray Return or Escape gives.
    StageAlert alert{question->title, question->message, {question->openTitle, question->notNowTitle}, 1, 1};
    host_.show(alert, [this, claim = question->claim, answer = std::move(answer)](int response) {
        if (response == StageAlert::firstButton) {
            if (answer) {
                answer(claim, true);
            }
            return;
        }
        dismiss();
        if (answer) {
            answer(claim, false);
        }
    });
}

void DesktopControlQuestion::dismiss() {
    host_.dismiss();
    shown_.reset();
}

} // namespace ov::presentation
