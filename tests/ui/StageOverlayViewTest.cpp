#include "UiTestSupport.h"

#include "rendering/qt/PictureArea.h"
#include "ui/stage/StageOverlayView.h"

#include <QImage>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace ov::ui {
namespace {

using namespace testing;
using presentation::testing::computerID;
using presentation::testing::stageWindow;

constexpr int overlayGrey = 128;

StageSnapshot statisticsStage() {
    auto window = stageWindow(1, "Studio", StagePhase::connected());
    window.statistics = OverlayReadout::make(30, std::nullopt, std::nullopt, BitRate::megabitsPerSecond(74), CodecKind::raw,
                                             QualityLevel::high, false, false, std::nullopt, std::nullopt, std::nullopt);
    StageSnapshot snapshot;
    snapshot.windows = {window};
    return snapshot;
}

/// The overlay drawn over a plain grey picture of its size.
QImage overlayOverGrey(QWidget& overlay) {
    QImage image(overlay.size(), QImage::Format_ARGB32);
    image.fill(QColor(overlayGrey, overlayGrey, overlayGrey));
    overlay.render(&image);
    return image;
}

bool isGrey(QRgb pixel) { return qRed(pixel) == overlayGrey && qGreen(pixel) == overlayGrey && qBlue(pixel) == overlayGrey; }
bool isDark(QRgb pixel) { return qRed(pixel) < 60 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }
bool isLettering(QRgb pixel) { return qRed(pixel) > 110 && qGreen(pixel) > 110 && qBlue(pixel) > 110; }

/// Where the overlay's own controls (the gear) are drawn: not part of the panel.
std::vector<QRect> shownControls(const QWidget& overlay) {
    std::vector<QRect> controls;
    for (const QWidget* child : overlay.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            controls.push_back(child->geometry());
        }
    }
    return controls;
}

