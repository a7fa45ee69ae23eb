/*
 * Wraps a view in a padded cell that can show a line along its top. The line lies outside the
 * layout, so it is placed by hand on each resize. The group tells the cell whether to show it, and
 * the cell tells the group when its visibility is set.
 */
#include "ui/form/ConnectFormItem.h"

#include "ui/form/ConnectFormGroup.h"
#include "ui/kit/Appearance.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ov::ui {

namespace {

constexpr int itemInset = 10;

/// The one-point line between two items, in the group's hairline colour.
class FormHairline final : public QWidget {
public:
    explicit FormHairline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ConnectFormGroup::hairlineColour(palette()));
    }
};

} // namespace

ConnectFormItem::ConnectFormItem(QWidget* content, double hairlineGap)
    : content_(content), hairline_(new FormHairline(this)), hairlineGap_(hairlineGap) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(itemInset, itemInset, itemInset, itemInset);
    layout->setSpacing(0);
    layout->addWidget(content_);
    hairline_->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

int ConnectFormItem::contentTop() const { return layout()->contentsMargins().top(); }

void ConnectFormItem::setShowsHairline(bool shows) {
    showsHairline_ = shows;
    hairline_->setVisible(shows);
    QMargins margins = layout()->contentsMargins();
    // With a gap of 1 the top margin goes from 10 to 11; with a gap of 0, as form rows use, the
    // line appears and the content stays put.
    const int top = shows ? static_cast<int>(std::lround(hairlineGap_ + itemInset)) : itemInset;
    if (margins.top() != top) {
        margins.setTop(top);
        layout()->setContentsMargins(margins);
    }
}

void ConnectFormItem::setVisible(bool visible) {
    // The base call comes first, because the group reads `isHidden` and must find the new state.
    QWidget::setVisible(visible);
    if (auto* group = ConnectFormGroup::owning(*this)) {
        group->refreshHairlines();
    }
}

void ConnectFormItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // An item 600 wide gets a line from 10 to 590; below 20 the line's width is held at 0.
    hairline_->setGeometry(itemInset, 0, std::max(0, width() - 2 * itemInset), 1);
}

} // namespace ov::ui
