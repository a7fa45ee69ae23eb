/*
 * Lays a stage message out as a centred column of labels for a small window, with a gear in the
 * corner outside that column. A new screen or a new size leads to rebuild, which empties the
 * column and tries ever smaller contents until one fits the height. Text is broken and cut before
 * it reaches a label, so a label's own wrapping has nothing left to decide. The content depends on
 * the width it was built at, which is why a resize builds it anew.
 */
#include "ui/stage/StageCompactScreen.h"

#include "core/common/Overloaded.h"
#include "ui/kit/ConnectSpinner.h"
#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/ConnectViews.h"
#include "ui/kit/ConnectWrappingLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace ov::ui {

using namespace presentation;

namespace stage_compact_screen {

constexpr int sideMargin = 16;
constexpr int endMargin = 12;
constexpr int spacing = 6;
constexpr double glyphPointSize = 24;
constexpr int spinnerDiameter = 14;
constexpr int speedTestBarWidth = 160;
constexpr int speedTestBarHeight = 8;
constexpr double gearPointSize = 15;
constexpr int gearInset = 8;

const QColor& secondaryColour() {
    // Kept static so that callers can hold the reference. An alpha of 153 out of 255 is 60 per
    // cent.
    static const QColor colour(235, 235, 245, 153);
    return colour;
}

} // namespace stage_compact_screen

namespace scs = stage_compact_screen;

// Lets QTextLayout choose the breaks, then cuts the pieces out of the text itself. With room for 2
// lines and words that need 3, the first line is taken as laid out and the second receives
// everything from its start onwards, elided to the width. `lines` must be at least 1: the count
// starts there, so a smaller value would never be met and would set no limit.
QString StageCompactScreen::fittedLines(const std::string& words, const QFont& font, int width, int lines) {
    QString text = QString::fromStdString(words);
    // A line feed in the words is kept as a break of its own.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // Lines break between words only: a word broken in two ("Connecti / on") reads as two others.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    for (int count = 1;; ++count) {
        QTextLine line = layout.createLine();
        // The text has run out before the limit: fewer lines than allowed are returned, and none
        // for empty words.
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (count == lines) {
            // The rest may still hold breaks of its own. They become spaces, so that the last line
            // stays one line and the ellipsis falls at its end.
            const QString rest = text.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            shown.push_back(metrics.elidedText(rest.trimmed(), Qt::ElideRight, width));
            break;
        }
        // A word wider than the line stands alone on it, cut short.
        const QString words = text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
        shown.push_back(metrics.elidedText(words, Qt::ElideRight, width));
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

StageCompactScreen::StageCompactScreen(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(scs::sideMargin, scs::endMargin, scs::sideMargin, scs::endMargin);
    column_->setSpacing(scs::spacing);
    column_->setAlignment(Qt::AlignCenter);
    gear_ = ConnectSymbol::view("gearshape", scs::gearPointSize, ConnectSymbol::Weight::regular,
                                ConnectSymbol::Scale::medium, scs::secondaryColour());
    // A child of the screen but not an item of the column, so clear() leaves it alone and a
    // rebuild keeps it.
    gear_->setParent(this);
    gear_->setAttribute(Qt::WA_TransparentForMouseEvents);
    gear_->hide();
}

void StageCompactScreen::setScreen(const StageScreenState& screen) {
    // An equal screen keeps its widgets, and with them a turning spinner that a rebuild would
    // start afresh.
    if (screen_ == screen) {
        return;
    }
    screen_ = screen;
    rebuild();
}

void StageCompactScreen::setShowsGear(bool shows) {
    showsGear_ = shows;
    gear_->setVisible(shows);
    placeGear();
}

void StageCompactScreen::placeGear() {
    gear_->adjustSize();
    // Measured from the bottom right corner: in a window 320 wide, a gear 15 wide starts at 320 -
    // 8 - 15 = 297. The size must be adjusted first, since both coordinates depend on it.
    gear_->move(width() - scs::gearInset - gear_->width(), height() - scs::gearInset - gear_->height());
    gear_->raise();
}

void StageCompactScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The size last built for is compared, so a resize that setScreen has already built for costs
    // nothing. The gear is placed after the rebuild and thereby raised above the new labels.
    if (width() != builtWidth_ || height() != builtHeight_) {
        rebuild();
    }
    placeGear();
}

void StageCompactScreen::clear() {
    // The spinner is one of the column's widgets and goes with them; the pointer must not outlive
    // it.
    spinner_ = nullptr;
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* child = item->widget()) {
            // deleteLater works only when the event loop runs again. Until then the old widget
            // would still be drawn among the new ones, so it is hidden at once.
            child->hide();
            child->deleteLater();
        }
        delete item;
    }
}

void StageCompactScreen::rebuild() {
    // The size is noted even with no screen to show, and before anything is built.
    builtWidth_ = width();
    builtHeight_ = height();
    clear();
    if (!screen_) {
        return;
    }
    // The words come first: in a window too low for everything the glyph goes, then the notice's
    // further lines.
    constexpr std::array<std::pair<bool, int>, 4> tries{{{true, 3}, {false, 3}, {false, 2}, {false, 1}}};
    for (const auto& [glyph, noticeLines] : tries) {
        build(glyph, noticeLines);
        // The first content whose height fits is kept. One that is too tall is emptied out before
        // the next try, or the two would stand in the column together.
        if (column_->totalSizeHint().height() <= height()) {
            return;
        }
        clear();
    }
    // Nothing fitted. The smallest content is built again and stays, even though the window cuts
    // it.
    build(false, 1);
}