TEST(StageOverlayViewTest, TheStatisticsPanelSitsInsideThePictureAtItsTopRight) {
    ShellScene scene;
    auto* video = new QWidget();
    scene.shell->videos().add(computerID(1), video);
    scene.shell->showStage();
    scene.send(statisticsStage());
    auto& tile = *scene.shell->windows().controllers()[0]->tiles()[0];
    tile.slot.reset(); // the test sizes the tile itself
    tile.resize(1280, 720);
    scene.settle();
    ASSERT_EQ(tile.videoView(), video);
    auto& overlay = dynamic_cast<StageOverlayView&>(tile.overlay());
    ASSERT_EQ(overlay.size(), QSize(1280, 720));

    struct Row {
        const char* label;
        std::optional<rendering::ViewRect> picture;
        QRectF area; // where the panel must stay
        bool fits;   // the panel fits in the area
    };
    const Row rows[]{
        {"4:3 picture between side bars", rendering::ViewRect{160, 0, 960, 720}, QRectF(160, 0, 960, 720), true},
        {"wide picture between bars above and below", rendering::ViewRect{0, 90, 1280, 540}, QRectF(0, 90, 1280, 540), true},
        {"no picture yet: the whole tile", std::nullopt, QRectF(0, 0, 1280, 720), true},
        {"picture narrower than the panel", rendering::ViewRect{600, 0, 80, 720}, QRectF(600, 0, 80, 720), false},
    };
    for (const auto& row : rows) {
        rendering::PictureArea::publish(*video, row.picture);
        scene.settle();
        if (row.picture) {
            ASSERT_EQ(overlay.pictureArea(), row.area) << row.label << ": the tile passes the view's picture area on";
        } else {
            ASSERT_EQ(overlay.pictureArea(), std::nullopt) << row.label;
        }
        const auto frame = overlay.statisticsPanelFrame();
        ASSERT_TRUE(frame) << row.label;
        EXPECT_EQ(frame->top(), row.area.top() + 20) << row.label;
        if (row.fits) {
            EXPECT_EQ(frame->right(), row.area.right() - 20) << row.label;
            EXPECT_TRUE(row.area.contains(*frame)) << row.label;
        } else {
            EXPECT_EQ(frame->left(), row.area.left()) << row.label << ": a cut panel keeps its labels";
        }

        const QImage image = overlayOverGrey(overlay);
        const QRect inside = row.area.toAlignedRect();
        const QRect panel = frame->toAlignedRect().intersected(inside);
        const auto controls = shownControls(overlay);
        const auto isControl = [&](int x, int y) {
            return std::any_of(controls.begin(), controls.end(), [&](const QRect& r) { return r.contains(x, y); });
        };
        int outsideTouched = 0;
        int lettering = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (!inside.contains(x, y) && !isControl(x, y)) {
                    outsideTouched += isGrey(pixel) ? 0 : 1;
                } else if (panel.contains(x, y)) {
                    lettering += isLettering(pixel) ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(outsideTouched, 0) << row.label << ": nothing is drawn beside the picture";
        EXPECT_GT(lettering, 50) << row.label << ": the figures are drawn on the panel";
        // The plate is dark under the lettering: its first row's left inset and its bottom inset.
        EXPECT_TRUE(isDark(image.pixel(panel.left() + 6, panel.top() + 20))) << row.label;
        EXPECT_TRUE(isDark(image.pixel(panel.center().x(), panel.bottom() - 4))) << row.label;
    }

    scene.shell->videos().remove(computerID(1));
    scene.settle();
    EXPECT_EQ(overlay.pictureArea(), std::nullopt) << "a view that leaves its tile takes its picture area along";
    delete video;
}

TEST(StageOverlayViewTest, LabelsAndValuesStandSideBySideOnThePanel) {
    ShellScene scene;
    scene.shell->showStage();
    auto window = stageWindow(1, "Studio", StagePhase::connected());
    window.statistics = OverlayReadout::make(30, std::nullopt, std::nullopt, BitRate::megabitsPerSecond(74), CodecKind::raw,
                                             QualityLevel::high, false, false, std::nullopt, std::nullopt, std::nullopt);
    StageSnapshot snapshot;
    snapshot.windows = {window};
    scene.send(snapshot);
    auto& tile = *scene.shell->windows().controllers()[0]->tiles()[0];
    tile.slot.reset();
    tile.resize(800, 600);
    scene.settle();
    auto& overlay = dynamic_cast<StageOverlayView&>(tile.overlay());
    const auto frame = overlay.statisticsPanelFrame();
    ASSERT_TRUE(frame);
    const QImage image = overlayOverGrey(overlay);
    const QRect panel = frame->toAlignedRect();
    // Lettering in the left and the right part of the panel: labels and values side by side, with
    // no empty stretch between them wider than the column gap.
    std::vector<bool> column(static_cast<std::size_t>(panel.width()), false);
    for (int x = panel.left(); x <= panel.right(); ++x) {
        for (int y = panel.top(); y <= panel.bottom(); ++y) {
            if (isLettering(image.pixel(x, y))) {
                column[static_cast<std::size_t>(x - panel.left())] = true;
            }
        }
    }
    const auto first = std::find(column.begin(), column.end(), true);
    const auto last = std::find(column.rbegin(), column.rend(), true);
    ASSERT_NE(first, column.end()) << "no lettering";
    EXPECT_LE(std::distance(column.begin(), first), 16) << "labels start at the panel's left inset";
    EXPECT_LE(std::distance(column.rbegin(), last), 16) << "the widest value ends at the panel's right inset";
    int gap = 0;
    int widestGap = 0;
    for (auto it = first; it != last.base(); ++it) {
        gap = *it ? 0 : gap + 1;
        widestGap = std::max(widestGap, gap);
    }
    EXPECT_LE(widestGap, 30) << "labels stand next to their values";
}

} // namespace
} // namespace ov::ui
