#pragma once

#include <QColor>
#include <QWidget>

#include <string>

class QPainter;

namespace ov::ui {

/// The display's small symbol set, drawn as vector strokes so it needs no icon theme: the devices
/// (laptop, desktop, display, tablet, phone), the link badges (check mark, cross, exclamation mark,
/// cable, network) and the gear. A name the set does not know draws as a plain ring, so a missing
/// symbol shows as an empty place rather than as nothing at all.
namespace ConnectSymbol {

enum class Weight { light, regular, semibold, bold };
enum class Scale { small, medium, large };

/// Whether `name` is one of the drawn symbols.
bool knows(const std::string& name);
/// The size a symbol of `pointSize` takes (square for badges, wider for the devices).
QSizeF size(const std::string& name, double pointSize, Scale scale);
/// Draws `name` in `box` with strokes of `weight` in `tint`.
void paint(QPainter& painter, const QRectF& box, const std::string& name, Weight weight, const QColor& tint);

} // namespace ConnectSymbol

/// One symbol at a fixed size, tinted; not an accessibility element and never stretched.
class ConnectSymbolView final : public QWidget {
public:
    ConnectSymbolView(std::string name, double pointSize, ConnectSymbol::Weight weight, ConnectSymbol::Scale scale,
                      QColor tint, QWidget* parent = nullptr);

    const std::string& name() const noexcept { return name_; }
    const QColor& tint() const noexcept { return tint_; }
    ConnectSymbol::Weight weight() const noexcept { return weight_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    double pointSize_;
    ConnectSymbol::Weight weight_;
    ConnectSymbol::Scale scale_;
    QColor tint_;
};

} // namespace ov::ui
