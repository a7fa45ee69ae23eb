#include "ui/stage/StageOverlayView.h"

#include "core/common/Overloaded.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ov::ui {

using namespace presentation;

namespace {

QLabel* makeLabel(const std::string& text, int pointSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet("color: white; background: transparent;");
    return label;
}

void drawBubble(QPainter& painter, const QRectF& box, const QColor& fill) {
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    painter.fillPath(path, fill);
}

} // namespace

StageOverlayView::StageOverlayView(std::shared_ptr<StageViewModel> model, std::function<void()> openSettings,
                                   QWidget* parent)
    : QWidget(parent), model_(std::move(model)), openSettings_(std::move(openSettings)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    screenPanel_ = new QWidget(this);
    screenLayout_ = new QVBoxLayout(screenPanel_);
    screenLayout_->setAlignment(Qt::AlignCenter);
    screenLayout_->setSpacing(12);
    gearButton_ = new QPushButton(QStringLiteral("\u2699"), this);
    gearButton_->setFixedSize(36, 36);
    gearButton_->setStyleSheet("QPushButton { color: white; background: rgba(60,60,60,200); border-radius: 18px; font-size: 18px; }");
    gearButton_->hide();
    QObject::connect(gearButton_, &QPushButton::clicked, this, [this] { press(StageRequest::showSettings()); });
    toastTimer_ = new QTimer(this);
    toastTimer_->setSingleShot(true);
    QObject::connect(toastTimer_, &QTimer::timeout, this, [this] {
        toastVisible_ = false;
        update();
    });
    states_ = model_->states().subscribe([this](const StageViewState&) { render(); });
    gear_ = model_->gearVisibility().subscribe([this](bool visible) {
        gearVisible_ = visible;
        gearButton_->setVisible(visible);
        gearButton_->raise();
    });
}

StageOverlayView::~StageOverlayView() = default;

void StageOverlayView::bind(std::optional<InstallationID> computer) {
    computer_ = computer;
    shown_.reset();
    render();
}

void StageOverlayView::press(const StageRequest& request) {
    if (std::holds_alternative<StageRequest::ShowSettings>(request.value)) {
        if (openSettings_) {
            openSettings_();
        }
        return;
    }
    model_->trigger(request);
}

void StageOverlayView::clearScreen() {
    action_ = nullptr;
    while (QLayoutItem* item = screenLayout_->takeAt(0)) {
        if (QWidget* child = item->widget()) {
            child->deleteLater();
        }
        delete item;
    }
}

QPushButton* StageOverlayView::addButton(const StageActionState& action) {
    auto* button = new QPushButton(QString::fromStdString(action.title), screenPanel_);
    button->setEnabled(!action.isBusy);
    QObject::connect(button, &QPushButton::clicked, this, [this, request = action.request] { press(request); });
    screenLayout_->addWidget(button, 0, Qt::AlignCenter);
    return button;
}

