#include "ui/stage/StageOverlayView.h"

// The overlay's statistics panel: laid out, and drawn into its picture, apart from the rest of the
// overlay.

#include <QFontDatabase>
#include <QImage>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ov::ui {

using namespace presentation;

namespace {

// The statistics panel: two columns (labels, then values) in a small monospaced font on a dark
// rounded plate, inside the picture's top right corner. The full screen's panel is drawn at the
// stage's zoom; the small floating window, where that would leave its figures a few pixels tall,
// lays a panel of its own out at its own size, with as many of the leading rows as keep it small
// beside the picture.
struct StatisticsMetrics {
    double margin;
    double insetX;
    double insetY;
    double columnGap;
    double rowGap;
    double cornerRadius;
    int fontPixels;
};
constexpr StatisticsMetrics fullStatistics{20, 14, 12, 14, 4, 12, 12};
constexpr StatisticsMetrics compactStatistics{6, 7, 5, 8, 1, 7, 12};
/// The small window's panel takes at most this share of the picture's width and of its height.
constexpr double compactWidthShare = 1.0 / 2;
constexpr double compactHeightShare = 1.0 / 3;

QFont statisticsFont(const StatisticsMetrics& metrics) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(metrics.fontPixels);
    return font;
}

/// The panel sized to its first `count` rows, at the top right of `area`; in an area narrower than
/// the panel it starts at the area's left edge (and is cut at its right one by the caller's clip).
StageStatisticsPanelLayout layOutStatistics(const StageStatisticsState& statistics, std::size_t count,
                                            const QRectF& area, const StatisticsMetrics& sizes) {
    const QFontMetricsF metrics(statisticsFont(sizes));
    StageStatisticsPanelLayout layout;
    count = std::min(count, statistics.lines.size());
    double labelWidth = 0;
    double valueWidth = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const auto& row = statistics.lines[index];
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QString::fromStdString(row.label)));
        valueWidth = std::max(valueWidth, metrics.horizontalAdvance(QString::fromStdString(row.value)));
    }
    labelWidth = std::ceil(labelWidth);
    valueWidth = std::ceil(valueWidth);
    const double rowHeight = std::ceil(metrics.height());
    const auto rows = static_cast<double>(count);
    const double width = 2 * sizes.insetX + labelWidth + valueWidth + (rows > 0 ? sizes.columnGap : 0);
    const double height = 2 * sizes.insetY + rows * rowHeight + std::max(0.0, rows - 1) * sizes.rowGap;
    const double x = std::max(area.left(), area.right() - sizes.margin - width);
    layout.frame = QRectF(x, area.top() + sizes.margin, width, height);
    const double labelX = x + sizes.insetX;
    const double valueX = labelX + labelWidth + sizes.columnGap;
    double y = layout.frame.top() + sizes.insetY;
    for (std::size_t index = 0; index < count; ++index) {
        layout.rows.push_back({QRectF(labelX, y, labelWidth, rowHeight), QRectF(valueX, y, valueWidth, rowHeight)});
        y += rowHeight + sizes.rowGap;
    }
    return layout;
}

StageStatisticsPanelLayout scaled(StageStatisticsPanelLayout layout, double scale) {
    const auto by = [scale](const QRectF& r) {
        return QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
    };
    layout.frame = by(layout.frame);
    for (auto& row : layout.rows) {
        row = {by(row.first), by(row.second)};
    }
    return layout;
}

QColor toneColour(StatisticsTone tone) {
    switch (tone) {
    case StatisticsTone::caution:
        return {255, 214, 10};
    case StatisticsTone::critical:
        return {255, 69, 58};
    case StatisticsTone::normal:
        break;
    }
    return {255, 255, 255, 217};
}

} // namespace

std::optional<QRectF> StageOverlayView::statisticsPanelFrame() const {
    const auto layout = statisticsPanel();
    return layout ? std::optional(layout->frame) : std::nullopt;
}

std::size_t StageOverlayView::statisticsRowsShown() const {
    const auto layout = statisticsPanel();
    return layout ? layout->rows.size() : 0;
}