QLabel* StageCompactScreen::text(const std::string& words, int pixels, bool title, int lines) {
    // The width less both margins, at least one pixel, because a window narrower than 32 pixels
    // would otherwise give a line no width or a negative one.
    const int room = std::max(1, width() - 2 * scs::sideMargin);
    QFont font = this->font();
    font.setPixelSize(pixels);
    font.setWeight(title ? QFont::Medium : QFont::Normal);
    const QString fitted = fittedLines(words, font, room, lines);
    auto* label = new ConnectWrappingLabel(fitted.toStdString(), pixels, false, title ? QColor(Qt::white) : scs::secondaryColour(),
                                           Qt::AlignHCenter, room, this);
    // The same font the words were fitted with, weight included: in another weight the broken
    // lines could come out wider than the room they were measured for.
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The whole words stay for assistive technology, whatever the lines cut.
    label->setAccessibleName(QString::fromStdString(words));
    return label;
}

// Needs a screen in screen_ and an empty column; rebuild sees to both. Widgets are added from top
// to bottom, so the order of the code is the order on the window.
void StageCompactScreen::build(bool glyph, int noticeLines) {
    const StageScreenState& screen = *screen_;
    showsGlyph_ = glyph;
    if (glyph) {
        QWidget* mark = ConnectAppGlyph::make(scs::glyphPointSize, Qt::white);
        mark->setParent(this);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        column_->addWidget(mark, 0, Qt::AlignHCenter);
    }
    column_->addWidget(text(screen.title, titlePixels, true, 2), 0, Qt::AlignHCenter);
    if (screen.detail) {
        std::visit(Overloaded{
                       [&](const StageScreenState::Detail::Link& link) {
                           QLabel* words = text(link.text, smallestTextPixels, false, 2);
                           if (!link.symbolName) {
                               column_->addWidget(words, 0, Qt::AlignHCenter);
                               return;
                           }
                           auto* row = new QWidget(this);
                           row->setAttribute(Qt::WA_TransparentForMouseEvents);
                           auto* layout = new QHBoxLayout(row);
                           layout->setContentsMargins(0, 0, 0, 0);
                           layout->setSpacing(4);
                           layout->addWidget(ConnectSymbol::view(*link.symbolName, smallestTextPixels,
                                                                 ConnectSymbol::Weight::regular,
                                                                 ConnectSymbol::Scale::small, scs::secondaryColour()),
                                             0, Qt::AlignTop);
                           // text() made the label a child of the whole screen and fitted it to
                           // the full width; it moves into the row and is fitted again below.
                           words->setParent(row);
                           // The symbol takes some of the line: the words wrap in what is left.
                           const int symbolRoom = smallestTextPixels + 4;
                           // The symbol is reckoned as wide as the type is high, plus the row's
                           // spacing: 13 + 4 = 17. In a window 200 wide the words get 200 - 32 -
                           // 17 = 151 pixels. They are fitted from the link's own text, not from
                           // the label's, which may already be cut.
                           words->setText(fittedLines(link.text, words->font(),
                                                           std::max(1, width() - 2 * scs::sideMargin - symbolRoom), 2));
                           words->setMaximumWidth(std::max(1, width() - 2 * scs::sideMargin - symbolRoom));
                           layout->addWidget(words, 0, Qt::AlignVCenter);
                           row->setAccessibleName(QString::fromStdString(link.text));
                           column_->addWidget(row, 0, Qt::AlignHCenter);
                       },
                       [&](const StageScreenState::Detail::Caption& caption) {
                           column_->addWidget(text(caption.text, smallestTextPixels, false, 2), 0, Qt::AlignHCenter);
                       },
                       [&](const StageScreenState::Detail::Progress&) {
                           spinner_ = new ConnectSpinner(scs::spinnerDiameter, this);
                           QPalette palette = spinner_->palette();
                           palette.setColor(QPalette::WindowText, Qt::white);
                           spinner_->setPalette(palette);
                           spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
                           spinner_->start();
                           column_->addWidget(spinner_, 0, Qt::AlignHCenter);
                       },
                   },
                   screen.detail->value);
    }
    if (screen.speedTest) {
        column_->addWidget(text(screen.speedTest->caption, smallestTextPixels, false, 1), 0, Qt::AlignHCenter);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 1000);
        // The finite check comes first because clamp lets a NaN through, and rounding that to an
        // integer has no defined result. The bar counts in thousandths, so 0.4567 shows as 457.
        const double fraction =
            std::isfinite(screen.speedTest->fraction) ? std::clamp(screen.speedTest->fraction, 0.0, 1.0) : 0.0;
        bar->setValue(static_cast<int>(std::lround(fraction * 1000)));
        bar->setTextVisible(false);
        // The bar shrinks with the window: one 120 wide leaves it 120 - 32 = 88 pixels instead of
        // 160.
        bar->setFixedSize(std::min(scs::speedTestBarWidth, std::max(1, width() - 2 * scs::sideMargin)),
                          scs::speedTestBarHeight);
        bar->setAccessibleName(QString::fromStdString(screen.speedTest->accessibilityLabel));
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        column_->addWidget(bar, 0, Qt::AlignHCenter);
    }
    if (screen.notice) {
        column_->addSpacing(scs::spacing);
        column_->addWidget(text(screen.notice->message, smallestTextPixels, false, noticeLines), 0, Qt::AlignHCenter);
    }
    // Lays the column out now instead of at the next turn of the event loop, so that rebuild
    // measures this content and not a height remembered from the last one.
    column_->invalidate();
    column_->activate();
}

} // namespace ov::ui
