/*
 * Builds a fixed-width section from an optional title, a group and an optional footer, and hands
 * views to the group as items.
 */
#include "ui/form/ConnectFormSection.h"

#include "ui/form/ConnectFormGroup.h"
#include "ui/form/ConnectFormItem.h"
#include "ui/kit/Labels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ov::ui {

namespace {

/// Title and footer sit 10 points in from the section's leading edge.
QWidget* inset(QLabel* label) {
    auto* wrapper = new QWidget();
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->addWidget(label);
    return wrapper;
}

} // namespace

ConnectFormSection::ConnectFormSection(const std::optional<std::string>& title,
                                       const std::optional<std::string>& footer)
    : group_(new ConnectFormGroup()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Presence decides, not the text: an empty title still gets a label and the spacing of 10
    // below it, while an absent one leaves `title_` null and no gap.
    if (title) {
        // The wrap width of 580 is the section's 600 less 10 on both sides.
        title_ = Labels::make(*title, {.size = 13, .weight = QFont::Bold, .wrapWidth = 580});
        title_->setAccessibleName(QString::fromStdString(*title));
        layout->addWidget(inset(title_));
    }
    layout->addWidget(group_);
    if (footer) {
        footer_ = Labels::make(*footer, {.size = 10, .tone = Labels::Tone::secondary, .wrapWidth = 580});
        layout->addWidget(inset(footer_));
    }
    setFixedWidth(fixedWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

ConnectFormItem* ConnectFormSection::content(QWidget* view) {
    auto* item = new ConnectFormItem(view, 1);
    group_->add(item);
    return item;
}

void ConnectFormSection::setSpaceAbove(int space) {
    QMargins margins = layout()->contentsMargins();
    // The space lies inside the section, above its first part, so the section grows taller by it
    // while the distances between its parts stay the same.
    margins.setTop(space);
    layout()->setContentsMargins(margins);
}

int ConnectFormSection::spaceAbove() const { return layout()->contentsMargins().top(); }

} // namespace ov::ui
