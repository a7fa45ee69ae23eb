/*
 * Shows what lies over the stage's picture: a message screen built from widgets, or a painted pill
 * and statistics with a toast layer above. The model's states and gear visibility both lead to
 * render, which stores the content in shown_ and then places the parts that read it. At scale 1
 * the full layout is used; at another scale a message goes to the compact screen and the pill gets
 * a layout of its own. Painted words are mirrored by invisible parts for assistive technology, so
 * painting and placing must use the same frames.
 */
#include "ui/stage/StageOverlayView.h"

#include "core/common/Overloaded.h"
#include "presentation/actions/TitledAction.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectSpinner.h"
#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/ConnectViews.h"
#include "ui/kit/ViewLayout.h"
#include "ui/stage/ConnectToastView.h"
#include "ui/stage/StageCompactScreen.h"
#include "ui/stage/StageOverlayViewAccessible.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ov::ui {

using namespace presentation;

namespace {

// The point size is only a beginning: showScreen and secondaryLabel both replace it with a size in
// pixels, and must do so before they fit the label's width.
QLabel* makeLabel(const std::string& text, int pointSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);  // computers' names and reasons are shown as they are
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet("color: white; background: transparent;");
    return label;
}

/// A wrapping label as wide as its text on one line, up to `maximum`: a word-wrapped label left to
/// its layout takes a narrow width of Qt's choosing and wraps a short title.
void fitWidthUpTo(QLabel& label, int maximum) {
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const QString& line : label.text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const QMargins margins = label.contentsMargins();
    // One spare pixel guards against a wrap caused by rounding. With no margins, a text 200 wide
    // gets a minimum of 201; one 900 wide is held to a maximum of 664 and wraps there.
    const int natural = widest + margins.left() + margins.right() + 2 * label.margin() + 1;
    label.setMaximumWidth(maximum);
    label.setMinimumWidth(std::min(natural, maximum));
}

// Fills the full-size pill's plate. The small window's plate has another corner radius and is
// drawn in paintEvent itself.
void drawBubble(QPainter& painter, const QRectF& box, const QColor& fill) {
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    painter.fillPath(path, fill);
}

/// A spinner drawn in the window's text colour would vanish on the stage's black and on the pill's
/// dark plate: these draw theirs in white.
void lightOnDark(ConnectSpinner& spinner) {
    QPalette palette = spinner.palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    spinner.setPalette(palette);
}

/// A message screen's buttons: their titles 16 points inside the bezel's sides, 7 inside its top
/// and bottom.
constexpr int screenButtonInsetX = 16;
constexpr int screenButtonInsetY = 7;
constexpr int screenButtonHeight = 30;

/// The pill's plate: 14 points above and below its line, 22 beside it, the spinner 10 points
/// before the text.
constexpr double pillInsetX = 22;
constexpr double pillInsetY = 14;
constexpr double pillSpinnerGap = 10;
constexpr int pillSpinnerSize = 16;
constexpr double pillMaximumTextWidth = 560;

// Shared by the code that measures the pill and the code that paints it. A font set in only one of
// them would let the words run past their plate.
QFont pillFont(const QFont& base, int pixels = 15) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

/// The pill of the small floating window, at that window's own size: its words as large as the
/// small window's message screens, on a plate that keeps 12 pixels inside the window's sides.
struct CompactPill {
    // The narrow values replace the ordinary ones when the longest word does not fit between them;
    // see compactPill.
    static constexpr double insetX = 14;
    static constexpr double insetY = 8;
    static constexpr double spinnerGap = 6;
    static constexpr int spinnerSize = 12;
    static constexpr double sideRoom = 12;
    static constexpr double narrowSideRoom = 4;
    static constexpr double narrowInsetX = 8;
    static constexpr double cornerRadius = 10;
};

} // namespace

