/*
 * Builds stage scenes through the shell, feeds them snapshots and checks the overlay of one tile
 * by its pixels, its reported geometry and its accessibility tree. Most tests follow the same
 * path: a snapshot with a readout goes to the scene, the tile is resized and settled, and the
 * overlay is rendered over plain grey so that any drawn pixel stands out. Where a video view is
 * attached, the overlay hands it the statistics panel as a picture, so the tests composite both or
 * grab the tile. Changes to the scene, the zoom or the picture area need a settle before results
 * are read.
 */
#include "UiTestSupport.h"

#include "ports/testing/OwnedPicture.h"
#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/PictureArea.h"
#include "rendering/qt/ReadoutPicture.h"
#include "rendering/surface/SurfaceLayers.h"
#include "ui/stage/StageOverlayView.h"
#include "ui/stage/StageTileView.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ov::ui::stage_overlay_view_test {
namespace {

using namespace testing;
using presentation::testing::computerID;
using presentation::testing::stageWindow;

// Exact background value that isGrey compares against. It lies above the threshold of isDark and
// also above that of isLettering, so bare background counts as lettering; lettering counts
// therefore mean something only inside the panel's dark plate.
constexpr int overlayGrey = 128;

// With no expected rate the frame figure has nothing to be measured against and stays in its
// normal tone; the colour test passes both arguments to move it out of range.
OverlayReadout overlayReadout(std::int64_t framesPerSecond = 30, std::optional<FrameRate> expected = std::nullopt) {
    return OverlayReadout::make(framesPerSecond, expected, std::nullopt, BitRate::megabitsPerSecond(74), CodecKind::raw,
                                QualityLevel::high, false, false, std::nullopt, std::nullopt, std::nullopt);
}

/// The overlay of the one tile of a stage that shows a computer's picture with `readout`, the tile
/// sized by the test.
StageOverlayView& overlayWithStatistics(ShellScene& scene, const OverlayReadout& readout, QSize size) {
    // Window 1 is the one the tests later look up as computerID(1), both for its video view and
    // for its content in the view model.
    auto window = stageWindow(1, "Studio", StagePhase::connected());
    window.statistics = readout;
    StageSnapshot snapshot;
    snapshot.windows = {window};
    scene.shell->showStage();
    scene.send(snapshot);
    auto& tile = *scene.shell->windows().controllers()[0]->tiles()[0];
    tile.slot.reset(); // the window's layout leaves the tile's size to the test
    tile.resize(size);
    scene.settle();
    // The cast is to a reference, so an overlay of another type throws std::bad_cast here instead
    // of yielding a null pointer. The returned overlay belongs to the scene's tile and must not be
    // used after the scene is gone.
    return dynamic_cast<StageOverlayView&>(tile.overlay());
}

/// The tile as a person sees it over a plain grey picture of its size: the grey, the panel's
/// picture that the overlay handed to the tile's video view (which a surface draws beneath the
/// computer's pointer), then the overlay.
QImage overlayOverGrey(QWidget& overlay, const QWidget* video = nullptr) {
    // The image has the overlay's size, so overlay coordinates serve directly as pixel coordinates
    // in the tests.
    QImage image(overlay.size(), QImage::Format_ARGB32);
    image.fill(QColor(overlayGrey, overlayGrey, overlayGrey));
    if (video != nullptr) {
        // A view that was handed no panel gives an empty result, and the image then holds just the
        // grey and the overlay.
        if (const auto readout = rendering::ReadoutPicture::of(*video)) {
            // The painter ends with this block, before the overlay is rendered into the same
            // image; two painters cannot be active on one image at once.
            QPainter painter(&image);
            // The panel's position is relative to the video view, so the view's own position is
            // added after translation into overlay coordinates. mapFrom requires the view's parent
            // to be an ancestor of the overlay, which holds once the view sits in the tile.
            painter.drawImage(readout->at + QPointF(overlay.mapFrom(video->parentWidget(), video->pos())),
                              readout->image);
        }
    }
    // Rendered last because the overlay lies on top; its visible child widgets are drawn with it.
    overlay.render(&image);
    return image;
}


// An exact match on all three channels, so even a faint tint blended over the background is
// noticed.
bool isGrey(QRgb pixel) { return qRed(pixel) == overlayGrey && qGreen(pixel) == overlayGrey && qBlue(pixel) == overlayGrey; }
bool isDark(QRgb pixel) { return qRed(pixel) < 60 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }
// All three channels must be bright, which leaves out the dark plate and also a pure red such as
// the test pointer, whose green and blue are low.
bool isLettering(QRgb pixel) { return qRed(pixel) > 110 && qGreen(pixel) > 110 && qBlue(pixel) > 110; }

/// Pixels of `area` in `image` that hold lettering.
int letteringIn(const QImage& image, const QRect& area) {
    int lettering = 0;
    // Clipping keeps pixel() within the image. An area wholly outside gives an empty rectangle,
    // whose bottom lies above its top, so the loops do not run and the count is 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            lettering += isLettering(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return lettering;
}

/// Where the overlay's own controls (the gear) are drawn: not part of the panel.
std::vector<QRect> shownControls(const QWidget& overlay) {
    std::vector<QRect> controls;
    // Direct children alone are taken because geometry() is relative to the parent: for these it
    // is already in overlay coordinates, for deeper widgets it would not be.
    for (const QWidget* child : overlay.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            controls.push_back(child->geometry());
        }
    }
    return controls;
}

