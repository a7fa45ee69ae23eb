/*
 * Draws the stage layout chooser as a row of tiles and keeps their look in step with the layout
 * and busy state it is given. A press on a tile passes its layout to the section's callback and
 * marks nothing as chosen; the mark moves when the section is next rendered with another layout.
 * The busy flag goes through the delay, whose callback turns the spinner, and the tiles take their
 * enabled state from that spinner.
 */
#include "ui/settings/ConnectStageLayoutSection.h"

#include "text/AdvancedWording.h"
#include "ui/kit/ConnectSpinner.h"
#include "ui/form/ConnectForm.h"
#include "ui/form/ConnectFormSection.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/Labels.h"
#include "ui/kit/ViewLayout.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace ov::ui {

namespace {

// The order here is the order of the tiles in the row; a layout left out gets no tile.
constexpr std::array<StageLayout, 2> stageLayouts{StageLayout::separate, StageLayout::sideBySide};

std::string tileSymbol(StageLayout layout) {
    return layout == StageLayout::separate ? "rectangle.stack" : "rectangle.split.2x1";
}

} // namespace

ConnectTilePicture::ConnectTilePicture() {
    setMinimumHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ConnectTilePicture::setChosen(bool chosen) {
    isChosen_ = chosen;
    update();
}

void ConnectTilePicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double line = isChosen_ ? 2.0 : 1.0;
    QPainterPath shape;
    // The pen straddles the path, so the shape is inset by half its width: 1 for the chosen
    // outline of 2, 0.5 for the plain one of 1. Without this the outer half would be clipped at
    // the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 10, 10);
    painter.fillPath(shape, Appearance::controlBackground(palette()));
    painter.setPen(QPen(isChosen_ ? Appearance::accent(palette()) : Appearance::separator(palette()), line));
    painter.drawPath(shape);
}

ConnectLayoutTile::ConnectLayoutTile(StageLayout layout, const std::string& symbol, std::function<void()> choose)
    : layout_(layout), picture_(new ConnectTilePicture()), choose_(std::move(choose)) {
    symbol_ = ConnectSymbol::view(symbol, 28, ConnectSymbol::Weight::regular, ConnectSymbol::Scale::medium,
                                  Appearance::secondaryLabel(palette()));
    ViewLayout::centred(*symbol_, *picture_);
    name_ = Labels::make(AdvancedWording::stageLayoutName(layout),
                         {.size = 13, .tone = Labels::Tone::secondary, .alignment = Qt::AlignCenter});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(picture_);
    column->addWidget(name_, 0, Qt::AlignHCenter);
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromStdString(AdvancedWording::stageLayoutName(layout)));
    setAccessibleDescription(QString::fromStdString(AdvancedWording::stageLayoutCaption(layout, false)));
    // render() casts the graphics effect to this type without a test, so no other kind may replace
    // it.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The accessibility press and the keyboard reach the tile as a click.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (isEnabled_ && choose_) {
            choose_();
        }
    });
}

void ConnectLayoutTile::render(bool isSelected, bool isEnabled) {
    // Only this flag changes, not Qt's own enabled state, so a dimmed tile can keep the keyboard
    // focus and still takes presses, without acting on them.
    isEnabled_ = isEnabled;
    picture_->setChosen(isSelected);
    symbol_->setTint(isSelected ? Appearance::accent(palette()) : Appearance::secondaryLabel(palette()));
    Labels::setTone(*name_, isSelected ? Labels::Tone::label : Labels::Tone::secondary);
    name_->setFont(Appearance::systemFont(13, isSelected ? QFont::DemiBold : QFont::Normal));
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(isEnabled ? 1.0 : 0.5);
    setCheckable(true);
    {
        // The checked state mirrors the layout in use; blocking signals keeps this update from
        // being announced as a toggle.
        const QSignalBlocker quiet(this);
        setChecked(isSelected);
    }
}

// QAbstractButton leaves painting pure virtual; the picture, symbol and name draw themselves as
// child widgets.
void ConnectLayoutTile::paintEvent(QPaintEvent*) {}

// Chooses on the press and keeps it from the base class: the button never goes down, so the
// release emits no clicked, which would choose a second time through the constructor's handler.
void ConnectLayoutTile::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (isEnabled_ && choose_) {
        choose_();
    }
}

void ConnectLayoutTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepted even while the tile is dimmed, so that Return does not travel on to a parent
        // dialog and press its default button.
        event->accept();
        if (isEnabled_ && choose_) {
            choose_();
        }
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

ConnectStageLayoutSection::ConnectStageLayoutSection(ConnectForm& form, std::function<void(StageLayout)> choose)
    : spinner_(new ConnectSpinner()), choose_(std::move(choose)) {
    section_ = form.section(AdvancedWording::stageLayoutGroupTitle(), std::string());
    auto* container = new QWidget();
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 6, 0, 6);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    for (const StageLayout layout : stageLayouts) {
        auto* tile = new ConnectLayoutTile(layout, tileSymbol(layout), [this, layout] { choose_(layout); });
        tiles_.push_back(tile);
        row->addWidget(tile, 1, Qt::AlignTop);
    }
    grid->addLayout(row, 0, 0);
    // Shares the cell with the row of tiles, so the spinner lies over their middle and takes no
    // space of its own.
    grid->addWidget(spinner_, 0, 0, Qt::AlignCenter);
    // With no side margins and a spacing of 12, each tile gets (580 - 12) / 2 = 284.
    container->setFixedWidth(580);
    container->setAccessibleName(QString::fromStdString(AdvancedWording::stageLayoutGroupTitle()));
    section_->content(container);
    QPointer<ConnectSpinner> spinner = spinner_;
    delay_ = std::make_unique<ConnectBusyDelay>([this, spinner](bool busy) {
        // A null spinner means the container's widgets are being destroyed, so this return also
        // keeps renderTiles() from touching the tiles.
        if (!spinner) {
            return;
        }
        if (busy) {
            spinner->start();
            spinner->raise();
        } else {
            spinner->stop();
        }
        renderTiles();
    });
}

void ConnectStageLayoutSection::renderTiles() {
    for (ConnectLayoutTile* tile : tiles_) {
        // isHidden() tells the spinner's own state; isVisible() would also be false whenever the
        // surrounding window is closed.
        tile->render(tile->layout() == shown_, spinner_->isHidden());
    }
}

void ConnectStageLayoutSection::render(StageLayout layout, bool isBusy) {
    // Stored before the delay is told, because the delay's callback draws the tiles from it.
    shown_ = layout;
    delay_->set(isBusy);
    if (QLabel* footer = section_->footer()) {
        footer->setText(QString::fromStdString(AdvancedWording::stageLayoutFooter(layout, false)));
    }
    renderTiles();
}

} // namespace ov::ui
