#include "ui/onboarding/ConnectOnboardingBody.h"

#include "presentation/onboarding/OnboardingPresenter.h"
#include "text/MenuWording.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/controls/ConnectBusySwitch.h"
#include "ui/form/ConnectFormGroup.h"
#include "ui/form/ConnectFormItem.h"
#include "ui/form/ConnectFormSection.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectViews.h"
#include "ui/settings/ConnectPermissionRow.h"
#include "ui/kit/ConnectColours.h"
#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/ConnectWrappingLabel.h"
#include "ui/onboarding/ConnectHeroFrame.h"
#include "ui/onboarding/ConnectLinkDiagram.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ov::ui {

using namespace presentation;

namespace {

QLabel* bodyLabel(const std::string& text, int pixels, const QColor& colour, Qt::Alignment alignment,
                      int maximumWidth, bool bold = false) {
    return new ConnectWrappingLabel(text, pixels, bold, colour, alignment, maximumWidth);
}

QWidget* bodyButton(const std::optional<Action>& action, ConnectBusyButton::Style style, const SendIntent& send) {
    if (!action) {
        return nullptr;
    }
    return new ConnectBusyButton(action->titledAction(send), style);
}

QWidget* bodyStack(const std::vector<QWidget*>& views, int spacing, Qt::Alignment alignment) {
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views) {
        if (view) {
            layout->addWidget(view, 0, alignment);
        }
    }
    return container;
}

QWidget* cableBody(const OnboardingCableBody& body, const SendIntent& send) {
    const QPalette palette;
    QWidget* tips = nullptr;
    if (!body.tips.empty()) {
        std::vector<QWidget*> rows;
        for (const auto& tip : body.tips) {
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            auto* symbol = ConnectSymbol::view(tip.symbolName, 13, ConnectSymbol::Weight::regular,
                                                 ConnectSymbol::Scale::medium, ConnectColours::secondaryLabel(palette));
            symbol->setFixedWidth(18);
            layout->addWidget(symbol, 0, Qt::AlignTop);
            layout->addWidget(bodyLabel(tip.text, 13, ConnectColours::secondaryLabel(palette), Qt::AlignLeft, 592), 1);
            rows.push_back(row);
        }
        tips = bodyStack(rows, 6, Qt::AlignLeft);
    }
    return bodyStack({tips, bodyButton(body.action, ConnectBusyButton::Style::standard, send),
                  bodyButton(body.alternative, ConnectBusyButton::Style::link, send)},
                 25, Qt::AlignHCenter);
}

QWidget* waitingBody(const OnboardingWaitingBody& body, const SendIntent& send) {
    const QPalette palette;
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const auto& note : body.notes) {
        layout->addWidget(bodyLabel(note, 12, ConnectColours::secondaryLabel(palette), Qt::AlignHCenter, 520), 0,
                          Qt::AlignHCenter);
    }
    if (body.notice) {
        // 18 points above the box when something stands over it.
        if (layout->count() >= 1) {
            layout->addSpacing(8);
        }
        std::optional<TitledAction> action;
        if (body.notice->action) {
            action = body.notice->action->titledAction(send);
        }
        layout->addWidget(new ConnectAttentionBox(body.notice->message, std::move(action)), 0, Qt::AlignHCenter);
    }
    return container;
}

QWidget* rowTrailing(const OnboardingPermissionItem& item, const SendIntent& send) {
    const QPalette palette;
    return std::visit(
        [&](const auto& status) -> QWidget* {
            using T = std::decay_t<decltype(status)>;
            if constexpr (std::is_same_v<T, OnboardingPermissionItem::Granted>) {
                // The Permissions page's status: the filled tick before the text.
                return ConnectStatusLabel::make(status.text, std::string("checkmark.circle.fill"), Appearance::green());
            } else if constexpr (std::is_same_v<T, OnboardingPermissionItem::Neutral>) {
                return ConnectStatusLabel::make(status.text, std::nullopt, ConnectColours::secondaryLabel(palette));
            } else if constexpr (std::is_same_v<T, OnboardingPermissionItem::AskAction>) {
                return bodyButton(status.action, ConnectBusyButton::Style::standard, send);
            } else if constexpr (std::is_same_v<T, OnboardingPermissionItem::Attention>) {
                auto* row = new QWidget;
                auto* layout = new QHBoxLayout(row);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(8);
                layout->addWidget(ConnectPermissionRow::attentionMark());
                layout->addWidget(bodyButton(status.action, ConnectBusyButton::Style::standard, send));
                return row;
            } else {
                // The switch the settings window shows for the same choice. It is never shown busy;
                // each flip sends the intent, which carries the new value.
                auto* toggle = new ConnectBusySwitch(item.title);
                toggle->setOn(status.isOn);
                toggle->onChange = [send, intent = status.intent](bool) { send(intent); };
                return toggle;
            }
        },
        item.status);
}

