#pragma once

#include "ui/controls/ConnectBusyDelay.h"

#include <QWidget>

#include <memory>

namespace ov::ui {

class ConnectSpinner;

/// A control with a spinner before it for work that lasts: once the busy flag has stayed set for
/// 250 ms the spinner turns and the control is disabled; when it clears, the spinner goes and the
/// control takes the enabled state its owner asked for, at once. Main thread only.
class ConnectBusyControl : public QWidget {
public:
    /// `shown` is the view placed beside the spinner (the control itself when null).
    ConnectBusyControl(QWidget* locked, QWidget* shown);
    ~ConnectBusyControl() override;

    void setBusy(bool busy);
    /// The enabled state the owner asks for; it applies while the spinner is not shown.
    void setEnabledRequested(bool enabled);
    bool isEnabledRequested() const noexcept { return isEnabledRequested_; }
    bool isSpinning() const noexcept;

    QWidget* locked() const noexcept { return locked_; }
    ConnectSpinner* spinner() const noexcept { return spinner_; }

private:
    QWidget* locked_;
    ConnectSpinner* spinner_;
    std::unique_ptr<ConnectBusyDelay> delay_;
    bool isEnabledRequested_ = true;
};

} // namespace ov::ui
