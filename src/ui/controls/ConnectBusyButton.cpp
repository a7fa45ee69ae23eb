#include "ui/controls/ConnectBusyButton.h"

#include "ui/kit/ConnectSpinner.h"
#include "ui/kit/Appearance.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace ov::ui {

namespace {

/// Space the style puts between a button's icon and its title.
constexpr int iconTitleGap = 4;

QIcon blankIcon(int width) {
    QPixmap blank(width, 1);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

int ConnectBusyButton::spinnerRoom() { return ConnectSpinner::standardDiameter + 6; }

ConnectBusyButton::ConnectBusyButton(presentation::TitledAction action, Style style, bool isLarge,
                                     std::optional<double> minimumLabelWidth, std::optional<double> fontSize)
    : button_(new QPushButton()), spinner_(new ConnectSpinner()), style_(style),
      minimumLabelWidth_(minimumLabelWidth), fontSize_(fontSize) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    // Focus given to the control goes to its push button, which takes the keys.
    setFocusProxy(button_);
    spinner_->setParent(this);
    QObject::connect(button_, &QPushButton::clicked, this, [this] { action_.performIfActionable(); });
    configure(isLarge);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    update(std::move(action));
}

void ConnectBusyButton::configure(bool isLarge) {
    const double size = fontSize_.value_or(isLarge ? 15.0 : 13.0);
    button_->setFont(Appearance::systemFont(size));
    if (isLarge) {
        button_->setMinimumHeight(32);
    }
    switch (style_) {
    case Style::standard: button_->setAutoDefault(false); break;
    case Style::primary:
        // The Return key presses it, and it is drawn as the default button wherever the focus is:
        // a button that is default only by taking the focus stops being drawn so when it loses it.
        button_->setAutoDefault(false);
        button_->setDefault(true);
        break;
    case Style::prominent:
        button_->setAutoDefault(false);
        isProminent_ = true;
        break;
    case Style::link:
        button_->setFlat(true);
        button_->setAutoDefault(false);
        button_->setFocusPolicy(Qt::TabFocus);
        button_->setCursor(Qt::PointingHandCursor);
        button_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0px; }"));
        break;
    }
    applyColours();
}

void ConnectBusyButton::setProminent(bool prominent) {
    isProminent_ = prominent;
    applyColours();
}

void ConnectBusyButton::applyColours() {
    QPalette colours = palette();
    const QPalette standard = QWidget::palette();
    if (style_ == Style::link) {
        const QColor linkColour = Appearance::link(standard);
        colours.setColor(QPalette::Active, QPalette::ButtonText, linkColour);
        colours.setColor(QPalette::Inactive, QPalette::ButtonText, linkColour);
    } else if (isProminent_) {
        // No accent-colour interface here: the palette's highlight stands in for it.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            colours.setColor(group, QPalette::Button, Appearance::accent(standard));
            colours.setColor(group, QPalette::ButtonText, standard.color(group, QPalette::HighlightedText));
        }
    } else {
        colours = standard;
    }
    colours.setColor(QPalette::Disabled, QPalette::ButtonText, Appearance::disabledText(standard));
    button_->setPalette(colours);
}

void ConnectBusyButton::update(presentation::TitledAction action) {
    action_ = std::move(action);
    const QString title = QString::fromStdString(action_.title);
    button_->setText(title);
    // The button is as wide idle as busy: a spinner that comes and goes neither widens it nor moves
    // the controls beside it.
    button_->setIcon(blankIcon(spinnerRoom()));
    button_->setIconSize(QSize(spinnerRoom(), 1));
    button_->setMinimumWidth(0);
    int width = button_->sizeHint().width();
    if (!action_.isBusy) {
        button_->setIcon(QIcon());
    }
    button_->setEnabled(action_.isActionable());
    if (action_.isBusy) {
        spinner_->start();
        spinner_->raise();
    } else {
        spinner_->stop();
    }
    button_->setAccessibleName(title);
    if (minimumLabelWidth_) {
        const QFontMetricsF metrics(button_->font());
        const double titleWidth = std::ceil(metrics.horizontalAdvance(title));
        const double chrome = button_->sizeHint().width() - titleWidth;
        width = std::max(width, static_cast<int>(std::ceil(std::max(*minimumLabelWidth_, titleWidth) + chrome)));
    }
    button_->setMinimumWidth(width);
    updateGeometry();
    placeSpinner();
}

void ConnectBusyButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColours();
    }
}

void ConnectBusyButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSpinner();
}

void ConnectBusyButton::placeSpinner() {
    if (spinner_->isHidden()) {
        return;
    }
    // The style centres icon and title together: the spinner covers the start of the icon's room,
    // centred on the title's line.
    const QFontMetricsF metrics(button_->font());
    const double titleWidth = metrics.horizontalAdvance(button_->text());
    const double contentWidth = spinnerRoom() + iconTitleGap + titleWidth;
    const QRect frame = button_->geometry();
    const double x = frame.left() + (frame.width() - contentWidth) / 2.0;
    const double y = frame.top() + (frame.height() - ConnectSpinner::standardDiameter) / 2.0;
    spinner_->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

} // namespace ov::ui