// One view and one overlay go through four picture areas in turn, so the test also covers the move
// from one area to the next, including back to none.
TEST(StageOverlayViewTest, TheStatisticsPanelSitsInsideThePictureAtItsTopRight) {
    ShellScene scene;
    auto* video = new QWidget();
    scene.shell->videos().add(computerID(1), video);
    auto& overlay = overlayWithStatistics(scene, overlayReadout(), QSize(1280, 720));
    ASSERT_EQ(scene.shell->windows().controllers()[0]->tiles()[0]->videoView(), video);
    ASSERT_EQ(overlay.size(), QSize(1280, 720));

    struct Row {
        const char* label;
        std::optional<rendering::ViewRect> picture;
        QRectF area; // where the panel must stay
        bool fits;   // the panel fits in the area
    };
    // In the first row a 960-wide picture centred in 1280 leaves bars of (1280 - 960) / 2 = 160,
    // so the panel's right edge is expected at 160 + 960 - 20 = 1100 and its top at 20. In the
    // second row the expected top is 90 + 20 = 110.
    const Row rows[]{
        {"4:3 picture between side bars", rendering::ViewRect{160, 0, 960, 720}, QRectF(160, 0, 960, 720), true},
        {"wide picture between bars above and below", rendering::ViewRect{0, 90, 1280, 540}, QRectF(0, 90, 1280, 540), true},
        {"no picture yet: the whole tile", std::nullopt, QRectF(0, 0, 1280, 720), true},
        {"picture narrower than the panel", rendering::ViewRect{600, 0, 80, 720}, QRectF(600, 0, 80, 720), false},
    };
    for (const auto& row : rows) {
        // Replaces the area of the row before; publishing an empty value must clear it, which the
        // third row checks after the second has set one.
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
            // A panel too wide for the picture is aligned left, so the cut falls on the values'
            // side.
            EXPECT_EQ(frame->left(), row.area.left()) << row.label << ": a cut panel keeps its labels";
        }

        const QImage image = overlayOverGrey(overlay, video);
        const QRect inside = row.area.toAlignedRect();
        // For the narrow picture this leaves just the visible part of the panel, 80 pixels wide,
        // so the samples below do not land beside the picture.
        const QRect panel = frame->toAlignedRect().intersected(inside);
        const auto controls = shownControls(overlay);
        // Controls may stand over the bars beside the picture, so their rectangles are exempt from
        // the check that nothing is drawn there.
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
        // Drawn by the view, beneath the computer's pointer, and not by the overlay above it.
        const QImage overlayAlone = overlayOverGrey(overlay);
        int coveredByOverlay = 0;
        for (int y = panel.top(); y <= panel.bottom(); ++y) {
            for (int x = panel.left(); x <= panel.right(); ++x) {
                coveredByOverlay += isGrey(overlayAlone.pixel(x, y)) ? 0 : 1;
            }
        }
        EXPECT_EQ(coveredByOverlay, 0) << row.label << ": the overlay draws the panel over the pointer";
    }

    // The last row published an area, so the empty result expected below can come only from the
    // removal.
    scene.shell->videos().remove(computerID(1));
    scene.settle();
    EXPECT_EQ(overlay.pictureArea(), std::nullopt) << "a view that leaves its tile takes its picture area along";
    // The test created the view and deletes it itself, after the tile has let go of it.
    delete video;
}

