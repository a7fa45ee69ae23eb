/*
 * Shows one timed message at the top of a parent widget. update stores an item, measures it and
 * starts its expiry timer; a changed wish to be seen goes through setVisibleAnimated, whose
 * animation drives opacity_ and top_ and calls place at each step. Sizes and top_ are kept before
 * the zoom, and scale_ is applied only when the widget is placed, sized or painted. Measuring and
 * painting therefore have to use the same fonts, gaps and insets.
 */
#include "ui/stage/ConnectToastView.h"

#include "presentation/shared/ToastSchedule.h"
#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/DesktopMotion.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace ov::ui {

using presentation::StageToastItem;
namespace ToastSchedule = presentation::ToastSchedule;

namespace {

// Lengths before the zoom. naturalSize, drawnText and paintEvent share the inset and the gaps, so
// a change here moves the measured and the drawn layout together.
constexpr int toastSideInset = 20;
constexpr int toastSymbolGap = 8;
constexpr int toastLineGap = 2;
constexpr int toastSymbolPoints = 15;
constexpr int toastHintWidth = 440;
constexpr int toastSideMargin = 24;

/// The toast's symbol image (none for a name without a drawing: the toast shows its text alone).
std::optional<ConnectSymbol::Image> toastSymbol(const std::string& name) {
    return ConnectSymbol::symbol(name, toastSymbolPoints, ConnectSymbol::Weight::regular, ConnectSymbol::Scale::medium);
}

QFont toastFont(const QFont& base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

/// A QTimer counts milliseconds in an int: longer times wait as long as it can.
int toastTimerMilliseconds(std::uint64_t nanoseconds) {
    // The division drops any part below a millisecond. The limit is applied before the cast, since
    // a larger count would not fit the int; it is about 24.8 days.
    const std::uint64_t milliseconds = nanoseconds / 1'000'000;
    return static_cast<int>(std::min<std::uint64_t>(milliseconds, INT_MAX));
}

} // namespace

// A parent given here is not watched for resizing; only attach installs the event filter.
ConnectToastView::ConnectToastView(std::optional<double> visibleFor, QWidget* parent)
    : QWidget(parent), visibleFor_(visibleFor) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    expiry_ = new QTimer(this);
    expiry_->setSingleShot(true);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(animationMilliseconds);
    // The animation runs a plain progress from 0 to 1, which setVisibleAnimated maps to opacity
    // and position for each transition.
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    // Hiding explicitly keeps Qt from showing the toast along with its parent.
    QWidget::setVisible(false);
}

void ConnectToastView::attach(QWidget* parent) {
    // Without this the former parent would go on sending its events through this filter. The new
    // parent must not be null, as it is used right after setParent.
    if (parentWidget()) {
        parentWidget()->removeEventFilter(this);
    }
    setParent(parent);
    parent->installEventFilter(this);
    // setParent hides a widget, so a toast that was on screen has to be shown again.
    QWidget::setVisible(wantsVisible_);
    place();
}

bool ConnectToastView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The parent already has its new size when the resize event arrives, so place can read it.
        // The event is passed on, not consumed.
        place();
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<std::int64_t> ConnectToastView::expiryMilliseconds() const {
    if (!expiry_->isActive()) {
        return std::nullopt;
    }
    // This is the whole time the timer was started with, not what remains of it.
    return expiry_->interval();
}

QSize ConnectToastView::sizeHint() const {
    const QSize natural = naturalSize();
    // Rounded up: a toast a fraction of a pixel narrower than its line would cut it.
    return {static_cast<int>(std::ceil(natural.width() * scale_ - 1e-9)),
            static_cast<int>(std::ceil(natural.height() * scale_ - 1e-9))};
}

void ConnectToastView::setScale(double scale) {
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // values.
    if (!(scale > 0) || scale == scale_) {
        return;
    }
    scale_ = scale;
    place();
    // Qualified because this class's own update, which takes an item, hides the repaint request of
    // QWidget.
    QWidget::update();
}

