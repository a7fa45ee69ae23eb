#pragma once

#include "ui/form/ConnectFormItem.h"

#include <optional>
#include <string>

class QLabel;

namespace ov::ui {

/// A form item with a title over an optional caption and an optional control at its trailing
/// edge, centred on the title line. The taller of the two sides sets the row's height; the caption
/// wraps within the room the control leaves (580 points less the control's width and 16), and a
/// title longer than that room wraps too rather than pushing the control out. An absent or empty
/// caption is hidden. Main thread only.
class ConnectFormRow final : public ConnectFormItem {
public:
    ConnectFormRow(const std::string& title, const std::optional<std::string>& caption, QWidget* control);

    void setCaption(const std::optional<std::string>& caption);
    void setTitle(const std::string& title);

    QLabel* titleLabel() const noexcept { return title_; }
    QLabel* caption() const noexcept { return caption_; }
    QWidget* control() const noexcept { return control_; }

    /// The row content's width, the caption's widest.
    static constexpr int contentWidth = 580;
    /// Between the labels and the control.
    static constexpr int controlGap = 16;

private:
    ConnectFormRow(QWidget* container, const std::string& title, const std::optional<std::string>& caption,
                   QWidget* control);

    QLabel* title_;
    QLabel* caption_;
    QWidget* control_;
};

} // namespace ov::ui