TEST(StageOverlayViewTest, TheComputersPointerIsDrawnAboveTheStatisticsPanel) {
    // The tile's video view is the raster surface widget the program draws with a software
    // renderer; the computer's pointer, a red square, stands over the middle of the panel, on the
    // full screen and in the small window.
    struct Row {
        const char* what;
        QSize tile;
        double zoom;
    };
    const Row rows[]{{"full screen", QSize(1280, 720), 1}, {"small window", QSize(320, 200), 0.25}};
    // Each row gets its own scene, layers and surface. Locals are destroyed in reverse order, so
    // the surface goes before the layers it was built on, and its widget goes before the scene;
    // that is why the view is removed from the shell at the end of the loop.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ShellScene scene;
        rendering::SurfaceLayers layers;
        rendering::GlSurfaceView surface(layers, rendering::SurfacePainter::raster);
        scene.shell->videos().add(computerID(1), surface.widget());
        auto& overlay = overlayWithStatistics(scene, overlayReadout(), row.tile);
        overlay.setScale(row.zoom);
        scene.settle();
        auto& tile = *scene.shell->windows().controllers()[0]->tiles()[0];
        ASSERT_EQ(tile.videoView(), surface.widget());
        const auto frame = overlay.statisticsPanelFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(rendering::ReadoutPicture::of(*surface.widget())) << "the view was handed no panel";
        // The picture has exactly the tile's size, so it fills the tile without bars and the grey
        // can be sampled right beside the panel.
        auto picture = std::make_shared<ov::testing::OwnedPicture>(
            PixelSize{row.tile.width(), row.tile.height()}, PixelLayout::bgra);
        // All bytes get the value, alpha included. The braces make the compiler reject a grey that
        // does not fit into a byte.
        std::fill(picture->bytes(0).begin(), picture->bytes(0).end(), std::uint8_t{overlayGrey});
        DisplaySample sample;
        sample.sampleBuffer.picture = picture;
        layers.picture.enqueue(sample);

        constexpr int side = 12;
        auto red = std::make_shared<rendering::BgraImage>(PixelSize{side, side});
        // Four bytes per pixel: 12 x 12 pixels make 576 bytes, and offsets 2 and 3 are red and
        // alpha.
        for (std::size_t at = 0; at < red->pixels.size(); at += 4) {
            red->pixels[at + 2] = 255; // blue, green, red, alpha
            red->pixels[at + 3] = 255;
        }
        const QPoint middle = frame->center().toPoint();
        layers.cursor.image = red;
        // The square starts 6 pixels left of and above the middle and spans 12, so it covers
        // middle - 6 to middle + 5 and the sampled middle pixel lies well inside. The casts are
        // needed because braces do not allow a narrowing from a non-constant int to double.
        layers.cursor.frame = rendering::ViewRect{double(middle.x() - side / 2), double(middle.y() - side / 2), side, side};
        layers.cursor.hidden = false;
        // Grabbing the tile paints the view and the overlay in their real stacking order, which
        // the hand-made composite of overlayOverGrey would only assume.
        const QImage shown = tile.grab().toImage().convertToFormat(QImage::Format_RGB32);
        testing::keepShot(shown, QStringLiteral("pointer-over-statistics-%1x%2").arg(row.tile.width()).arg(row.tile.height()));

        const QRgb pointer = shown.pixel(middle);
        EXPECT_TRUE(qRed(pointer) > 200 && qGreen(pointer) < 60 && qBlue(pointer) < 60)
            << "the panel covers the pointer: " << qRed(pointer) << ", " << qGreen(pointer) << ", " << qBlue(pointer);
        const QRect panel = frame->toAlignedRect();
        EXPECT_GT(letteringIn(shown, panel), 50) << "the figures are drawn around the pointer";
        EXPECT_TRUE(isDark(shown.pixel(panel.center().x(), panel.bottom() - 3))) << "the plate";
        EXPECT_TRUE(isGrey(shown.pixel(panel.left() - 4, panel.bottom() + 4))) << "the computer's picture";
        scene.shell->videos().remove(computerID(1));
        scene.settle();
        // Reads the widget after its removal, so removing a view must leave the widget alive; the
        // surface still owns it here.
        EXPECT_FALSE(rendering::ReadoutPicture::of(*surface.widget())) << "a view that left its tile keeps its panel";
    }
}

/// The texts and groups shown under `element`, one line each: its depth in spaces, its role and name.
void describe(QAccessibleInterface* element, int depth, std::vector<std::string>& lines);

