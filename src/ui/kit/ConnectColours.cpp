/*
 * Derives the themed colours from the palette's current group, so a disabled or inactive widget's
 * palette can give other colours than an active one's.
 */
#include "ui/kit/ConnectColours.h"

#include <QPalette>

#include <algorithm>

namespace ov::ui {

QColor ConnectColours::label(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QColor ConnectColours::secondaryLabel(const QPalette& palette) {
    return withAlphaScaled(palette.color(QPalette::WindowText), 0.55);
}

QColor ConnectColours::separator(const QPalette& palette) {
    return withAlphaScaled(palette.color(QPalette::WindowText), 0.15);
}

QColor ConnectColours::controlBackground(const QPalette& palette) { return palette.color(QPalette::Base); }

QColor ConnectColours::controlAccent(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QColor ConnectColours::withAlphaScaled(QColor colour, double factor) {
    // Scales the existing alpha: 0.5 times 0.55 gives 0.275. The clamp keeps a factor above 1
    // within the range Qt accepts.
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * factor, 0.0, 1.0)));
    return colour;
}

} // namespace ov::ui