StageOverlayView::StageOverlayView(std::shared_ptr<StageViewModel> model, std::function<void()> openSettings,
                                   QWidget* parent)
    : QWidget(parent), model_(std::move(model)), openSettings_(std::move(openSettings)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    screenPanel_ = new QWidget(this);
    Appearance::applyDark(*screenPanel_);
    screenLayout_ = new QVBoxLayout(screenPanel_);
    screenLayout_->setAlignment(Qt::AlignCenter);
    screenLayout_->setSpacing(18);
    screenLayout_->setContentsMargins(48, 0, 48, 0);
    pictureLayer_ = new QWidget(this);
    // The toast's layer covers the whole view, so it must let the mouse through to what lies
    // beneath.
    pictureLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pictureLayer_->hide();
    toast_ = new ConnectToastView();
    toast_->attach(pictureLayer_);
    pillSpinner_ = new ConnectSpinner(pillSpinnerSize, this);
    pillSpinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lightOnDark(*pillSpinner_);
    compactScreen_ = new StageCompactScreen(this);
    compactScreen_->hide();
    pillPart_ = new StageOverlayPart(StageOverlayPart::Role::staticText, this);
    statisticsPart_ = new StageOverlayPart(StageOverlayPart::Role::group, this);
    gearButton_ = new QPushButton(this);
    gearButton_->setFixedSize(gearSize, gearSize);
    gearButton_->setFlat(true);
    gearButton_->setFocusPolicy(Qt::NoFocus);
    gearButton_->setStyleSheet("QPushButton { background: transparent; border: none; }");
    gearButton_->hide();
    auto* gearSymbol = ConnectSymbol::view("gearshape", 17, ConnectSymbol::Weight::regular, ConnectSymbol::Scale::medium,
                                             QColor(235, 235, 245, 153));
    gearSymbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sized to its drawing and centred by a layout: a bare child keeps a default size far larger
    // than the button, and its drawing would land outside it.
    ViewLayout::centred(*gearSymbol, *gearButton_);
    QObject::connect(gearButton_, &QPushButton::clicked, this, [this] { press(StageRequest::showSettings()); });
    gearOpacity_ = new QGraphicsOpacityEffect(gearButton_);
    gearOpacity_->setOpacity(0);
    gearButton_->setGraphicsEffect(gearOpacity_);
    gearFade_ = new QPropertyAnimation(gearOpacity_, "opacity", this);
    gearFade_->setDuration(gearFadeMilliseconds);
    // Reached at the end of a fade in either direction, hence the check: only a gear that has
    // faded out is taken away.
    QObject::connect(gearFade_, &QPropertyAnimation::finished, this, [this] {
        if (!gearRevealed_) {
            gearButton_->hide();
        }
    });
    // Subscribed last, because render uses the widgets, the gear's effect and the animation made
    // above.
    states_ = model_->states().subscribe([this](const StageViewState&) { render(); });
    gear_ = model_->gearVisibility().subscribe([this](bool visible) {
        gearVisible_ = visible;
        render();
    });
}

StageOverlayView::~StageOverlayView() = default;

// The build is forced, since another computer may have equal content and render would otherwise
// leave the old widgets standing.
void StageOverlayView::bind(std::optional<InstallationID> computer) {
    computer_ = computer;
    render(true);
}

// The area is in the view's own pixels, already scaled; with none given, the whole view counts as
// the picture. The statistics depend on it, so their accessible parts and the readout follow
// before the repaint.
void StageOverlayView::setPictureArea(std::optional<QRectF> area) {
    if (area == pictureArea_) {
        return;
    }
    pictureArea_ = area;
    placeAccessibleParts();
    refreshReadout();
    update();
}

// The toast may want to be seen while its layer is hidden, as it is behind a message screen, so
// both are asked.
bool StageOverlayView::showsToast() const { return pictureLayer_->isVisible() && toast_->wantsVisible(); }

// The size the stage would have without its zoom: a view 480 wide at a scale of 0.25 gives 1920.
QRectF StageOverlayView::unscaledBounds() const { return QRectF(0, 0, width() / scale_, height() / scale_); }

QRectF StageOverlayView::unscaledPictureArea() const {
    if (!pictureArea_) {
        return unscaledBounds();
    }
    const QRectF& area = *pictureArea_;
    return QRectF(area.x() / scale_, area.y() / scale_, area.width() / scale_, area.height() / scale_);
}

void StageOverlayView::setScale(double scale) {
    // Written as a negation so that NaN is turned away together with zero and negative scales. The
    // unscaled sizes are divided by this value.
    if (!(scale > 0) || scale == scale_) {
        return;
    }
    scale_ = scale;
    toast_->setScale(scale);
    // isCompact reads the new scale_, so the scale is stored first. The diameter comes before the
    // placing, which centres the spinner by it.
    pillSpinner_->setDiameter(isCompact() ? CompactPill::spinnerSize : pillSpinnerSize);
    placePillSpinner();
    placeScreen();
    placeAccessibleParts();
    refreshReadout();
    update();
}