double ConnectToastView::hintHeight() const {
    if (!item_ || !item_->hint) {
        return 0;
    }
    const QFontMetricsF hint(toastFont(font(), 11), this);
    const QRectF bounds =
        hint.boundingRect(QRectF(0, 0, toastHintWidth, 1000), Qt::TextWordWrap, QString::fromStdString(*item_->hint));
    return std::min(bounds.height(), 2 * hint.lineSpacing());
}

QSize ConnectToastView::naturalSize() const {
    if (!item_) {
        return {0, 0};
    }
    // Measured exactly as it is drawn, fractions of a pixel rounded up: a width rounded to the
    // nearest pixel may fall short of the text's own, which the drawing then cuts.
    const QFontMetricsF text(toastFont(font(), 15), this);
    int contentWidth = static_cast<int>(std::ceil(text.horizontalAdvance(QString::fromStdString(item_->text))));
    int contentHeight = static_cast<int>(std::ceil(text.height()));
    if (item_->hint) {
        const QFontMetricsF hint(toastFont(font(), 11), this);
        const QRectF bounds = hint.boundingRect(QRectF(0, 0, toastHintWidth, 1000), Qt::TextWordWrap,
                                                QString::fromStdString(*item_->hint));
        // The toast is as wide as its widest row, while the row heights add up. Hint and shortcut
        // count for at most 440, so only the main line can make the content wider than that.
        contentWidth = std::max(contentWidth, static_cast<int>(std::ceil(std::min<double>(bounds.width(), toastHintWidth))));
        contentHeight += toastLineGap + static_cast<int>(std::ceil(hintHeight()));
    }
    if (item_->shortcut) {
        const QFontMetricsF row(toastFont(font(), 11), this);
        const double width = row.horizontalAdvance(QString::fromStdString(*item_->shortcut));
        contentWidth = std::max(contentWidth, static_cast<int>(std::ceil(std::min<double>(width, toastHintWidth))));
        contentHeight += toastLineGap + static_cast<int>(std::ceil(row.height()));
    }
    if (item_->symbolName) {
        if (const auto symbol = toastSymbol(*item_->symbolName)) {
            contentWidth += static_cast<int>(std::ceil(symbol->size.width())) + toastSymbolGap;
        }
    }
    return {contentWidth + 2 * toastSideInset, contentHeight + 2 * verticalInset()};
}

void ConnectToastView::place() {
    const QWidget* parent = parentWidget();
    if (!parent) {
        return;
    }
    const QSize wanted = sizeHint();
    const int margin = static_cast<int>(std::lround(toastSideMargin * scale_));
    // In a parent 400 wide at zoom 1, a toast wanting 500 gets 400 - 48 = 352 and starts at x 24.
    // The inner maximum keeps the width from going negative in a very narrow parent.
    const int width = std::min(wanted.width(), std::max(0, parent->width() - 2 * margin));
    setGeometry((parent->width() - width) / 2, static_cast<int>(std::lround(top_ * scale_)), width, wanted.height());
}

void ConnectToastView::update(const std::optional<StageToastItem>& item) {
    if (item == item_) {
        return;
    }
    item_ = item;
    expiry_->stop();
    // Each item connects its own handler, so the previous one must go first, or it would run on
    // the next timeout and mark an old item as expired.
    QObject::disconnect(expiry_, nullptr, this, nullptr);
    if (!item) {
        // Forgetting the expired item here is what lets the same item show again after a gap.
        expired_.reset();
        setVisibleAnimated(false);
        return;
    }
    setAccessibleName(QString::fromStdString((item->hint ? item->text + "\n" + *item->hint : item->text) +
                                             (item->shortcut ? "\n" + *item->shortcut : std::string())));
    // Done before the visibility call, which returns at once when the toast is already up; a new
    // text still needs its new size.
    place();
    QWidget::update();
    setVisibleAnimated(ToastSchedule::visibleItem(item, expired_).has_value());
    const double seconds = visibleFor_.value_or(ToastSchedule::duration(item->hint.has_value()));
    const auto nanoseconds = ToastSchedule::nanoseconds(seconds);
    // Without a usable duration no timer runs, and the item stays until update is given something
    // else.
    if (!nanoseconds) {
        return;
    }
    // The timer is the toast's child: it cannot fire once the toast is gone, and stopping it for
    // the next item is its cancellation.
    QObject::connect(expiry_, &QTimer::timeout, this, [this, shown = *item] { expire(shown); });
    expiry_->start(toastTimerMilliseconds(*nanoseconds));
}