std::optional<StageStatisticsPanelLayout> StageOverlayView::statisticsPanel() const {
    if (!shown_ || !shown_->picture() || !shown_->picture()->statistics) {
        return std::nullopt;
    }
    const auto& statistics = *shown_->picture()->statistics;
    if (!isCompact()) {
        return scaled(layOutStatistics(statistics, statistics.lines.size(), unscaledPictureArea(), fullStatistics),
                      scale_);
    }
    // The small window's own panel, in its own pixels: the leading rows that keep it small beside
    // the picture, and left out where not even the first row fits whole, as a panel cut at the
    // picture's edge would show figures without their names.
    const QRectF area = pictureArea_.value_or(QRectF(rect())).intersected(QRectF(rect()));
    if (area.isEmpty()) {
        return std::nullopt;
    }
    const QRectF room = area.adjusted(compactStatistics.margin, compactStatistics.margin, -compactStatistics.margin,
                                      -compactStatistics.margin);
    const double widest = std::min(room.width(), area.width() * compactWidthShare);
    const double tallest = std::min(room.height(), area.height() * compactHeightShare);
    for (std::size_t count = statistics.lines.size(); count > 0; --count) {
        auto layout = layOutStatistics(statistics, count, area, compactStatistics);
        if (layout.frame.width() <= widest && layout.frame.height() <= tallest) {
            return layout;
        }
    }
    return std::nullopt;
}

void StageOverlayView::refreshReadout() {
    std::optional<ReadoutSource> source;
    const auto layout = statisticsPanel();
    const QRectF area = pictureArea_.value_or(QRectF(rect())).intersected(QRectF(rect()));
    if (layout && !area.isEmpty()) {
        source = ReadoutSource{shown_->picture()->statistics->lines, *layout, area, devicePixelRatioF(),
                               isCompact() ? 1 : scale_};
    }
    if (source == readoutSource_) {
        return;
    }
    readoutSource_ = std::move(source);
    readout_ = readoutSource_ ? drawReadout(*shown_->picture()->statistics, *layout, area) : std::nullopt;
    if (takeReadout_) {
        takeReadout_(readout_);
    } else {
        update();
    }
}

void StageOverlayView::handReadout(std::function<void(const std::optional<rendering::ReadoutPicture>&)> take) {
    takeReadout_ = std::move(take);
    if (takeReadout_) {
        takeReadout_(readout_);
    }
    update();
}

std::optional<rendering::ReadoutPicture> StageOverlayView::drawReadout(const StageStatisticsState& statistics,
                                                                       const StageStatisticsPanelLayout& layout,
                                                                       const QRectF& area) const {
    // Over a letterbox the dark plate would vanish into the black and leave its lettering on bare
    // black, so the panel is laid out in, and cut to, the picture. Drawn in the overlay's own
    // pixels: the full screen's panel scaled, the small window's laid out at its size.
    const QRect box = layout.frame.intersected(area).toAlignedRect();
    if (box.isEmpty()) {
        return std::nullopt;
    }
    const double pixelRatio = devicePixelRatioF();
    QImage image(QSize(static_cast<int>(std::ceil(box.width() * pixelRatio)),
                       static_cast<int>(std::ceil(box.height() * pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-QPointF(box.topLeft()));
    painter.setClipRect(area);
    const StatisticsMetrics& sizes = isCompact() ? compactStatistics : fullStatistics;
    const double zoom = isCompact() ? 1 : scale_;
    QPainterPath plate;
    plate.addRoundedRect(layout.frame, sizes.cornerRadius * zoom, sizes.cornerRadius * zoom);
    painter.fillPath(plate, QColor(0, 0, 0, 204));
    QFont font = statisticsFont(sizes);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizes.fontPixels * zoom))));
    painter.setFont(font);
    for (std::size_t index = 0; index < statistics.lines.size() && index < layout.rows.size(); ++index) {
        const auto& row = statistics.lines[index];
        const auto& [labelBox, valueBox] = layout.rows[index];
        painter.setPen(QColor(235, 235, 245, 153));
        painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(row.label));
        painter.setPen(toneColour(row.tone));
        painter.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(row.value));
    }
    painter.end();
    return rendering::ReadoutPicture{std::move(image), QPointF(box.topLeft())};
}

} // namespace ov::ui