// Tells whether the view is drawn at a scale other than 1, larger or smaller; the tolerance
// absorbs rounding in a computed scale.
bool StageOverlayView::isCompact() const { return std::abs(scale_ - 1) > 1e-9; }

// Chooses between the two forms of a message screen: the panel at full size, the compact screen at
// another scale, and neither while a picture shows. It reads shown_, so render must have stored
// the content before calling it.
void StageOverlayView::placeScreen() {
    const bool isScreen = shown_ && shown_->screen();
    const bool compact = isCompact();
    screenPanel_->setGeometry(rect());
    screenPanel_->setVisible(isScreen && !compact);
    if (screenSpinner_) {
        // A hidden panel's spinner would keep its timer turning for nothing.
        if (compact) {
            screenSpinner_->stop();
        } else {
            screenSpinner_->start();
        }
    }
    if (isScreen && compact) {
        // The size is set before the screen, so that the words are fitted to the present window.
        compactScreen_->setGeometry(rect());
        compactScreen_->setScreen(*shown_->screen());
        compactScreen_->setShowsGear(gearVisible_);
        compactScreen_->show();
        compactScreen_->raise();
    } else {
        compactScreen_->hide();
    }
    // The small window takes no click of its own: its gear is only drawn, by the compact screen.
    showGear(isScreen && !compact);
    // Placed even when hidden, so a gear that appears later already stands in its corner.
    gearButton_->move(width() - gearSize - gearInset, height() - gearSize - gearInset);
}

// The pill's frame in the view's pixels in both forms. The compact frame is computed at the
// window's size and must not be scaled again.
std::optional<QRectF> StageOverlayView::pillFrame() const {
    if (isCompact()) {
        return compactPillFrame();
    }
    const auto frame = unscaledPillFrame();
    if (!frame) {
        return std::nullopt;
    }
    return QRectF(frame->x() * scale_, frame->y() * scale_, frame->width() * scale_, frame->height() * scale_);
}

// The spinner is a real widget beside a painted pill, so it has to be moved whenever the pill's
// frame may have changed: after a new state, a new scale or a resize.
void StageOverlayView::placePillSpinner() {
    bool spins = false;
    if (isCompact()) {
        if (const auto pill = compactPill()) {
            spins = pill->showsSpinner;
            // It stands where the plate's inset ends, and paintEvent starts the words after the
            // same inset, spinner and gap. A centre at 100 and a diameter of 12 put its top at 94.
            pillSpinner_->move(static_cast<int>(std::lround(pill->frame.left() + pill->insetX)),
                               static_cast<int>(std::lround(pill->frame.center().y() - pillSpinner_->diameter() / 2.0)));
        }
    } else if (const auto pill = unscaledPillFrame()) {
        // Reading the pill without a check is sound here, because unscaledPillFrame returns a
        // frame only when there is one.
        spins = shown_->picture()->pill->showsProgress;
        const double centreY = pill->center().y() * scale_;
        pillSpinner_->move(static_cast<int>(std::lround((pill->left() + pillInsetX) * scale_)),
                           static_cast<int>(std::lround(centreY - pillSpinner_->diameter() / 2.0)));
    }
    if (spins) {
        pillSpinner_->raise();
        pillSpinner_->start();
    } else {
        // Also reached when no pill is left, so that a spinner from the last state does not go on
        // turning.
        pillSpinner_->stop();
    }
}

std::optional<QRectF> StageOverlayView::unscaledPillFrame() const {
    if (!shown_ || !shown_->picture() || !shown_->picture()->pill) {
        return std::nullopt;
    }
    const auto& pill = *shown_->picture()->pill;
    const QFontMetricsF metrics(pillFont(font()));
    const QRectF text = metrics.boundingRect(QRectF(0, 0, pillMaximumTextWidth, 1000), Qt::TextWordWrap,
                                             QString::fromStdString(pill.text));
    // The plate grows to two lines of text and no further, however often the words wrap.
    const double textHeight = std::min(text.height(), 2 * metrics.lineSpacing());
    const double contentWidth = std::ceil(text.width()) + (pill.showsProgress ? pillSpinnerSize + pillSpinnerGap : 0);
    const double contentHeight = std::max(textHeight, pill.showsProgress ? double(pillSpinnerSize) : 0.0);
    const double w = contentWidth + 2 * pillInsetX;
    const double h = std::ceil(contentHeight) + 2 * pillInsetY;
    const QRectF bounds = unscaledBounds();
    return QRectF(bounds.width() / 2 - w / 2, bounds.height() / 2 - h / 2, w, h);
}

