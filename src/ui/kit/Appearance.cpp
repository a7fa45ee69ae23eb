#include "ui/kit/Appearance.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace ov::ui::Appearance {

namespace {

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
    font.setWeight(weight);
    return font;
}

QFont monospacedFont(double size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
    return font;
}

QColor overlay(const QPalette& palette, double darkAlpha, double lightAlpha) {
    return isDark(palette) ? withAlpha(Qt::white, darkAlpha) : withAlpha(Qt::black, lightAlpha);
}

QColor label(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::WindowText); }
QColor secondaryLabel(const QPalette& palette) { return withAlpha(label(palette), 0.55); }
QColor quaternaryLabel(const QPalette& palette) { return withAlpha(label(palette), 0.1); }
QColor disabledText(const QPalette& palette) { return withAlpha(label(palette), 0.3); }
QColor separator(const QPalette& palette) { return withAlpha(label(palette), 0.15); }
QColor link(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Link); }
QColor accent(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Highlight); }
QColor controlBackground(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Base); }
QColor green() { return QColor(52, 199, 89); }
QColor orange() { return QColor(255, 149, 0); }

void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::Text, colour);
        palette.setColor(group, QPalette::ButtonText, colour);
    }
    widget.setPalette(palette);
}

} // namespace ov::ui::Appearance