void StageOverlayView::showScreen(const StageScreenState& screen) {
    clearScreen();
    screenLayout_->addWidget(makeLabel(screen.title, 22, true, screenPanel_));
    if (screen.detail) {
        std::visit(Overloaded{
                       [&](const StageScreenState::Detail::Link& link) {
                           screenLayout_->addWidget(makeLabel(link.text, 13, false, screenPanel_));
                       },
                       [&](const StageScreenState::Detail::Caption& caption) {
                           screenLayout_->addWidget(makeLabel(caption.text, 13, false, screenPanel_));
                       },
                       [&](const StageScreenState::Detail::Progress&) {
                           auto* bar = new QProgressBar(screenPanel_);
                           bar->setRange(0, 0);
                           bar->setTextVisible(false);
                           bar->setFixedWidth(160);
                           screenLayout_->addWidget(bar, 0, Qt::AlignCenter);
                       },
                   },
                   screen.detail->value);
    }
    if (screen.speedTest) {
        auto* bar = new QProgressBar(screenPanel_);
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(screen.speedTest->fraction * 1000));
        bar->setTextVisible(false);
        bar->setFixedWidth(240);
        bar->setAccessibleName(QString::fromStdString(screen.speedTest->accessibilityLabel));
        screenLayout_->addWidget(bar, 0, Qt::AlignCenter);
        screenLayout_->addWidget(makeLabel(screen.speedTest->caption, 13, false, screenPanel_));
    }
    if (screen.notice) {
        auto* message = makeLabel(screen.notice->message, 13, false, screenPanel_);
        message->setStyleSheet("color: white; background: rgba(255,255,255,30); border-radius: 8px; padding: 10px;");
        screenLayout_->addWidget(message);
        if (screen.notice->action) {
            addButton(*screen.notice->action);
        }
        if (screen.notice->secondaryAction) {
            addButton(*screen.notice->secondaryAction);
        }
    }
    if (screen.action) {
        action_ = addButton(*screen.action);
    }
    screenPanel_->setGeometry(rect());
    screenPanel_->show();
}

void StageOverlayView::render() {
    const auto content = model_->state().content(computer_);
    if (content == shown_) {
        return;
    }
    const bool wasScreen = shown_ && shown_->screen();
    shown_ = content;
    if (content && content->screen()) {
        showScreen(*content->screen());
        toast_.reset();
        toastVisible_ = false;
    } else {
        if (wasScreen || !content) {
            clearScreen();
        }
        screenPanel_->hide();
        const auto* picture = content ? content->picture() : nullptr;
        const auto toast = picture ? picture->toast : std::nullopt;
        if (toast != toast_) {
            toast_ = toast;
            toastVisible_ = toast.has_value();
            if (toastVisible_) {
                toastTimer_->start(toastDurationMilliseconds);
            } else {
                toastTimer_->stop();
            }
        }
    }
    gearButton_->raise();
    update();
}

void StageOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    screenPanel_->setGeometry(rect());
    gearButton_->move(width() - gearButton_->width() - 16, 16);
}

void StageOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!shown_ || !shown_->picture()) {
        // Message screens stand on the stage background: opaque black.
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const auto& picture = *shown_->picture();
    painter.setPen(Qt::white);
    const QFontMetrics metrics(font());
    if (toastVisible_ && picture.toast) {
        QString text = QString::fromStdString(picture.toast->text);
        if (picture.toast->hint) {
            text += "\n" + QString::fromStdString(*picture.toast->hint);
        }
        const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(200, width() / 2), 1000), Qt::AlignCenter | Qt::TextWordWrap, text);
        const QRectF box(width() / 2.0 - bounds.width() / 2.0 - 16, 24, bounds.width() + 32, bounds.height() + 20);
        drawBubble(painter, box, QColor(30, 30, 30, 210));
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    if (picture.pill) {
        QString text = QString::fromStdString(picture.pill->text);
        if (picture.pill->showsProgress) {
            text = QStringLiteral("\u25CC  ") + text;
        }
        const int w = metrics.horizontalAdvance(text) + 32;
        const QRectF box(width() / 2.0 - w / 2.0, height() - 64, w, 32);
        drawBubble(painter, box, QColor(30, 30, 30, 210));
        painter.drawText(box, Qt::AlignCenter, text);
    }
    if (picture.statistics) {
        const int lineHeight = metrics.height() + 2;
        const QRectF box(16, 16, 260, lineHeight * static_cast<int>(picture.statistics->lines.size()) + 16);
        drawBubble(painter, box, QColor(0, 0, 0, 170));
        int y = 24;
        for (const auto& row : picture.statistics->lines) {
            painter.drawText(QRectF(24, y, 120, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(row.label));
            painter.drawText(QRectF(144, y, 124, lineHeight), Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(row.value));
            y += lineHeight;
        }
    }
}

} // namespace ov::ui
