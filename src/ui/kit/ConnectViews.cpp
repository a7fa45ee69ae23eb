#include "ui/kit/ConnectViews.h"

#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/Labels.h"
#include "ui/kit/ViewLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {


/// A horizontal row of views aligned on their first baselines.
QWidget* baselineRow(const std::vector<QWidget*>& views, int spacing) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views) {
        layout->addWidget(view, 0, Qt::AlignTop);
    }
    ViewLayout::alignOnFirstBaselines(views);
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return row;
}

} // namespace

double ConnectProgressBar::shownValue(double fraction) noexcept {
    if (!std::isfinite(fraction)) {
        return 0.0;
    }
    return std::clamp(fraction, 0.0, 1.0);
}

QProgressBar* ConnectProgressBar::make(double fraction, int width, const std::string& accessibilityLabel) {
    const double value = shownValue(fraction);
    auto* bar = new QProgressBar();
    // Whole percent steps: assistive technology reads the bar's value, which is then the percent
    // (halves away from zero); a step is less than a point of a bar's width.
    bar->setRange(0, 100);
    bar->setValue(static_cast<int>(std::lround(value * 100.0)));
    bar->setFixedWidth(width);
    bar->setTextVisible(false);
    bar->setAccessibleName(QString::fromStdString(accessibilityLabel));
    return bar;
}

QWidget* ConnectStatusLabel::make(const std::string& text, const std::optional<std::string>& symbol,
                                  const QColor& tint) {
    QLabel* label = Labels::make(text, {.size = 13, .tone = Labels::Tone::secondary});
    if (!symbol) {
        return label;
    }
    QWidget* mark = ConnectSymbol::view(*symbol, 13, ConnectSymbol::Weight::regular, ConnectSymbol::Scale::medium, tint);
    QWidget* row = baselineRow({mark, label}, 6);
    row->setAccessibleName(QString::fromStdString(text));
    return row;
}

QWidget* ConnectAppGlyph::make(double pointSize, const QColor& colour) {
    using ConnectSymbol::Scale;
    using ConnectSymbol::Weight;
    QWidget* laptop = ConnectSymbol::view("laptopcomputer", 0.72 * pointSize, Weight::light, Scale::medium, colour);
    QWidget* display = ConnectSymbol::view("display", pointSize, Weight::light, Scale::medium, colour);
    // A box layout takes no negative spacing, so the two symbols touch instead of overlapping.
    QWidget* row = baselineRow({laptop, display}, 0);
    row->setAccessibleName(QString());
    return row;
}

} // namespace ov::ui