// The pill's words as shown: with the breaks and ellipsis of the small window when compact,
// otherwise the whole text, whose wrapping is left to the painter.
std::optional<QString> StageOverlayView::pillLines() const {
    if (isCompact()) {
        const auto pill = compactPill();
        return pill ? std::optional(pill->lines) : std::nullopt;
    }
    if (!shown_ || !shown_->picture() || !shown_->picture()->pill) {
        return std::nullopt;
    }
    return QString::fromStdString(shown_->picture()->pill->text);
}

// Keeps invisible parts over the painted pill and statistics, which assistive technology could not
// read from the painting alone. It must run after shown_, the scale, the size or the picture area
// changes, or the parts would describe old places.
void StageOverlayView::placeAccessibleParts() {
    const auto* picture = shown_ ? shown_->picture() : nullptr;
    const auto pill = pillFrame();
    if (picture && picture->pill && pill) {
        // The whole words, whatever the small window's lines cut.
        pillPart_->setWords(QString::fromStdString(picture->pill->text));
        pillPart_->setGeometry(pill->toAlignedRect());
        pillPart_->show();
    } else {
        pillPart_->hide();
    }
    const auto panel = statisticsPanel();
    if (!picture || !picture->statistics || !panel) {
        statisticsPart_->hide();
        return;
    }
    const auto& statistics = *picture->statistics;
    statisticsPart_->setWords(QString::fromStdString(statistics.accessibilityLabel));
    // The panel is cut to the picture, as it is drawn.
    const QRect frame =
        panel->frame.intersected(pictureArea_.value_or(QRectF(rect())).intersected(QRectF(rect()))).toAlignedRect();
    statisticsPart_->setGeometry(frame);
    // The rows drawn, which the small window may leave fewer than the statistics hold.
    const std::size_t cells = 2 * std::min(statistics.lines.size(), panel->rows.size());
    // Cells are reused from one update to the next; only the difference in number is deleted or
    // created.
    while (statisticsCells_.size() > cells) {
        delete statisticsCells_.back();
        statisticsCells_.pop_back();
    }
    while (statisticsCells_.size() < cells) {
        auto* cell = new StageOverlayPart(StageOverlayPart::Role::staticText, statisticsPart_);
        // Shown explicitly, because a child added to a parent that is already visible stays hidden
        // otherwise.
        cell->show();
        statisticsCells_.push_back(cell);
    }
    for (std::size_t row = 0; row < cells / 2; ++row) {
        const auto& [labelBox, valueBox] = panel->rows[row];
        // Row 0 uses cells 0 and 1, row 1 uses cells 2 and 3.
        StageOverlayPart& label = *statisticsCells_[2 * row];
        StageOverlayPart& value = *statisticsCells_[2 * row + 1];
        label.setWords(QString::fromStdString(statistics.lines[row].label));
        // The panel's boxes are in the view's coordinates, while a cell is placed relative to its
        // parent, so the parent's corner is taken off.
        label.setGeometry(labelBox.toAlignedRect().translated(-frame.topLeft()));
        value.setWords(QString::fromStdString(statistics.lines[row].value));
        value.setGeometry(valueBox.toAlignedRect().translated(-frame.topLeft()));
    }
    statisticsPart_->show();
}

std::optional<QRectF> StageOverlayView::compactPillFrame() const {
    const auto pill = compactPill();
    return pill ? std::optional(pill->frame) : std::nullopt;
}