void ConnectToastView::expire(const StageToastItem& item) {
    // Remembered so that update can tell an item that has had its time. item_ stays set, which
    // leaves paintEvent something to draw during the fade-out.
    expired_ = item;
    if (item_ == item) {
        setVisibleAnimated(false);
    }
}

void ConnectToastView::setVisibleAnimated(bool visible) {
    // Compares the target, not what is on screen, so repeating a request in mid-fade does not
    // restart it.
    if (visible == wantsVisible_) {
        return;
    }
    wantsVisible_ = visible;
    const bool reduces = DesktopMotion::reducesMotion();
    animation_->stop();
    // The old handlers hold the start and end values of the previous transition and would
    // overwrite opacity_ and top_ beside the new ones.
    QObject::disconnect(animation_, nullptr, this, nullptr);
    if (visible) {
        // The start position is set and placed before the widget is shown, so it does not appear
        // first at the place it last had.
        top_ = reduces ? shownTop : hiddenTop;
        place();
        QWidget::setVisible(true);
    }
    // The fade starts from the present opacity: a toast called back at 0.4 on its way out rises
    // from 0.4 to 1 without a jump to 0.
    const double fromOpacity = opacity_;
    const int fromTop = top_;
    const double toOpacity = visible ? 1 : 0;
    const int toTop = reduces ? shownTop : (visible ? shownTop : hiddenTop);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double t = value.toDouble();
        opacity_ = fromOpacity + (toOpacity - fromOpacity) * t;
        // Halfway through an entrance, top_ is -8 + 32 * 0.5 = 8. With reduced motion an entrance
        // starts and ends at 24, so only the opacity changes.
        top_ = static_cast<int>(std::lround(fromTop + (toTop - fromTop) * t));
        place();
        QWidget::update();
    });
    QObject::connect(animation_, &QVariantAnimation::finished, this, [this] {
        // The widget is hidden only after the fade-out has ended; hiding it earlier would cut the
        // animation off.
        if (!wantsVisible_) {
            QWidget::setVisible(false);
        }
    });
    animation_->start();
}

QString ConnectToastView::drawnText() const {
    if (!item_) {
        return {};
    }
    const QFontMetricsF metrics(toastFont(font(), 15), this);
    double x = toastSideInset;
    if (const auto symbol = item_->symbolName ? toastSymbol(*item_->symbolName) : std::nullopt) {
        x += symbol->size.width() + toastSymbolGap;
    }
    // The room of the line as laid out; the pixel the zoom rounds up adds none.
    const double laidOut = std::min<double>(naturalSize().width(), width() / scale_);
    // A natural width of 251 at zoom 0.5 becomes 126 pixels, which is 252 before the zoom. The
    // smaller 251 counts, leaving 211 for a line without a symbol.
    const double textWidth = laidOut - x - toastSideInset;
    const QString whole = QString::fromStdString(item_->text);
    const auto& name = item_->name;
    // The name's start and length count bytes of the UTF-8 text, so the pieces are cut before they
    // become QStrings. A missing, empty or overrunning range, or a line that fits, is handled as
    // one whole.
    if (!name || name->length == 0 || name->start + name->length > item_->text.size() ||
        metrics.horizontalAdvance(whole) <= textWidth) {
        return metrics.elidedText(whole, Qt::ElideRight, textWidth);
    }
    // A line that names a computer gives up its name's end first: its own words stay whole.
    const std::string_view text = item_->text;
    const QString before = QString::fromUtf8(text.substr(0, name->start));
    const QString after = QString::fromUtf8(text.substr(name->start + name->length));
    // With 200 for the line, 90 for the words before and 30 for those after, the name gets 80.
    const double room = textWidth - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
    const QString shortened =
        metrics.elidedText(QString::fromUtf8(text.substr(name->start, name->length)), Qt::ElideRight, room);
    // When the other words leave no room for even a shortened name, the line is cut at its end
    // like any other.
    if (shortened.isEmpty()) {
        return metrics.elidedText(whole, Qt::ElideRight, textWidth);
    }
    return before + shortened + after;
}

