#pragma once

#include "presentation/onboarding/OnboardingIntent.h"

#include <QPushButton>

namespace ov::ui {

class ConnectSpinner;

/// A push button that shows a `TitledAction`: its title, its enabled flag and, while busy, a
/// spinner in place of the title at the button's unchanged width. A press reaches the action only
/// through `performIfActionable`, so a press of a busy or disabled button is dropped.
class ConnectBusyButton final : public QPushButton {
public:
    enum class Style { standard, primary, link };

    ConnectBusyButton(Style style, bool large, int minimumLabelWidth = 0, QWidget* parent = nullptr);

    void update(presentation::TitledAction action);
    const presentation::TitledAction& action() const noexcept { return action_; }
    bool showsBusy() const noexcept { return action_.isBusy; }
    Style style() const noexcept { return style_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Style style_;
    presentation::TitledAction action_;
    ConnectSpinner* spinner_ = nullptr;
};

} // namespace ov::ui
