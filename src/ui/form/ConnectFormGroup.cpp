/*
 * Stacks form items without gaps, paints the rounded background behind them and decides which show
 * a hairline. The layout makes items children of the group, which is how an item finds it again.
 * Adding, removing, hiding or showing an item reassigns the lines.
 */
#include "ui/form/ConnectFormGroup.h"

#include "ui/form/ConnectFormItem.h"
#include "ui/kit/Appearance.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ov::ui {

namespace {
constexpr double groupCornerRadius = 12.0;
} // namespace

ConnectFormGroup::ConnectFormGroup() : rows_(new QVBoxLayout(this)) {
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

QColor ConnectFormGroup::fillColour(const QPalette& palette) { return Appearance::overlay(palette, 0.03, 0.03); }
QColor ConnectFormGroup::hairlineColour(const QPalette& palette) { return Appearance::overlay(palette, 0.045, 0.05); }

ConnectFormGroup* ConnectFormGroup::owning(const QWidget& item) {
    return dynamic_cast<ConnectFormGroup*>(item.parentWidget());
}

void ConnectFormGroup::add(ConnectFormItem* item, ConnectFormItem* before) {
    // Both a null `before` and one that is not in the layout give -1, which `insertWidget` takes
    // as the end.
    const int at = before ? rows_->indexOf(before) : -1;
    rows_->insertWidget(at, item);
    refreshHairlines();
    update();
}

void ConnectFormGroup::remove(ConnectFormItem* item) {
    // Taken out first, so that the passes over the hairlines, one of them set off by `hide`, no
    // longer count it.
    rows_->removeWidget(item);
    item->hide();
    item->deleteLater();
    refreshHairlines();
    update();
}

std::vector<ConnectFormItem*> ConnectFormGroup::items() const {
    std::vector<ConnectFormItem*> found;
    for (int index = 0; index < rows_->count(); ++index) {
        if (auto* item = dynamic_cast<ConnectFormItem*>(rows_->itemAt(index)->widget())) {
            found.push_back(item);
        }
    }
    return found;
}

void ConnectFormGroup::refreshHairlines() {
    bool first = true;
    for (ConnectFormItem* item : items()) {
        // Hidden items are skipped and keep their old state: with the first of three hidden, the
        // second gets no line and the third gets one.
        if (item->isHidden()) {
            continue;
        }
        item->setShowsHairline(!first);
        first = false;
    }
}

void ConnectFormGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), groupCornerRadius, groupCornerRadius);
    painter.fillPath(shape, fillColour(palette()));
}

void ConnectFormGroup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshHairlines();
}

} // namespace ov::ui
