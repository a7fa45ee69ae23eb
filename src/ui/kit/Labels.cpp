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
        label->setWordWrap(true);
        label->setMaximumWidth(*style.wrapWidth);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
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
