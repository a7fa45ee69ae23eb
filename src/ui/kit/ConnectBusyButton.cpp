#include "ui/kit/ConnectBusyButton.h"

#include "ui/kit/ConnectSpinner.h"

#include <QFontMetrics>

#include <algorithm>

namespace ov::ui {

ConnectBusyButton::ConnectBusyButton(Style style, bool large, int minimumLabelWidth, QWidget* parent)
    : QPushButton(parent), style_(style) {
    spinner_ = new ConnectSpinner(14, this);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (large) {
        setMinimumHeight(32);
    }
    if (minimumLabelWidth > 0) {
        setMinimumWidth(minimumLabelWidth + 28);
    }
    if (style_ == Style::primary) {
        setDefault(true);
        setAutoDefault(true);
    }
    if (style_ == Style::link) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet("QPushButton { border: none; color: palette(link); background: transparent; }");
    }
    // The action may replace this button's action while it runs (a press that marks it busy does):
    // run a copy, so the running closure is not the one replaced.
    QObject::connect(this, &QPushButton::clicked, this, [this] {
        const auto action = action_;
        action.performIfActionable();
    });
}

void ConnectBusyButton::update(presentation::TitledAction action) {
    action_ = std::move(action);
    // Busy keeps the title's width, drawn as a spinner; the title stays for accessibility.
    const QString title = QString::fromStdString(action_.title);
    setMinimumWidth(std::max(minimumWidth(), QFontMetrics(font()).horizontalAdvance(title) + 28));
    setText(action_.isBusy ? QString() : title);
    setAccessibleName(QString::fromStdString(action_.accessibilityLabel.value_or(action_.title)));
    setEnabled(action_.isEnabled);
    if (action_.isBusy) {
        spinner_->start();
    } else {
        spinner_->stop();
    }
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void ConnectBusyButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

} // namespace ov::ui
