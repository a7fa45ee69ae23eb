/*
 * Fills and empties one vertical column of sections and views, whose layout belongs to the stack
 * widget, so the methods need that widget alive.
 */
#include "ui/form/ConnectForm.h"

#include "ui/form/ConnectFormSection.h"

#include <QVBoxLayout>
#include <QWidget>

namespace ov::ui {

namespace {
constexpr int sectionSpacing = 10;
constexpr int titledSectionSpacing = 30;
} // namespace

ConnectForm::ConnectForm() : stack_(new QWidget()), column_(new QVBoxLayout(stack_)) {
    // The space between sections is each section's own top margin, so that a titled one can ask
    // for more; the column itself adds none.
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
}

ConnectForm::~ConnectForm() {
    // The pointer is null when a parent has already deleted the stack, and a stack with a parent
    // is left for that parent to delete.
    if (stack_ && stack_->parent() == nullptr) {
        delete stack_.data();
    }
}

ConnectFormSection* ConnectForm::section(const std::optional<std::string>& title,
                                         const std::optional<std::string>& footer) {
    auto* made = new ConnectFormSection(title, footer);
    add(made, title.has_value());
    return made;
}

void ConnectForm::add(ConnectFormSection* section, bool isTitled) {
    // Views count too, so a section after a lone view gets a gap; the first entry keeps its own
    // top margin.
    if (count() > 0) {
        section->setSpaceAbove(isTitled ? titledSectionSpacing : sectionSpacing);
    }
    column_->addWidget(section, 0, Qt::AlignLeading);
}

void ConnectForm::addView(QWidget* view) { column_->addWidget(view, 0, Qt::AlignLeading); }

int ConnectForm::count() const { return column_->count(); }

void ConnectForm::removeAllSections() {
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so without hiding it the widget could stay on
            // screen until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace ov::ui
