#pragma once

#include "presentation/prompts/StageAlert.h"
#include "presentation/prompts/StageQuitPrompt.h"
#include "ui/kit/AnswerGuard.h"
#include "ui/stage/ConnectQuitContent.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QScreen;
class QVBoxLayout;

namespace ov::ui {

/// An alert panel above the stage windows on a given screen. Its buttons answer without closing
/// it: the prompt that owns it decides when it goes (a question answered yes may stay until the
/// stage drops it). Escape presses the alert's Escape button, or cancels. Return presses the
/// alert's safe button when it names one, and such a question ignores keys and clicks until it has
/// been on screen for `AnswerGuard::hold`.
class StageAlertPanel final : public presentation::StageAlertHost {
public:
    StageAlertPanel() = default;
    ~StageAlertPanel() override;

    void show(const presentation::StageAlert& alert, std::function<void(int)> answer) override;
    void dismiss() override;
    void cancel() override;
    bool isShowing() const override;

    /// Where the next alert shows; none for the primary screen.
    QPointer<QScreen> screen;
    /// Starts the hold of a question that names a safe button (`AnswerGuard`); empty for the real
    /// 0.7 s. Tests give one they fire themselves.
    AnswerGuard::Timer guardTimer;
    /// Answers as the button would (for tests), past any hold: 0 for the first.
    void press(std::size_t button);
    QDialog* dialog() const noexcept { return dialog_.data(); }

private:
    void answer(int response);

    QPointer<QDialog> dialog_;
    std::function<void(int)> answer_;
    std::optional<std::size_t> escape_;
};

/// The quit confirmation's panel: a frameless panel sized to the content its maker builds from the
/// texts and actions (the quit content when no maker is set), centred over the window in view. New
/// texts rebuild the content with the actions of the first ask.
class StageQuitPanel final : public presentation::StageQuitPanelHost {
public:
    ~StageQuitPanel() override;
    void open(const presentation::StageQuitState& texts, const presentation::StageQuitActions& actions) override;
    void replace(const presentation::StageQuitState& texts) override;
    void bringToFront() override;
    void close() override;

    QPointer<QWidget> over;
    /// Builds the panel's content; `ConnectQuitContent::make` when empty.
    StageQuitContentMaker makeContent;
    QDialog* dialog() const noexcept { return dialog_.data(); }

private:
    void fill(const presentation::StageQuitState& texts);

    QPointer<QDialog> dialog_;
    presentation::StageQuitActions actions_;
};

} // namespace ov::ui