TEST(StageOverlayViewTest, TheSmallWindowShowsTheLeadingRowsThatKeepItsPanelSmallBesideThePicture) {
    // The small window's zoom over a 1280-wide screen: the full screen's panel drawn at it would be
    // 3 pixels tall. Its own panel keeps within half the picture's width and a third of its height.
    struct Row {
        const char* what;
        QSize tile;
        QRectF picture;
        bool shows;
    };
    // The limits follow from the picture, not the tile: 320 x 180 allows a panel of 160 x 60, 480
    // x 270 one of 240 x 90, and 266 x 200 one of 133 x 66. The last picture would allow just 53 x
    // 20, and there no panel is expected at all.
    const Row rows[]{
        {"one computer's small window, a wide picture", QSize(320, 200), QRectF(0, 10, 320, 180), true},
        {"a larger small window", QSize(480, 270), QRectF(0, 0, 480, 270), true},
        {"a 4:3 picture between side bars", QSize(320, 200), QRectF(27, 0, 266, 200), true},
        {"a third of the small window, side by side", QSize(106, 200), QRectF(0, 70, 106, 60), false},
    };
    std::size_t rowsInSmallest = 0;
    std::size_t rowsInLarger = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ShellScene scene;
        auto* video = new QWidget();
        scene.shell->videos().add(computerID(1), video);
        auto& overlay = overlayWithStatistics(scene, overlayReadout(), row.tile);
        // A plain widget draws no picture and so reports no area; the test publishes one in its
        // place.
        rendering::PictureArea::publish(*video, rendering::ViewRect{row.picture.x(), row.picture.y(),
                                                                    row.picture.width(), row.picture.height()});
        overlay.setScale(0.25);
        scene.settle();
        const auto frame = overlay.statisticsPanelFrame();
        // A fatal check, because the code below dereferences the frame whenever the row says that
        // a panel shows.
        ASSERT_EQ(frame.has_value(), row.shows);
        const QImage image = overlayOverGrey(overlay, video);
        std::vector<std::string> tree;
        describe(QAccessible::queryAccessibleInterface(&overlay), 0, tree);
        if (!row.shows) {
            // The entire tile is scanned, so in a window this small the overlay's controls must be
            // absent as well as the panel.
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    ASSERT_TRUE(isGrey(image.pixel(x, y))) << "something drawn at " << x << ", " << y;
                }
            }
            EXPECT_TRUE(tree.empty()) << "no panel is read out where none is drawn";
            scene.shell->videos().remove(computerID(1));
            delete video;
            continue;
        }
        EXPECT_TRUE(row.picture.contains(*frame)) << "the panel is cut";
        EXPECT_LE(frame->width(), row.picture.width() / 2) << "wider than half the picture";
        EXPECT_LE(frame->height(), row.picture.height() / 3) << "taller than a third of the picture";
        // The frame is narrowed by 2 pixels on each side to keep the plate's edge, where it meets
        // the grey, out of the scan. The result holds one height per band of lettering.
        const auto bands = letteringBands(image, frame->toAlignedRect().adjusted(2, 2, -2, -2));
        const auto all = scene.shell->viewModel().state().content(computerID(1))->picture()->statistics->lines;
        const std::size_t drawn = overlay.statisticsRowsShown();
        ASSERT_GE(drawn, 1u);
        EXPECT_EQ(bands.size(), drawn) << "each row of figures stands apart";
        for (const int band : bands) {
            EXPECT_GE(band, 9) << "figures too small to read, in " << ::testing::PrintToString(bands);
        }
        // The rows drawn are the leading ones, and they are what assistive technology reads.
        ASSERT_EQ(tree.size(), 1 + 2 * drawn) << ::testing::PrintToString(tree);
        for (std::size_t index = 0; index < drawn; ++index) {
            EXPECT_EQ(tree[1 + 2 * index], "  text " + all[index].label);
            EXPECT_EQ(tree[2 + 2 * index], "  text " + all[index].value);
        }
        // Two rows share the 320 x 200 tile; the picture's width tells the wide picture from the
        // 4:3 one.
        if (row.tile == QSize(320, 200) && row.picture.width() == 320) {
            rowsInSmallest = drawn;
            testing::keepShot(image, QStringLiteral("pip-statistics-320x200"));
        } else if (row.tile == QSize(480, 270)) {
            rowsInLarger = drawn;
        }
        scene.shell->videos().remove(computerID(1));
        delete video;
    }
    EXPECT_GT(rowsInLarger, rowsInSmallest) << "a larger window shows more of the figures";
}