void ConnectToastView::paintEvent(QPaintEvent*) {
    if (!item_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    // Laid out at the full screen's size and drawn at the stage's zoom.
    painter.scale(scale_, scale_);
    // Dividing by the zoom undoes the painter's scale: 200 pixels at zoom 0.5 are 400 units here.
    const QRectF bounds(0, 0, width() / scale_, height() / scale_);
    // The outline is centred on the path, so the inset keeps its outer half inside the widget.
    const QRectF plate = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height makes the ends full semicircles; a plate with a hint is taller and takes a
    // fixed radius.
    const double radius = isCapsule() ? plate.height() / 2 : 18;
    QPainterPath path;
    path.addRoundedRect(plate, radius, radius);
    painter.fillPath(path, QColor(38, 38, 40, 235));
    painter.setPen(QPen(QColor(255, 255, 255, 20), 0.5));
    painter.drawPath(path);

    const QFont text = toastFont(font(), 15);
    const QFontMetricsF textMetrics(text, this);
    double x = toastSideInset;
    const double top = verticalInset();
    if (const auto symbol = item_->symbolName ? toastSymbol(*item_->symbolName) : std::nullopt) {
        const QSizeF size = symbol->size;
        // The symbol is centred on the main line alone, whatever rows follow: an 18-high line and
        // a 14-high symbol put it 2 below the top.
        const double y = top + (textMetrics.height() - size.height()) / 2;
        symbol->draw(painter, QRectF(QPointF(x, y), size), Qt::white);
        x += size.width() + toastSymbolGap;
    }
    const double textWidth = bounds.width() - x - toastSideInset;
    painter.setFont(text);
    painter.setPen(Qt::white);
    // drawnText has already shortened the line for this width, using the same font and symbol
    // offset; both must change together.
    painter.drawText(QRectF(x, top, textWidth, textMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, drawnText());
    double rowTop = top + textMetrics.height();
    const QFont small = toastFont(font(), 11);
    if (item_->hint) {
        painter.setFont(small);
        painter.setPen(QColor(235, 235, 245, 153));
        // Rows advance by the same gaps and heights that naturalSize added up, otherwise the last
        // one would run into the bottom inset.
        rowTop += toastLineGap;
        // The rectangle is at most two lines high, and drawText clips to it, so a longer hint
        // loses its further lines.
        painter.drawText(QRectF(x, rowTop, textWidth, hintHeight()), Qt::AlignLeft | Qt::TextWordWrap,
                         QString::fromStdString(*item_->hint));
        rowTop += hintHeight();
    }
    if (item_->shortcut) {
        // The keyboard-shortcut row: the way back to this machine's keyboard and mouse.
        painter.setFont(small);
        painter.setPen(QColor(255, 255, 255, 220));
        rowTop += toastLineGap;
        // The shortcut stays on one row and is shortened at its end, unlike the hint, which wraps.
        const QFontMetricsF row(small, this);
        painter.drawText(QRectF(x, rowTop, textWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         row.elidedText(QString::fromStdString(*item_->shortcut), Qt::ElideRight, textWidth));
    }
}

} // namespace ov::ui
