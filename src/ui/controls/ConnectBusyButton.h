#pragma once

#include "presentation/actions/TitledAction.h"

#include <QWidget>

#include <optional>

class QPushButton;

namespace ov::ui {

class ConnectSpinner;

/// A button over a `TitledAction`: it shows the action's title, is enabled exactly while the
/// action is enabled and not busy, shows a spinner at the start of its title at once while the
/// action is busy (with the title's room made for it), and presses through
/// `performIfActionable`, so a press on a busy or disabled button does nothing. Pages call
/// `update` on every render. Main thread only.
class ConnectBusyButton final : public QWidget {
public:
    enum class Style { standard, primary, prominent, link };

    ConnectBusyButton(presentation::TitledAction action, Style style, bool isLarge = false,
                      std::optional<double> minimumLabelWidth = std::nullopt,
                      std::optional<double> fontSize = std::nullopt);

    void update(presentation::TitledAction action);
    /// The button tinted with the accent colour (a prominent look) or in its style's colours.
    void setProminent(bool prominent);

    QPushButton* button() const noexcept { return button_; }
    ConnectSpinner* spinner() const noexcept { return spinner_; }
    const presentation::TitledAction& action() const noexcept { return action_; }
    Style style() const noexcept { return style_; }

    /// The room kept before the title for the spinner: its width and 6 points.
    static int spinnerRoom();

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// Takes the colours of a palette its parent passed on (a dark view's, say).
    void changeEvent(QEvent* event) override;

private:
    void configure(bool isLarge);
    void placeSpinner();
    void applyColours();

    QPushButton* button_;
    ConnectSpinner* spinner_;
    Style style_;
    std::optional<double> minimumLabelWidth_;
    std::optional<double> fontSize_;
    presentation::TitledAction action_;
    bool isProminent_ = false;
};

} // namespace ov::ui