/// The texts and groups shown under `element`, one line each: its depth in spaces, its role and name.
void describe(QAccessibleInterface* element, int depth, std::vector<std::string>& lines) {
    // An invisible element ends the walk for its whole subtree, so visible-looking children of a
    // hidden panel are not listed.
    if (element == nullptr || element->state().invisible) {
        return;
    }
    const auto role = element->role();
    // Elements of other roles add no line, but their children are still visited one level deeper.
    // The overlay itself is such an element at depth 0, which is why the panel's group appears
    // with one leading space and its texts with two.
    if (role == QAccessible::StaticText || role == QAccessible::Grouping) {
        lines.push_back(std::string(depth, ' ') + (role == QAccessible::StaticText ? "text " : "group ") +
                        element->text(QAccessible::Name).toStdString());
    }
    // A parent's line comes before those of its children, and children keep their order; the tests
    // rely on this to find a label directly before its value.
    for (int index = 0; index < element->childCount(); ++index) {
        describe(element->child(index), depth + 1, lines);
    }
}

TEST(StageOverlayViewTest, ThePillAndThePanelAreReadByAssistiveTechnology) {
    ShellScene scene;
    auto& overlay = overlayWithStatistics(scene, overlayReadout(), QSize(1280, 720));
    std::vector<std::string> tree;
    describe(QAccessible::queryAccessibleInterface(&overlay), 0, tree);
    ASSERT_GE(tree.size(), 3u);
    EXPECT_EQ(tree.front(), " group Statistics") << "the panel is a labelled group";
    // One line for the group plus two per row makes the total odd.
    EXPECT_EQ(tree.size() % 2, 1u) << "each row's label and value are read";
    const auto rows = scene.shell->viewModel().state().content(computerID(1))->picture()->statistics->lines;
    // At full size all rows of the view model are expected, unlike in the small window, where just
    // the leading ones are.
    ASSERT_EQ(tree.size(), 1 + 2 * rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(tree[1 + 2 * index], "  text " + rows[index].label);
        EXPECT_EQ(tree[2 + 2 * index], "  text " + rows[index].value);
    }

    // A lost link's pill: its words as static text, whole also where the small window cuts them.
    StageSnapshot lost;
    lost.windows = {stageWindow(1, "Studio", StagePhase::lost(LossCause::linkLost))};
    // The same overlay takes the new snapshot, so the reference obtained above stays in use.
    scene.send(lost);
    scene.settle();
    const std::string words = scene.shell->viewModel().state().content(computerID(1))->picture()->pill->text;
    for (const double scale : {1.0, 0.08}) {
        overlay.setScale(scale);
        scene.settle();
        // describe appends to the list, so the lines of the previous zoom must go first.
        tree.clear();
        describe(QAccessible::queryAccessibleInterface(&overlay), 0, tree);
        // Comparing the whole list also proves that the statistics group and its rows are gone
        // once the link is lost.
        EXPECT_EQ(tree, (std::vector<std::string>{" text " + words})) << "at the zoom " << scale;
    }
}

TEST(StageOverlayViewTest, LabelsAndValuesStandSideBySideOnThePanel) {
    ShellScene scene;
    auto& overlay = overlayWithStatistics(scene, overlayReadout(), QSize(800, 600));
    const auto frame = overlay.statisticsPanelFrame();
    ASSERT_TRUE(frame);
    // No video view was added to this scene, so the overlay draws the panel itself and its own
    // rendering is enough.
    const QImage image = overlayOverGrey(overlay);
    const QRect panel = frame->toAlignedRect();
    // Lettering in the left and the right part of the panel: labels and values side by side, with
    // no empty stretch between them wider than the column gap.
    std::vector<bool> column(static_cast<std::size_t>(panel.width()), false);
    // Projects the panel onto its horizontal axis: an entry becomes true if lettering occurs
    // anywhere in that column, in whichever row.
    for (int x = panel.left(); x <= panel.right(); ++x) {
        for (int y = panel.top(); y <= panel.bottom(); ++y) {
            if (isLettering(image.pixel(x, y))) {
                column[static_cast<std::size_t>(x - panel.left())] = true;
            }
        }
    }
    const auto first = std::find(column.begin(), column.end(), true);
    // Searching backwards makes the distance from rbegin the number of empty columns at the right
    // edge.
    const auto last = std::find(column.rbegin(), column.rend(), true);
    ASSERT_NE(first, column.end()) << "no lettering";
    EXPECT_LE(std::distance(column.begin(), first), 16) << "labels start at the panel's left inset";
    EXPECT_LE(std::distance(column.rbegin(), last), 16) << "the widest value ends at the panel's right inset";
    int gap = 0;
    int widestGap = 0;
    // base() of the reverse iterator points one past the last lettered column, so the loop covers
    // that column and leaves out the right inset. For columns 1 0 0 0 1 the gap runs 0, 1, 2, 3, 0
    // and the widest is 3.
    for (auto it = first; it != last.base(); ++it) {
        gap = *it ? 0 : gap + 1;
        widestGap = std::max(widestGap, gap);
    }
    EXPECT_LE(widestGap, 30) << "labels stand next to their values";
}

