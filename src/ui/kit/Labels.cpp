#include "ui/kit/Labels.h"

#include "ui/kit/Appearance.h"

#include <QLabel>
#include <QMessageBox>

namespace ov::ui::Labels {

QColor colour(const QWidget& widget, Tone tone) {
    return tone == Tone::label ? Appearance::label(widget.palette()) : Appearance::secondaryLabel(widget.palette());
}

void setTone(QLabel& label, Tone tone) { Appearance::setTextColour(label, colour(label, tone)); }

QLabel* make(const std::string& text, const Style& style, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(Appearance::systemFont(style.size, style.weight));
    label->setAlignment(style.alignment);
    setTone(*label, style.tone);
    if (style.wrapWidth) {
        // A wrapping label is as tall as its lines at the width a layout gives it: its own size
        // hint is for a width of its choosing, often narrower, which would give it the height of
        // more lines than it draws. A size policy set after the word wrap would drop that.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
        label->setWordWrap(true);
        label->setMaximumWidth(*style.wrapWidth);
    } else {
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    return label;
}

void keepPlain(QMessageBox& alert) {
    alert.setTextFormat(Qt::PlainText);
    // The informative text has a label of its own, made when it is first set.
    for (auto* label : alert.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
}

} // namespace ov::ui::Labels
