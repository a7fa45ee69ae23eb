#pragma once

#include <QWidget>

namespace ov::ui {

/// One cell of a form group holding any view, 10 points inside its edges. An item that follows a
/// visible one shows a hairline at its top, 10 points in from both ends, and moves its content
/// `hairlineGap` further down; the group decides which item is first (`ConnectFormGroup`). Hiding
/// or showing an item makes its group reassign the hairlines. Main thread only.
class ConnectFormItem : public QWidget {
public:
    ConnectFormItem(QWidget* content, double hairlineGap);

    bool showsHairline() const noexcept { return showsHairline_; }
    /// Set by the group: whether this item is below another visible one.
    void setShowsHairline(bool shows);
    /// The space between the item's top and its content (10, or 10 + the gap below a hairline).
    int contentTop() const;
    QWidget* content() const noexcept { return content_; }
    QWidget* hairline() const noexcept { return hairline_; }

    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    QWidget* hairline_;
    double hairlineGap_;
    bool showsHairline_ = false;
};

} // namespace ov::ui
