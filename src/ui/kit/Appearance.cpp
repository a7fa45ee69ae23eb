/*
 * Looks up colours and fonts at the moment of the call and keeps nothing, so a colour fetched
 * before a theme change stays as it was until asked for again. The readers take a palette and
 * return plain values; the two setters at the end copy a widget's palette, change some roles and
 * write it back. Roles they leave alone keep the widget's earlier colours.
 */
#include "ui/kit/Appearance.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace ov::ui::Appearance {

namespace {

// Replaces the alpha instead of scaling it: a colour already at 0.5 comes back at 0.55 for
// `secondaryLabel`, not at 0.275.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

// HSL lightness is the mean of the largest and smallest channel: (72, 72, 74) gives about 0.29,
// dark. Exactly 0.5 counts as light.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    // Rounds half up, so 12.5 becomes 13. The floor of 1 is needed because Qt rejects a pixel size
    // of zero or less.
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

// The Active group is named so that text keeps its colour when the window loses focus.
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

void applyDark(QWidget& widget) {
    QPalette palette = widget.palette();
    const QColor text(255, 255, 255);
    const QColor face(72, 72, 74);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, Qt::black);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, QColor(30, 30, 32));
        palette.setColor(group, QPalette::AlternateBase, QColor(44, 44, 46));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, face);
        palette.setColor(group, QPalette::ButtonText, text);
        // The edge shades derive from `face`: `lighter(150)` multiplies its brightness by 1.5 (74
        // to 111), `darker(130)` divides it by 1.3 (74 to about 57).
        palette.setColor(group, QPalette::Light, face.lighter(150));
        palette.setColor(group, QPalette::Midlight, face.lighter(125));
        palette.setColor(group, QPalette::Mid, face.darker(130));
        palette.setColor(group, QPalette::Dark, face.darker(160));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::ToolTipBase, QColor(44, 44, 46));
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 100));
    }
    // Alpha 77 of 255 is about 0.3, the strength `disabledText` uses.
    const QColor dimmed(255, 255, 255, 77);
    palette.setColor(QPalette::Disabled, QPalette::Window, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(52, 52, 54));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(30, 30, 32));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, dimmed);
    }
    widget.setPalette(palette);
}

void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    // Disabled is not written, so disabled text keeps the colour it had. Three roles are set
    // because labels, text fields and buttons each read a different one.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::Text, colour);
        palette.setColor(group, QPalette::ButtonText, colour);
    }
    widget.setPalette(palette);
}

} // namespace ov::ui::Appearance