QWidget* controlAndFilesBody(const OnboardingStepBody::ControlAndFiles& body, const SendIntent& send) {
    const QPalette palette;
    // The settings window's Permissions group: the same rows, each in a form item that draws the
    // hairline above every row but the first.
    auto* section = new ConnectFormSection(std::nullopt, std::nullopt);
    section->setFixedWidth(ConnectFormSection::fixedWidth);
    for (const auto& item : body.rows) {
        const bool attention = std::holds_alternative<OnboardingPermissionItem::Attention>(item.status);
        auto* row = new ConnectPermissionRow(item.symbolName, item.title, item.caption, attention, rowTrailing(item, send));
        section->group()->add(new ConnectFormItem(row, 1));
    }
    section->group()->update();
    return bodyStack({section, bodyLabel(body.note, 12, ConnectColours::secondaryLabel(palette), Qt::AlignHCenter, 520)},
                 16, Qt::AlignHCenter);
}

} // namespace

QWidget* ConnectOnboardingBody::hero(const OnboardingHero& hero) {
    if (const auto* link = std::get_if<OnboardingHero::Link>(&hero.value)) {
        auto* diagram = new ConnectLinkDiagram(link->appearance, AccessibilityWording::linkDiagramLabel(),
                                               link->accessibilityValue);
        return new ConnectHeroFrame(diagram, 62);
    }
    if (const auto* symbol = std::get_if<OnboardingHero::Symbol>(&hero.value)) {
        const auto metrics = OnboardingSymbol::heroMetrics(symbol->name);
        const QPalette palette;
        auto* view = ConnectSymbol::view(
            symbol->name, metrics.pointSize,
            metrics.pointSize <= 64 ? ConnectSymbol::Weight::regular : ConnectSymbol::Weight::light,
            ConnectSymbol::Scale::medium,
            symbol->style == StepHeroStyle::success ? ConnectColours::green() : ConnectColours::controlAccent(palette));
        return new ConnectHeroFrame(view, static_cast<int>(std::lround(metrics.height)));
    }
    return nullptr;
}

QWidget* ConnectOnboardingBody::body(const OnboardingStepBody& body, const SendIntent& send) {
    if (const auto* controls = body.as<OnboardingStepBody::ControlAndFiles>()) {
        return controlAndFilesBody(*controls, send);
    }
    if (const auto* cable = body.as<OnboardingCableBody>()) {
        return cableBody(*cable, send);
    }
    if (const auto* waiting = body.as<OnboardingWaitingBody>()) {
        return waitingBody(*waiting, send);
    }
    if (const auto* testing = body.as<OnboardingStepBody::Testing>()) {
        auto* bar = new QProgressBar;
        bar->setRange(0, 1000);
        const double fraction = std::isfinite(testing->progress) ? std::clamp(testing->progress, 0.0, 1.0) : 0.0;
        bar->setValue(static_cast<int>(std::lround(fraction * 1000)));
        bar->setTextVisible(false);
        bar->setFixedWidth(260);
        bar->setAccessibleName(QString::fromStdString(AccessibilityWording::speedTestProgressLabel()));
        return bar;
    }
    return nullptr;
}

ConnectAttentionBox::ConnectAttentionBox(const std::string& message, std::optional<TitledAction> action, QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(boxWidth);
    auto* symbol = ConnectSymbol::view("exclamationmark.triangle.fill", 13, ConnectSymbol::Weight::regular,
                                       ConnectSymbol::Scale::medium, ConnectColours::orange());
    messageWidth_ = 426 - symbol->width();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(bodyLabel(message, 13, ConnectColours::label(palette()), Qt::AlignLeft, messageWidth_), 1);
    column->addLayout(row);
    if (action) {
        auto* button = new ConnectBusyButton(std::move(*action), ConnectBusyButton::Style::standard);
        auto* buttonRow = new QHBoxLayout;
        buttonRow->setContentsMargins(symbol->width() + 10, 0, 0, 0);
        buttonRow->addWidget(button, 0, Qt::AlignLeft);
        buttonRow->addStretch();
        column->addLayout(buttonRow);
    }
}

void ConnectAttentionBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, ConnectColours::withAlphaScaled(ConnectColours::label(palette()), 0.1));
}

} // namespace ov::ui
