#pragma once

#include "ui/kit/ConnectSymbol.h"

#include <QWidget>

#include <optional>

namespace ov::ui {

/// Shows one symbol image at its own size, tinted, and knows where the symbol's text baseline
/// lies, so that a row can put it on the first baseline of the text beside it
/// (`firstBaselineOffsetFromTop`). Its size hint is the image's size, or a fixed width when one is
/// set; without an image it is empty (zero size, or the fixed width). Main thread only.
class ConnectSymbolView final : public QWidget {
public:
    explicit ConnectSymbolView(QWidget* parent = nullptr);

    void setImage(std::optional<ConnectSymbol::Image> image);
    const std::optional<ConnectSymbol::Image>& image() const noexcept { return image_; }
    void setTint(const QColor& tint);
    const QColor& tint() const noexcept { return tint_; }
    void setFixedWidthHint(std::optional<double> width);

    /// Distance from the view's bottom edge (below its contents margins) to the symbol's baseline.
    double baseline() const noexcept { return baseline_; }
    /// The image's height (0 without image) minus the baseline, below the top contents margin.
    double firstBaselineOffsetFromTop() const noexcept;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ConnectSymbol::Image> image_;
    QColor tint_;
    double baseline_ = 0.0;
    std::optional<double> width_;
};

} // namespace ov::ui