// Computes the small window's pill from the view's real width, without the scale. The spinner's
// placing, the accessible part and the painting all call it, so they agree on the frame, the inset
// and whether a spinner is left.
std::optional<StageOverlayView::CompactPillLayout> StageOverlayView::compactPill() const {
    if (!shown_ || !shown_->picture() || !shown_->picture()->pill) {
        return std::nullopt;
    }
    const auto& pill = *shown_->picture()->pill;
    const QFont font = pillFont(this->font(), StageCompactScreen::smallestTextPixels);
    const QFontMetricsF metrics(font);
    // Its words wrap within the window less a margin at each side, and only between words: a tile
    // too narrow for its longest word gives up most of the margins and of the plate's insets, then
    // the spinner, before that word is cut short with an ellipsis.
    double widestWord = 0;
    // Rounded up, so that the later conversion to whole pixels cannot take a fraction off the
    // longest word.
    for (const QString& word : QString::fromStdString(pill.text).split(QRegularExpression(QStringLiteral("\\s+")))) {
        widestWord = std::max(widestWord, std::ceil(metrics.horizontalAdvance(word)));
    }
    CompactPillLayout layout;
    layout.insetX = CompactPill::insetX;
    layout.showsSpinner = pill.showsProgress;
    // Looks at the layout each time it is called: once the spinner is given up, the same
    // expression returns 0 and the room grows.
    const auto spinnerRoom = [&] {
        return layout.showsSpinner ? CompactPill::spinnerSize + CompactPill::spinnerGap : 0.0;
    };
    double room = width() - 2 * CompactPill::sideRoom - 2 * layout.insetX - spinnerRoom();
    // Take a longest word of 90 and a spinner. A width of 200 leaves 200 - 24 - 28 - 18 = 130,
    // which is enough. At 140 only 70 is left, but the narrow margins give 140 - 8 - 16 - 18 = 98,
    // so the spinner stays. At 120 they give 78, the spinner goes and 96 is free. At 100 even that
    // leaves 76, and the word is cut.
    if (room < widestWord) {
        layout.insetX = CompactPill::narrowInsetX;
        const auto narrowRoom = [&] {
            return width() - 2 * CompactPill::narrowSideRoom - 2 * layout.insetX - spinnerRoom();
        };
        if (narrowRoom() < widestWord) {
            layout.showsSpinner = false;
        }
        // No wider than the longest word, so that the plate keeps as much distance from the
        // window's sides as it can.
        room = std::min(widestWord, narrowRoom());
    }
    const double spinner = spinnerRoom();
    // A very narrow view can bring the room to zero or below, which no line of text could be laid
    // out in.
    room = std::max(1.0, room);
    layout.lines = StageCompactScreen::fittedLines(pill.text, font, static_cast<int>(room), 2);
    // Measured in a box far larger than the text and without a wrapping flag, so only the line
    // feeds set by fittedLines break it.
    const QRectF text = metrics.boundingRect(QRectF(0, 0, 10000, 1000), 0, layout.lines);
    // The plate closes around the words actually shown, which may be narrower than the room they
    // were given.
    const double w = std::ceil(std::min(text.width(), room)) + 2 * layout.insetX + spinner;
    const double h = std::ceil(std::max(text.height(), layout.showsSpinner ? double(CompactPill::spinnerSize) : 0.0)) +
                     2 * CompactPill::insetY;
    layout.frame = QRectF(width() / 2.0 - w / 2, height() / 2.0 - h / 2, w, h);
    return layout;
}

QPushButton* StageOverlayView::actionButton() const noexcept { return action_ ? action_->button() : nullptr; }

// The notice's buttons from left to right. They are sorted by position, so the answer follows the
// row as laid out and not the order in which the controls were made. The list is empty without a
// notice.
std::vector<QPushButton*> StageOverlayView::noticeButtons() const {
    std::vector<QPushButton*> buttons;
    if (noticeRow_) {
        auto controls = noticeRow_->findChildren<ConnectBusyButton*>(Qt::FindDirectChildrenOnly);
        std::sort(controls.begin(), controls.end(), [](ConnectBusyButton* a, ConnectBusyButton* b) { return a->x() < b->x(); });
        for (auto* control : controls) {
            buttons.push_back(control->button());
        }
    }
    return buttons;
}

// The one way out for presses of the gear and the screen's buttons. A request for the settings is
// answered by the callback given at construction, if there is one; other requests go to the model.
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
    // These point to widgets in the layout or nested inside them, so they are reset before those
    // widgets go.
    action_ = nullptr;
    noticeRow_ = nullptr;
    noticeProblem_ = nullptr;
    screenSpinner_ = nullptr;
    while (QLayoutItem* item = screenLayout_->takeAt(0)) {
        if (QWidget* child = item->widget()) {
            child->hide();
            // Deletion waits for the event loop, because a button's press may itself lead to a new
            // state and to this call while the button is still handling its click.
            child->deleteLater();
        }
        delete item;
    }
}

