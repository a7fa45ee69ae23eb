#pragma once

#include "ui/controls/ConnectBusyControl.h"

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

namespace ov::ui {

class ConnectArrowsBadge;

/// A busy-aware pop-up menu without a frame or arrows of its own, with the chevron badge after
/// it. A user's choice reaches `onChange` with its index; `setTitles` does not. Main thread only.
class ConnectBusyPopUp final : public ConnectBusyControl {
public:
    ConnectBusyPopUp();

    std::function<void(int)> onChange = [](int) {};
    /// Replaces the items only when the titles differ, then selects `selected` when it is an index
    /// of them (any other index leaves the selection as it is).
    void setTitles(const std::vector<std::string>& titles, int selected);
    QComboBox* control() const noexcept { return control_; }
    ConnectArrowsBadge* badge() const noexcept { return badge_; }

private:
    ConnectBusyPopUp(QComboBox* control, QWidget* container);
    QComboBox* control_;
    ConnectArrowsBadge* badge_ = nullptr;
};

} // namespace ov::ui
