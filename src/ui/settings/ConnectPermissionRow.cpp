/*
 * Lays out one permission row as an icon plate, a title over a caption, and an optional trailing
 * view, and keeps the caption's width matched to what the trailing view leaves. The constructor
 * fits the caption once; after that, layout requests reaching the row run `fitCaption` again.
 */
#include "ui/settings/ConnectPermissionRow.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/Labels.h"
#include "ui/kit/ViewLayout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace ov::ui {

ConnectIconPlate::ConnectIconPlate(const std::string& symbolName, int side) {
    setFixedSize(side, side);
    auto* symbol = ConnectSymbol::view(symbolName, 13, ConnectSymbol::Weight::regular, ConnectSymbol::Scale::medium,
                                       Appearance::label(palette()));
    ViewLayout::centred(*symbol, *this);
}

// The fill colour is taken from the palette at each paint, so a repaint after a palette change
// uses the new one.
void ConnectIconPlate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(plate, Appearance::quaternaryLabel(palette()));
}

QWidget* ConnectPermissionRow::attentionMark() {
    auto* mark = ConnectSymbol::view("exclamationmark.triangle.fill", 13, ConnectSymbol::Weight::regular,
                                     ConnectSymbol::Scale::medium, Appearance::orange());
    mark->setObjectName(QStringLiteral("attentionMark"));
    return mark;
}

ConnectPermissionRow::ConnectPermissionRow(const std::string& symbolName, const std::string& title,
                                           const std::string& caption, bool isAttention, QWidget* trailing)
    : trailing_(trailing) {
    caption_ = Labels::make(caption, {.size = 12,
                                      .tone = isAttention ? Labels::Tone::label : Labels::Tone::secondary,
                                      .wrapWidth = 580});
    title_ = Labels::make(title, {.size = 13, .weight = QFont::Medium, .wrapWidth = 580});

    auto* labels = new QVBoxLayout();
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(2);
    // A trailing view taller than the texts (a switch, a button) leaves room in the row: it goes
    // above and below the texts, so the caption keeps its distance under the title in every row.
    labels->addStretch(1);
    labels->addWidget(title_);
    labels->addWidget(caption_);
    labels->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new ConnectIconPlate(symbolName, 28), 0, Qt::AlignVCenter);
    // The texts take all the spare width, which pushes the trailing view to the row's far edge.
    row->addLayout(labels, 1);
    if (trailing_) {
        row->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
    setAccessibleName(QString::fromStdString(title));
    fitCaption();
}

// Caps the caption at the shared room less the trailing view's width: a 90-point button leaves 528
// - 90 = 438, no trailing view leaves 528, and one wider than the room leaves 0. The 0 inside the
// maximum matters because a widget without a layout hints a width of -1.
void ConnectPermissionRow::fitCaption() {
    const int trailingWidth = trailing_ ? std::max({0, trailing_->sizeHint().width(), trailing_->minimumWidth()}) : 0;
    const int room = std::max(0, captionRoom - trailingWidth);
    // `updateGeometry` posts another layout request, which comes back here through `event`. Acting
    // only on a real change ends that round after one extra pass.
    if (caption_->maximumWidth() != room) {
        caption_->setMaximumWidth(room);
        caption_->updateGeometry();
    }
}

// A trailing view that changes its size hint, such as a button given a longer title, makes the
// layout post this request to the row.
bool ConnectPermissionRow::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        fitCaption();
    }
    return QWidget::event(event);
}

} // namespace ov::ui
