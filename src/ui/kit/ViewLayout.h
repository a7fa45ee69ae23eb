#pragma once

#include <QMargins>

#include <vector>

class QLabel;
class QWidget;

namespace ov::ui {

/// The two layout operations every window uses, and first-baseline alignment for rows of text
/// and symbols. Main thread only.
namespace ViewLayout {

struct Insets {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

/// Puts `view` into `container` so that its edges follow the container's, `insets` inside them.
/// The container gets a one-cell layout on first use; later views pinned or centred into the same
/// container share that cell (and its insets).
void pin(QWidget& view, QWidget& container, Insets insets);
/// Puts `view` into `container`, centred on both axes, at its own size.
void centred(QWidget& view, QWidget& container);

/// Distance from a widget's top edge to the baseline of its first line of text (labels) or of its
/// symbol (symbol views); 0 for anything else.
double firstBaselineOffsetFromTop(const QWidget& view);
/// Gives each of `views` (meant to sit top-aligned in one row) the top margin that puts their
/// first baselines on one line.
void alignOnFirstBaselines(const std::vector<QWidget*>& views);

} // namespace ViewLayout

} // namespace ov::ui
