#include "ui/stage/StageOverlayView.h"

#include "core/common/Overloaded.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

// The statistics panel: two columns (labels, then values) in a small monospaced font on a dark
// rounded plate, 20 points inside the picture's top right corner.
constexpr double statisticsMargin = 20;
constexpr double statisticsInsetX = 14;
constexpr double statisticsInsetY = 12;
constexpr double statisticsColumnGap = 14;
constexpr double statisticsRowGap = 4;
constexpr double statisticsCornerRadius = 12;
constexpr int statisticsFontPixels = 12;

QFont statisticsFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(statisticsFontPixels);
    return font;
}

struct StatisticsPanelLayout {
    QRectF frame;
    double labelWidth = 0;
    double valueWidth = 0;
    double rowHeight = 0;
};

/// The panel sized to its rows, at the top right of `area`; in an area narrower than the panel it
/// starts at the area's left edge (and is cut at its right one by the caller's clip).
StatisticsPanelLayout layOutStatistics(const StageStatisticsState& statistics, const QRectF& area) {
    const QFontMetricsF metrics(statisticsFont());
    StatisticsPanelLayout layout;
    for (const auto& row : statistics.lines) {
        layout.labelWidth = std::max(layout.labelWidth, metrics.horizontalAdvance(QString::fromStdString(row.label)));
        layout.valueWidth = std::max(layout.valueWidth, metrics.horizontalAdvance(QString::fromStdString(row.value)));
    }
    layout.labelWidth = std::ceil(layout.labelWidth);
    layout.valueWidth = std::ceil(layout.valueWidth);
    layout.rowHeight = std::ceil(metrics.height());
    const auto rows = static_cast<double>(statistics.lines.size());
    const double width = 2 * statisticsInsetX + layout.labelWidth + layout.valueWidth + (rows > 0 ? statisticsColumnGap : 0);
    const double height = 2 * statisticsInsetY + rows * layout.rowHeight + std::max(0.0, rows - 1) * statisticsRowGap;
    const double x = std::max(area.left(), area.right() - statisticsMargin - width);
    layout.frame = QRectF(x, area.top() + statisticsMargin, width, height);
    return layout;
}

QColor toneColour(StatisticsTone tone) {
    switch (tone) {
    case StatisticsTone::caution:
        return {255, 214, 10};
    case StatisticsTone::critical:
        return {255, 69, 58};
    case StatisticsTone::normal:
        break;
    }
    return {255, 255, 255, 217};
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

void StageOverlayView::setPictureArea(std::optional<QRectF> area) {
    if (area == pictureArea_) {
        return;
    }
    pictureArea_ = area;
    update();
}

std::optional<QRectF> StageOverlayView::statisticsPanelFrame() const {
    if (!shown_ || !shown_->picture() || !shown_->picture()->statistics) {
        return std::nullopt;
    }
    return layOutStatistics(*shown_->picture()->statistics, pictureArea_.value_or(QRectF(rect()))).frame;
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
        paintStatistics(painter, *picture.statistics);
    }
}

void StageOverlayView::paintStatistics(QPainter& painter, const StageStatisticsState& statistics) {
    // Over a letterbox the dark plate would vanish into the black and leave its lettering on bare
    // black, so the panel is laid out in, and cut to, the picture.
    const QRectF area = pictureArea_.value_or(QRectF(rect())).intersected(QRectF(rect()));
    if (area.isEmpty()) {
        return;
    }
    const StatisticsPanelLayout layout = layOutStatistics(statistics, area);
    painter.save();
    painter.setClipRect(area);
    QPainterPath plate;
    plate.addRoundedRect(layout.frame, statisticsCornerRadius, statisticsCornerRadius);
    painter.fillPath(plate, QColor(0, 0, 0, 204));
    painter.setFont(statisticsFont());
    const double labelX = layout.frame.left() + statisticsInsetX;
    const double valueX = labelX + layout.labelWidth + statisticsColumnGap;
    double y = layout.frame.top() + statisticsInsetY;
    for (const auto& row : statistics.lines) {
        painter.setPen(QColor(235, 235, 245, 153));
        painter.drawText(QRectF(labelX, y, layout.labelWidth, layout.rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(row.label));
        painter.setPen(toneColour(row.tone));
        painter.drawText(QRectF(valueX, y, layout.valueWidth, layout.rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(row.value));
        y += layout.rowHeight + statisticsRowGap;
    }
    painter.restore();
}

} // namespace ov::ui
