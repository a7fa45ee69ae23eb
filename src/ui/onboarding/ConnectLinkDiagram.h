#pragma once

#include "core/time/WallClockDate.h"
#include "presentation/link/LinkAppearance.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QPainter;
class QTimer;

namespace ov::ui {

/// The line between the two devices of the link picture: its pattern and colour by the appearance,
/// an optional badge disc in its middle and, for a flowing line, seven dots pulsing from left to
/// right. The appearance is fixed at creation. A flowing line redraws 30 times a second while it
/// is shown and motion is allowed; the dots' phase comes from the wall clock on every redraw, so
/// missed ticks never shift the pulse. With reduced motion the dots are drawn once, at rest.
class ConnectLinkLine final : public QWidget {
public:
    static constexpr int lineWidth = 244;
    static constexpr int lineHeight = 34;
    static constexpr int dotCount = 7;
    static constexpr double dotDiameter = 7;
    static constexpr double dotSpacing = 20;
    static constexpr double badgeDiameter = 30;

    explicit ConnectLinkLine(presentation::LinkAppearance appearance, QWidget* parent = nullptr);

    const presentation::LinkAppearance& linkAppearance() const noexcept { return appearance_; }
    /// Whether the redraw timer runs now.
    bool isTicking() const;
    /// Where the wall clock is read for the dots (tests and the benchmark fix it).
    void setClock(std::function<WallClockDate()> now) { now_ = std::move(now); }
    /// Draws the whole line into `painter`, as a redraw does.
    void drawLine(QPainter& painter);
    /// The opacity of each dot at `phase`, left to right, as drawn.
    static std::array<double, dotCount> dotOpacities(double phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followVisibility();
    void drawBadgeDisc(QPainter& painter, double midY);
    void drawFlowingDots(QPainter& painter, double midY);

    presentation::LinkAppearance appearance_;
    std::function<WallClockDate()> now_;
    QTimer* timer_ = nullptr;
};

/// The link picture: this machine's laptop symbol, the line and the display symbol side by side,
/// read by accessibility as one image with a label and a value.
class ConnectLinkDiagram final : public QWidget {
public:
    ConnectLinkDiagram(presentation::LinkAppearance appearance, const std::string& accessibilityLabel,
                       const std::string& accessibilityValue, QWidget* parent = nullptr);

    ConnectLinkLine& line() const noexcept { return *line_; }

private:
    ConnectLinkLine* line_ = nullptr;
};

} // namespace ov::ui
