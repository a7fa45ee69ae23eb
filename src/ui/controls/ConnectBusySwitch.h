#pragma once

#include "ui/controls/ConnectBusyControl.h"

#include <QAbstractButton>

#include <functional>
#include <string>

namespace ov::ui {

/// An on/off switch drawn as a small pill, read by assistive technology as a checkable button.
class ConnectSwitchButton final : public QAbstractButton {
public:
    explicit ConnectSwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 17}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A busy-aware switch. A user's toggle reaches `onChange` with the new position; setting the
/// position from a view state (`setOn`) does not. Main thread only.
class ConnectBusySwitch final : public ConnectBusyControl {
public:
    explicit ConnectBusySwitch(const std::string& accessibilityLabel);

    std::function<void(bool)> onChange = [](bool) {};
    void setOn(bool on);
    bool isOn() const;
    ConnectSwitchButton* control() const noexcept { return control_; }

private:
    explicit ConnectBusySwitch(ConnectSwitchButton* control, const std::string& accessibilityLabel);
    ConnectSwitchButton* control_;
};

} // namespace ov::ui
