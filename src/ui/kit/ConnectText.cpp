/*
 * Turns plain text into one HTML block whose style carries the line height and colour, both read
 * from the label at the time of the call.
 */
#include "ui/kit/ConnectText.h"

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

namespace ov::ui::ConnectText {

void setText(const std::string& text, QLabel& field, double lineSpacing) {
    const QFontMetricsF metrics(field.font());
    const QColor colour = field.palette().color(QPalette::WindowText);
    const int lineHeight = static_cast<int>(std::lround(metrics.lineSpacing() + std::max(0.0, lineSpacing)));
    // Escaping comes first; done after the replacement, it would turn the break tags into visible
    // text.
    const QString escaped = QString::fromStdString(text).toHtmlEscaped().replace('\n', "<br>");
    field.setTextFormat(Qt::RichText);
    // The text is filled in last, so a "%1" inside it is not taken for a placeholder.
    field.setText(QStringLiteral("<div style=\"line-height:%1px; color:%2\">%3</div>")
                      .arg(lineHeight)
                      .arg(colour.name(QColor::HexArgb))
                      .arg(escaped));
}

} // namespace ov::ui::ConnectText