ConnectBusyButton* StageOverlayView::makeButton(const StageActionState& action, QWidget* parent) {
    // The callback holds its own copy of the request: the action belongs to a state that may be
    // replaced while the button still stands.
    auto* control = new ConnectBusyButton(
        TitledAction(action.title, true, action.isBusy, std::nullopt, [this, request = action.request] { press(request); }),
        ConnectBusyButton::Style::standard, true);
    // In the screen's dark appearance, which the control takes from its parent.
    control->setParent(parent);
    QPushButton* button = control->button();
    // The style's own margins leave the title almost touching the bezel: room on every side.
    button->setMinimumHeight(std::max(screenButtonHeight, button->fontMetrics().height() + 2 * screenButtonInsetY));
    // A title 80 wide needs 80 + 32 = 112 pixels, and a busy button the spinner's room on top. The
    // minimum is only ever raised, so a wider one set by the control is kept.
    const int room = button->fontMetrics().horizontalAdvance(button->text()) + 2 * screenButtonInsetX +
                     (action.isBusy ? ConnectBusyButton::spinnerRoom() : 0);
    button->setMinimumWidth(std::max(button->minimumWidth(), room));
    return control;
}

// Builds the full-size screen from top to bottom after emptying the last one. It builds even when
// the compact form will be shown, and placeScreen then hides the panel, so a change of scale needs
// no rebuild.
void StageOverlayView::showScreen(const StageScreenState& screen) {
    clearScreen();
    // The application's glyph: this machine's laptop beside the display it becomes.
    auto* glyph = ConnectAppGlyph::make(60, Qt::white);
    glyph->setParent(screenPanel_);
    screenLayout_->addWidget(glyph, 0, Qt::AlignHCenter);
    auto* title = makeLabel(screen.title, 26, false, screenPanel_);
    QFont titleFont = title->font();
    titleFont.setPixelSize(26);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    // The width is measured from the label's font, so this has to follow the change of size and
    // weight.
    fitWidthUpTo(*title, 664);
    screenLayout_->addWidget(title, 0, Qt::AlignHCenter);
    screenLayout_->addSpacing(1);
    if (screen.detail) {
        addDetail(*screen.detail);
    }
    if (screen.speedTest) {
        addSpeedTest(*screen.speedTest);
    }
    if (screen.notice) {
        addNotice(*screen.notice);
    }
    if (screen.action) {
        action_ = makeButton(*screen.action, screenPanel_);
        screenLayout_->addWidget(action_, 0, Qt::AlignCenter);
    }
}

QLabel* StageOverlayView::secondaryLabel(const std::string& text) {
    auto* label = makeLabel(text, 15, false, screenPanel_);
    QFont font = label->font();
    font.setPixelSize(15);
    label->setFont(font);
    fitWidthUpTo(*label, 664);
    label->setStyleSheet("color: rgba(235,235,245,153); background: transparent;");
    return label;
}

// A link becomes a label, with its symbol before it if it has one; a caption becomes a label;
// progress becomes a spinner.
void StageOverlayView::addDetail(const StageScreenState::Detail& detail) {
    std::visit(Overloaded{
                   [&](const StageScreenState::Detail::Link& link) {
                       if (!link.symbolName) {
                           screenLayout_->addWidget(secondaryLabel(link.text), 0, Qt::AlignHCenter);
                           return;
                       }
                       auto* row = new QWidget(screenPanel_);
                       auto* layout = new QHBoxLayout(row);
                       layout->setContentsMargins(2, 0, 0, 0);
                       layout->setSpacing(4);
                       layout->addWidget(ConnectSymbol::view(*link.symbolName, 15, ConnectSymbol::Weight::regular,
                                                               ConnectSymbol::Scale::small, QColor(235, 235, 245, 153)),
                                         0, Qt::AlignVCenter);
                       layout->addWidget(secondaryLabel(link.text), 0, Qt::AlignVCenter);
                       // Names the row as a whole, since the symbol beside the words carries no
                       // text of its own here.
                       row->setAccessibleName(QString::fromStdString(link.text));
                       screenLayout_->addWidget(row, 0, Qt::AlignHCenter);
                   },
                   [&](const StageScreenState::Detail::Caption& caption) {
                       screenLayout_->addWidget(secondaryLabel(caption.text), 0, Qt::AlignHCenter);
                   },
                   [&](const StageScreenState::Detail::Progress&) {
                       auto* spinner = new ConnectSpinner(16, screenPanel_);
                       lightOnDark(*spinner);
                       // Stopped (and so hidden) while another turns in its place, it keeps its room.
                       QSizePolicy policy = spinner->sizePolicy();
                       policy.setRetainSizeWhenHidden(true);
                       spinner->setSizePolicy(policy);
                       spinner->start();
                       screenLayout_->addWidget(spinner, 0, Qt::AlignHCenter);
                       // Kept so that placeScreen can stop it while the panel is hidden and start
                       // it again afterwards.
                       screenSpinner_ = spinner;
                   },
               },
               detail.value);
}

