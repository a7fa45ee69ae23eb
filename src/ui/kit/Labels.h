#pragma once

#include <QFont>

#include <optional>
#include <string>

class QColor;
class QLabel;
class QMessageBox;
class QWidget;

namespace ov::ui {

/// The labels of the windows: never editable or selectable, in the system font at an explicit
/// size and weight, in a semantic colour. A wrapping label breaks at word boundaries and is never
/// wider than its maximum width. Main thread only.
namespace Labels {

enum class Tone { label, secondary };

struct Style {
    double size = 13;
    QFont::Weight weight = QFont::Normal;
    Tone tone = Tone::label;
    Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter;
    /// Wraps at this width when set; one line otherwise.
    std::optional<int> wrapWidth;
};

QLabel* make(const std::string& text, const Style& style, QWidget* parent = nullptr);
/// Applies a tone to an existing label.
void setTone(QLabel& label, Tone tone);
QColor colour(const QWidget& widget, Tone tone);

/// Shows every text of an alert as it is, never as markup: its text and informative text. Call it
/// once the texts are set. Alerts may carry a computer's name or a system's error in their own words.
void keepPlain(QMessageBox& alert);

} // namespace Labels

} // namespace ov::ui
