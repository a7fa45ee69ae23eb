#pragma once

#include "presentation/onboarding/OnboardingViewModel.h"
#include "ui/shell/OnboardingPresenting.h"

#include <QWidget>

#include <memory>
#include <optional>

class QSpacerItem;
class QVBoxLayout;

namespace ov::ui {

class ConnectBusyButton;
class ConnectProgressDots;

/// The onboarding window's content: a centred column (hero, title, message, body) above a footer
/// (back at the left, progress dots in the middle, secondary and primary buttons at the right),
/// 780 × 560 points. It shows the view model's presentation and decides nothing: it rebuilds only
/// when the presentation differs from the one shown, and sends every press to the view model.
/// Return presses the primary button, which is drawn as the default one, and nothing while it
/// cannot act; Space presses the focused button. The focus starts on the first button of the page
/// that can act. Main thread only.
class ConnectOnboardingView final : public QWidget {
public:
    static constexpr int contentWidth = 780;
    static constexpr int contentHeight = 560;
    static constexpr int columnTopWithHero = 84;
    static constexpr int columnTopWithoutHero = 98;

    explicit ConnectOnboardingView(std::shared_ptr<presentation::OnboardingViewModel> model, QWidget* parent = nullptr);
    ~ConnectOnboardingView() override;

    presentation::OnboardingViewModel& model() const noexcept { return *model_; }
    const std::optional<presentation::OnboardingPresentation>& shown() const noexcept { return shown_; }
    ConnectBusyButton& backButton() const noexcept { return *back_; }
    ConnectBusyButton& secondaryButton() const noexcept { return *secondary_; }
    ConnectBusyButton& primaryButton() const noexcept { return *primary_; }
    ConnectProgressDots& dots() const noexcept { return *dots_; }
    QWidget& column() const noexcept { return *column_; }
    QWidget& footer() const noexcept { return *footer_; }
    /// How many times the column was rebuilt (tests).
    int rebuilds() const noexcept { return rebuilds_; }
    /// Shows the latest presentation when it changed.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(const std::optional<presentation::Action>& action, ConnectBusyButton& button);
    void rebuildColumn(const presentation::OnboardingStepPage* page);
    void layOut();
    void focusFirstActionable();
    void send(const presentation::OnboardingIntent& intent);

    std::shared_ptr<presentation::OnboardingViewModel> model_;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QSpacerItem* columnSpace_ = nullptr;
    ConnectProgressDots* dots_ = nullptr;
    QWidget* footer_ = nullptr;
    ConnectBusyButton* back_ = nullptr;
    ConnectBusyButton* secondary_ = nullptr;
    ConnectBusyButton* primary_ = nullptr;
    int columnTop_ = columnTopWithoutHero;
    std::optional<presentation::OnboardingPresentation> shown_;
    int rebuilds_ = 0;
};

/// The onboarding window as the shell's onboarding host reaches it: a fixed-size window holding
/// the view, centred on its first show only. The user closing it reports `onClose` and keeps it
/// (a later show brings the same window back); `close()` closes it the same way.
class ConnectOnboardingWindowController final : public OnboardingPresenting {
public:
    explicit ConnectOnboardingWindowController(std::shared_ptr<presentation::OnboardingViewModel> model);
    ~ConnectOnboardingWindowController() override;

    void show(QScreen* screen) override;
    void close() override;
    QWidget& window() const noexcept;
    ConnectOnboardingView& view() const noexcept { return *view_; }
    bool hasBeenPlaced() const noexcept { return hasBeenPlaced_; }

private:
    class Window;
    Window* window_ = nullptr;
    ConnectOnboardingView* view_ = nullptr;
    bool hasBeenPlaced_ = false;
};

} // namespace ov::ui