void StageOverlayView::addSpeedTest(const StageSpeedTestState& speedTest) {
    screenLayout_->addWidget(secondaryLabel(speedTest.caption), 0, Qt::AlignHCenter);
    screenLayout_->addSpacing(6);
    auto* bar = new QProgressBar(screenPanel_);
    bar->setRange(0, 1000);
    // NaN and infinities count as no progress, and other values are held between 0 and 1 before
    // rounding: 0.333 becomes 333 of 1000, and 1.2 a full bar.
    const double fraction = std::isfinite(speedTest.fraction) ? std::clamp(speedTest.fraction, 0.0, 1.0) : 0.0;
    bar->setValue(static_cast<int>(std::lround(fraction * 1000)));
    bar->setTextVisible(false);
    bar->setFixedWidth(260);
    bar->setAccessibleName(QString::fromStdString(speedTest.accessibilityLabel));
    screenLayout_->addWidget(bar, 0, Qt::AlignCenter);
}

void StageOverlayView::addNotice(const StageNoticeState& notice) {
    screenLayout_->addSpacing(10);
    auto* block = new QWidget(screenPanel_);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(14);
    blockLayout->addWidget(secondaryLabel(notice.message), 0, Qt::AlignHCenter);
    // The row is made even for a notice without actions, and noticeButtons then finds nothing in
    // it.
    noticeRow_ = new QWidget(block);
    auto* rowLayout = new QHBoxLayout(noticeRow_);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    // The secondary action stands left of the primary one.
    for (const auto* action : {&notice.secondaryAction, &notice.action}) {
        if (*action) {
            rowLayout->addWidget(makeButton(**action, noticeRow_));
        }
    }
    if (rowLayout->count() == 0) {
        // An empty row would otherwise be free to take height between the message and the problem.
        noticeRow_->setFixedHeight(0);
    }
    blockLayout->addWidget(noticeRow_, 0, Qt::AlignHCenter);
    // What a press could not do stands beneath the buttons, where the eye is after the press.
    if (notice.problem) {
        noticeProblem_ = secondaryLabel(*notice.problem);
        noticeProblem_->setObjectName(QStringLiteral("noticeProblem"));
        blockLayout->addWidget(noticeProblem_, 0, Qt::AlignHCenter);
    }
    screenLayout_->addWidget(block, 0, Qt::AlignHCenter);
}

// Brings the view up to the model's state for the bound computer. The gear and its label are
// refreshed at every call, because they can change while the content stays equal; the rest is done
// only for new content or a forced build.
void StageOverlayView::render(bool rebuild) {
    const auto& state = model_->state();
    const auto content = state.content(computer_);
    const bool isScreen = content && content->screen();
    gearButton_->setToolTip(QString::fromStdString(state.settingsLabel));
    gearButton_->setAccessibleName(QString::fromStdString(state.settingsLabel));
    showGear(isScreen && !isCompact());
    gearButton_->raise();
    compactScreen_->setShowsGear(gearVisible_);
    if (content == shown_ && !rebuild) {
        return;
    }
    // Read before shown_ is replaced, since it tells whether widgets of a former message screen
    // are still standing.
    const bool wasScreen = shown_ && shown_->screen();
    shown_ = content;
    const auto* picture = content ? content->picture() : nullptr;
    if (isScreen) {
        showScreen(*content->screen());
    } else if (wasScreen || !content) {
        clearScreen();
    }
    placeScreen();
    pictureLayer_->setVisible(picture != nullptr);
    if (picture) {
        pictureLayer_->setGeometry(rect());
        pictureLayer_->raise();
        toast_->update(picture->toast);
    }
    // From here on the parts are placed from shown_, which already holds the new content.
    placePillSpinner();
    placeAccessibleParts();
    refreshReadout();
    gearButton_->raise();
    update();
}

double StageOverlayView::gearOpacity() const {
    // The effect keeps its last value while the button is hidden, so a hidden gear is reported as
    // 0.
    return gearButton_->isVisible() ? gearOpacity_->opacity() : 0.0;
}