TEST(StageOverlayViewTest, AFigureOutOfItsNormalRangeIsDrawnInItsTonesColour) {
    struct Row {
        const char* label;
        std::int64_t framesPerSecond;
        std::optional<FrameRate> expected;
        bool red;
        bool yellow;
    };
    const Row rows[]{
        {"no expected rate: normal", 30, std::nullopt, false, false},
        {"10 of 60 frames: critical", 10, FrameRate(60), true, false},
        {"40 of 60 frames: caution", 40, FrameRate(60), false, true},
    };
    for (const auto& row : rows) {
        ShellScene scene;
        auto& overlay = overlayWithStatistics(scene, overlayReadout(row.framesPerSecond, row.expected), QSize(800, 600));
        const auto frame = overlay.statisticsPanelFrame();
        ASSERT_TRUE(frame) << row.label;
        const QImage image = overlayOverGrey(overlay);
        const QRect panel = frame->toAlignedRect();
        int red = 0;
        int yellow = 0;
        for (int y = panel.top(); y <= panel.bottom(); ++y) {
            for (int x = panel.left(); x <= panel.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // The two colour tests exclude each other: red needs green below 110, yellow needs
                // it above 140. Both need low blue, so white lettering and the grey background
                // count for neither.
                red += qRed(pixel) > 170 && qGreen(pixel) < 110 && qBlue(pixel) < 110 ? 1 : 0;
                yellow += qRed(pixel) > 170 && qGreen(pixel) > 140 && qBlue(pixel) < 80 ? 1 : 0;
            }
        }
        // Compares two truth values, so a row that expects no red fails when red does appear. Up
        // to 5 stray pixels are tolerated.
        EXPECT_EQ(red > 5, row.red) << row.label << ": " << red << " red pixels";
        EXPECT_EQ(yellow > 5, row.yellow) << row.label << ": " << yellow << " yellow pixels";
    }
}

TEST(StageOverlayViewTest, AScreensTitleAndCaptionsStayOnOneLineUpToTheirWidth) {
    ShellScene scene;
    // The waiting screen of a display that expects a computer it has met.
    StageSnapshot snapshot;
    // The snapshot has no windows, so the tile shows the waiting screen; overlayWithStatistics
    // cannot be used here because it puts in a connected window.
    snapshot.waitingScreen.expectedComputer = RememberedPeer{computerID(1), "Test Computer"};
    scene.shell->showStage();
    scene.send(snapshot);
    auto& tile = *scene.shell->windows().controllers()[0]->tiles()[0];
    tile.slot.reset();
    tile.resize(QSize(1280, 800));
    scene.settle();
    int checked = 0;
    for (const QLabel* label : dynamic_cast<StageOverlayView&>(tile.overlay()).findChildren<QLabel*>()) {
        // Labels without word wrap cannot break a line by width, and hidden or empty ones have no
        // meaningful height.
        if (!label->isVisible() || label->text().isEmpty() || !label->wordWrap()) {
            continue;
        }
        const QFontMetrics metrics(label->font());
        const int oneLine = metrics.horizontalAdvance(label->text());
        if (oneLine > 600) {
            continue; // a text this long may wrap
        }
        ++checked;
        // With a line spacing of 20 a label under 40 pixels high passes, which leaves room for
        // margins around one line but not for a second line.
        EXPECT_LT(label->height(), 2 * metrics.lineSpacing())
            << "\"" << label->text().toStdString() << "\" wraps at " << label->width() << " px";
    }
    // Guards against a pass in which the loop skipped all labels and compared nothing.
    EXPECT_GT(checked, 0) << "the screen shows a title";
}

} // namespace
} // namespace ov::ui::stage_overlay_view_test
