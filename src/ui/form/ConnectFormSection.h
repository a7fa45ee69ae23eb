#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace ov::ui {

class ConnectFormGroup;
class ConnectFormItem;

/// One section of a form: an optional bold title, a rounded group of items and an optional small
/// footer, one below the other, 600 points wide. Main thread only.
class ConnectFormSection final : public QWidget {
public:
    ConnectFormSection(const std::optional<std::string>& title, const std::optional<std::string>& footer);

    ConnectFormGroup* group() const noexcept { return group_; }
    QLabel* footer() const noexcept { return footer_; }
    QLabel* title() const noexcept { return title_; }
    /// Appends an item over `view` (hairline gap 1) to the group and returns it.
    ConnectFormItem* content(QWidget* view);
    /// The space above the section, set by the form it is in.
    void setSpaceAbove(int space);
    int spaceAbove() const;

    static constexpr int fixedWidth = 600;

private:
    ConnectFormGroup* group_;
    QLabel* title_ = nullptr;
    QLabel* footer_ = nullptr;
};

} // namespace ov::ui
