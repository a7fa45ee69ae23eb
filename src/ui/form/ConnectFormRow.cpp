#include "ui/form/ConnectFormRow.h"

#include "ui/kit/Labels.h"

#include <QGridLayout>
#include <QLabel>

namespace ov::ui {

ConnectFormRow::ConnectFormRow(const std::string& title, const std::optional<std::string>& caption, QWidget* control)
    : ConnectFormRow(new QWidget(), title, caption, control) {}

ConnectFormRow::ConnectFormRow(QWidget* container, const std::string& title, const std::optional<std::string>& caption,
                               QWidget* control)
    : ConnectFormItem(container, 0), control_(control) {
    title_ = Labels::make(title, {.size = 13, .wrapWidth = contentWidth});
    caption_ = Labels::make(caption.value_or(""),
                            {.size = 11, .tone = Labels::Tone::secondary, .wrapWidth = contentWidth});
    caption_->setVisible(caption && !caption->empty());

    // Column 0 holds the labels, column 1 the control on the title's line: the line is as tall
    // as the taller of title and control, and each is centred on it.
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(controlGap);
    grid->setVerticalSpacing(2);
    grid->addWidget(title_, 0, 0, Qt::AlignVCenter);
    grid->addWidget(caption_, 1, 0);
    grid->setColumnStretch(0, 1);
    if (control_) {
        grid->addWidget(control_, 0, 1, Qt::AlignTrailing | Qt::AlignVCenter);
    }
    container->setAccessibleName(QString::fromStdString(title));
}

void ConnectFormRow::setCaption(const std::optional<std::string>& caption) {
    caption_->setText(QString::fromStdString(caption.value_or("")));
    caption_->setVisible(caption && !caption->empty());
    updateGeometry();
}

void ConnectFormRow::setTitle(const std::string& title) {
    title_->setText(QString::fromStdString(title));
    content()->setAccessibleName(QString::fromStdString(title));
}

} // namespace ov::ui