// Leaving the full-size message screen takes the gear away at once. While that screen shows, a
// change of gearVisible_ fades it in or out.
void StageOverlayView::showGear(bool onScreen) {
    if (!onScreen) {
        gearFade_->stop();
        gearRevealed_ = false;
        gearOpacity_->setOpacity(0);
        gearButton_->hide();
        return;
    }
    // Nothing new is asked for, and a fade already under way in this direction runs on
    // undisturbed. Without this return, each render would start it again.
    if (gearVisible_ == gearRevealed_) {
        return;
    }
    gearRevealed_ = gearVisible_;
    // A hidden gear takes no click, from the moment it starts to fade out.
    gearButton_->setAttribute(Qt::WA_TransparentForMouseEvents, !gearRevealed_);
    // Shown for a fade-out as well, or there would be nothing to see fading; the animation's end
    // hides it.
    gearButton_->show();
    gearFade_->stop();
    // Starts from the opacity reached so far: a fade-in turned back at 0.4 goes from 0.4 to 0
    // without a jump. Stopping the old fade does not emit finished, so the button is not hidden in
    // between.
    gearFade_->setStartValue(gearOpacity_->opacity());
    gearFade_->setEndValue(gearRevealed_ ? 1.0 : 0.0);
    gearFade_->start();
}

// The content stays the same, so nothing is rebuilt at full size; the parts are placed anew from
// shown_ and the new dimensions.
void StageOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    pictureLayer_->setGeometry(rect());
    placeScreen();
    placePillSpinner();
    placeAccessibleParts();
    refreshReadout();
}

// Paints one of three things: plain black behind a message or when there is no content, the dim
// layer with a pill, or nothing but a readout, which leaves the rest see-through.
void StageOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!shown_ || !shown_->picture()) {
        // Message screens stand on the stage background: opaque black.
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const auto& picture = *shown_->picture();
    if (picture.pill && isCompact()) {
        // The small window's pill is drawn at the window's own size, so that its words can be read.
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
        // The layout is there whenever the picture has a pill, which was checked just above.
        const CompactPillLayout pill = *compactPill();
        const QRectF& box = pill.frame;
        QPainterPath plate;
        plate.addRoundedRect(box, CompactPill::cornerRadius, CompactPill::cornerRadius);
        painter.fillPath(plate, QColor(38, 38, 40, 235));
        // The words begin after the inset and, if the spinner was kept, after its room, matching
        // where placePillSpinner puts it.
        const double textLeft =
            box.left() + pill.insetX + (pill.showsSpinner ? CompactPill::spinnerSize + CompactPill::spinnerGap : 0);
        painter.setPen(Qt::white);
        // The font compactPill measured with. The lines are already broken, so no wrapping is
        // asked for.
        painter.setFont(pillFont(font(), StageCompactScreen::smallestTextPixels));
        painter.drawText(QRectF(textLeft, box.top() + CompactPill::insetY, box.right() - pill.insetX - textLeft,
                                box.height() - 2 * CompactPill::insetY),
                         Qt::AlignLeft | Qt::AlignVCenter, pill.lines);
    }
    // Laid out at the full screen's size and drawn at the stage's zoom, so the small floating window
    // shows the stage as the full screen does.
    painter.scale(scale_, scale_);
    if (picture.pill && !isCompact()) {
        // The dim layer shows exactly while a pill shows.
        painter.fillRect(unscaledBounds(), QColor(0, 0, 0, 128));
        const QRectF box = *unscaledPillFrame();
        drawBubble(painter, box, QColor(38, 38, 40, 235));
        // With a spinner the words start 22 + 16 + 10 = 48 from the plate's left side, otherwise
        // 22.
        const double textLeft = box.left() + pillInsetX + (picture.pill->showsProgress ? pillSpinnerSize + pillSpinnerGap : 0);
        painter.setPen(Qt::white);
        painter.setFont(pillFont(font()));
        painter.drawText(QRectF(textLeft, box.top() + pillInsetY, box.right() - pillInsetX - textLeft, box.height() - 2 * pillInsetY),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, QString::fromStdString(picture.pill->text));
    }
    // The readout's position and image are used as they are, in the view's own pixels, so the zoom
    // must be off before it is drawn.
    painter.resetTransform();
    if (readout_ && !takeReadout_) {
        // No video view below takes the panel's picture: it is drawn here.
        painter.drawImage(readout_->at, readout_->image);
    }
}

} // namespace ov::ui
