/*
 * Places views in a one-cell grid and lines up rows of text and symbols by their first baselines.
 * Alignment works through top contents margins alone, so it overwrites a view's own top margin and
 * must be repeated when a font or image changes.
 */
#include "ui/kit/ViewLayout.h"

#include "ui/kit/ConnectSymbolView.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace ov::ui::ViewLayout {

namespace {

QGridLayout& cellOf(QWidget& container, const Insets& insets) {
    // An existing grid is returned as it is, so only the first call's insets count.
    if (auto* grid = qobject_cast<QGridLayout*>(container.layout())) {
        return *grid;
    }
    auto* grid = new QGridLayout(&container);
    grid->setContentsMargins(insets.left, insets.top, insets.right, insets.bottom);
    grid->setSpacing(0);
    return *grid;
}

} // namespace

void pin(QWidget& view, QWidget& container, Insets insets) { cellOf(container, insets).addWidget(&view, 0, 0); }

void centred(QWidget& view, QWidget& container) { cellOf(container, {}).addWidget(&view, 0, 0, Qt::AlignCenter); }

double firstBaselineOffsetFromTop(const QWidget& view) {
    // ConnectSymbolView declares no Q_OBJECT, which qobject_cast needs, hence dynamic_cast.
    if (const auto* symbol = dynamic_cast<const ConnectSymbolView*>(&view)) {
        return symbol->contentsMargins().top() + symbol->firstBaselineOffsetFromTop();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&view)) {
        return label->contentsMargins().top() + label->margin() + QFontMetricsF(label->font()).ascent();
    }
    return 0.0;
}

void alignOnFirstBaselines(const std::vector<QWidget*>& views) {
    double lowest = 0.0;
    for (QWidget* view : views) {
        QMargins margins = view->contentsMargins();
        // Old top margins are cleared before measuring; otherwise a second call would count the
        // first call's shift.
        margins.setTop(0);
        view->setContentsMargins(margins);
        lowest = std::max(lowest, firstBaselineOffsetFromTop(*view));
    }
    for (QWidget* view : views) {
        QMargins margins = view->contentsMargins();
        // The deepest baseline stays put and the others move down to it: offsets of 13 and 10 get
        // margins of 0 and 3.
        margins.setTop(static_cast<int>(std::lround(lowest - firstBaselineOffsetFromTop(*view))));
        view->setContentsMargins(margins);
    }
}

} // namespace ov::ui::ViewLayout
