/*
 * Drives stage windows between full screen and the small floating window and checks their layout,
 * mouse handling, desktop options and claims on the keyboard. A test sends a StageSnapshot through
 * a ShellScene, runs the event loop with spinUntil until the windows have settled or the small
 * window is active, and only then measures. OnePicture wraps the common case of one connected
 * computer, and enterPictureInPicture shrinks stages with other contents. Effects on the desktop
 * are observed through replaceable callbacks on the presentation and picture-in-picture objects,
 * and clicks that return the window are counted in the scene's facade.
 */
#include "UiTestSupport.h"

#include "ui/kit/ConnectSpinner.h"
#include "ui/kit/WindowFront.h"
#include "ui/stage/StageCompactScreen.h"
#include "ui/stage/StageOverlayView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ov::ui::stage_window_presentation_test {
namespace {

using namespace testing;
using presentation::KioskBar;
using presentation::StageKioskOptions;
using presentation::testing::computerID;
using presentation::testing::stageWindow;

// The snapshot's own placement is left at its default, so a test that moves a shared window has to
// set it on the result.
StageSnapshot stageWith(std::vector<StageWindow> windows, StageLayout layout = StageLayout::separate) {
    StageSnapshot snapshot;
    snapshot.windows = std::move(windows);
    snapshot.layout = layout;
    return snapshot;
}

/// One computer's picture settled in full screen.
struct OnePicture {
    ShellScene scene;
    // Kept between snapshots, so that place() changes the placement alone and the computer's
    // identity and phase stay the same.
    StageWindow window = stageWindow(1, "Studio", StagePhase::connected());

    OnePicture() {
        scene.shell->showStage();
        scene.send(stageWith({window}));
    }
    StageWindowSet& set() { return scene.shell->windows(); }
    // There is a single computer, hence the first controller. The tests fetch it after settled()
    // has held, and keep the reference while the window changes its placement.
    StageWindowController& controller() { return *set().controllers()[0]; }
    StageWindowPresentation& presentation() { return set().presentation(); }
    // Full screen alone is not enough: a transition may still have a holder, and a new placement
    // sent then would meet an unfinished one.
    bool settled() { return set().isSettledInFullScreen() && !presentation().transitions.hasHolder(); }
    // This only sends the request. The window changes while the event loop runs, so callers wait
    // with spinUntil before they look at it.
    void place(StagePlacement placement) {
        window.placement = placement;
        scene.send(stageWith({window}));
    }
};

TEST(StageWindowPresentationTest, TheSmallWindowShowsTheFullScreenLayoutZoomedWithRoundedCorners) {
    OnePicture stage;
    ASSERT_TRUE(spinUntil([&] { return stage.settled(); }));
    auto& controller = stage.controller();
    const QSize screen = controller.window().screen()->geometry().size();
    // A mark on the right half of the computer's tile, laid out with the tile as its picture is.
    StageTileView& tile = *controller.tiles()[0];
    // The tile has to fill the screen here, otherwise the later comparison with the small window's
    // size would say little about shrinking.
    ASSERT_EQ(tile.size(), screen);
    // The stretch and the mark have equal weight and there are no margins or spacing, so the mark
    // covers exactly the right half at whatever size the tile gets.
    auto* halves = new QHBoxLayout(&tile);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    auto* mark = new QWidget();
    // A plain child widget does not paint a background of its own. With this set, Qt fills it with
    // the palette's window colour, which makes the mark visible in the grabbed image.
    mark->setAutoFillBackground(true);
    QPalette palette = mark->palette();
    palette.setColor(QPalette::Window, Qt::red);
    mark->setPalette(palette);
    halves->addStretch(1);
    halves->addWidget(mark, 1);

    stage.place(StagePlacement::pictureInPicture);
    ASSERT_TRUE(spinUntil([&] { return controller.pictureInPicture().isActive(); }));
    const QSize small = controller.window().size();
    ASSERT_LT(small.width(), screen.width() / 2);
    EXPECT_EQ(controller.container().size(), small) << "the tiles are laid out at the small window's size";
    EXPECT_EQ(tile.size(), small);
    // The zoom is optional: it is present while the window is small and gone in full screen, so it
    // is asserted before it is read.
    const auto zoom = controller.root().zoom();
    ASSERT_TRUE(zoom);
    // The zoom is the ratio of the widths: a small window 480 wide on a screen 1920 wide gives
    // 0.25.
    EXPECT_DOUBLE_EQ(zoom->scale, double(small.width()) / screen.width());
    EXPECT_TRUE(controller.root().catcher().isVisible());

    const QImage shown = controller.window().grab().toImage();
    ASSERT_EQ(shown.size(), small);
    // The samples lie in the middle of each half. In a window 480 wide they are at x = 360, inside
    // the mark that starts at 240, and at x = 120, in the stretch beside it.
    const QColor right = shown.pixelColor(small.width() * 3 / 4, small.height() / 2);
    const QColor left = shown.pixelColor(small.width() / 4, small.height() / 2);
    EXPECT_GT(right.red(), 200) << "the mark fills the right half of the small window";
    EXPECT_LT(right.green(), 60);
    EXPECT_LT(left.red(), 60) << "the tile's black left half";

    // The corners are cut by the window's mask. The points tested lie at two opposite corners,
    // which must be outside it, and just inside the left and top edges at their middles, which
    // must remain.
    const QRegion shape = controller.window().mask();
    EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "the corners are cut round";
    EXPECT_FALSE(shape.contains(QPoint(small.width() - 1, small.height() - 1)));
    EXPECT_TRUE(shape.contains(QPoint(2, small.height() / 2))) << "the edges between the corners stay";
    EXPECT_TRUE(shape.contains(QPoint(small.width() / 2, 1)));

    stage.place(StagePlacement::fullScreen);
    // Both conditions are needed: the small window can have ended while the return to full screen
    // is still under way.
    ASSERT_TRUE(spinUntil([&] { return !controller.pictureInPicture().isActive() && stage.settled(); }));
    // An empty mask means that no shape is set, so the whole rectangle belongs to the window
    // again.
    EXPECT_TRUE(controller.window().mask().isEmpty()) << "back in full screen the corners are square";
    EXPECT_FALSE(controller.root().catcher().isVisible());
    EXPECT_FALSE(controller.root().zoom());
    EXPECT_EQ(controller.container().size(), controller.window().size());
}

/// The warnings Qt writes meanwhile, kept instead of printed.
class QtWarnings {
public:
    // Qt has one message handler for the whole process, so the previous one is remembered and put
    // back by the destructor. The list is shared as well and is emptied here, which keeps messages
    // from an earlier object out of this one's answers.
    QtWarnings() : previous_(qInstallMessageHandler(&QtWarnings::keep)) { kept().clear(); }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    // A copy would put the previous handler back a second time, perhaps while the other object is
    // still collecting.
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    /// Those that mention `text`.
    std::vector<std::string> mentioning(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& message : kept()) {
            if (message.find(text) != std::string::npos) {
                found.push_back(message);
            }
        }
        return found;
    }

private:
    // Static because Qt takes a plain function as its handler, with no object to pass along. The
    // function-local list is created at its first use.
    static std::vector<std::string>& kept() {
        static std::vector<std::string> messages;
        return messages;
    }
    static void keep(QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Debug and info messages are dropped without being printed. Warnings and the graver kinds
        // are kept.
        if (type != QtDebugMsg && type != QtInfoMsg) {
            kept().push_back(message.toStdString());
        }
    }

    QtMessageHandler previous_;
};

// The small window takes no keyboard: opening it, bringing the program forward and giving the
// keyboard back never ask Qt to activate it, which Qt refuses with a warning each time.
TEST(StageWindowPresentationTest, TheSmallWindowIsNeverAskedToTakeTheKeyboard) {
    OnePicture stage;
    ASSERT_TRUE(spinUntil([&] { return stage.settled(); }));
    auto& controller = stage.controller();
    // Created after the stage has settled, so what Qt says while full screen opens is not counted.
    // Being declared after the stage it is also destroyed first, and the old handler is back
    // before the windows are torn down.
    const QtWarnings warnings;
    stage.place(StagePlacement::pictureInPicture);
    ASSERT_TRUE(spinUntil([&] { return controller.pictureInPicture().isActive(); }));
    QWidget& small = controller.window();
    // This flag is what makes Qt refuse activation with a warning, so without it the check for
    // warnings below would pass for the wrong reason.
    ASSERT_TRUE(small.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    bringForward(small);
    returnKeyboardTo(&small);
    // A separate top-level window for the small one to be brought forward beneath. It has no
    // parent, so the test deletes it itself.
    auto* other = new QWidget(nullptr, Qt::Window);
    other->resize(200, 100);
    other->show();
    bringForwardBeneath(small, *other);
    // The event loop runs before the warnings are read, so requests that were only queued by the
    // calls above can still show up.
    stage.scene.settle();
    delete other;
    // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
    // the messages themselves.
    EXPECT_EQ(warnings.mentioning("requestActivate"), std::vector<std::string>{});
    stage.place(StagePlacement::fullScreen);
    ASSERT_TRUE(spinUntil([&] { return !controller.pictureInPicture().isActive() && stage.settled(); }));
}

/// Sends every window to the small floating window and waits for it; answers the window's zoom
/// (none when it never became small, which the caller's assertion reports).
std::optional<double> enterPictureInPicture(ShellScene& scene, StageWindowController& controller,
                                            std::vector<StageWindow> windows, StageLayout layout) {
    // The list is taken by value, so the caller's windows keep their full-screen placement. The
    // placement is set on each window and again on the snapshot below, which serves both the
    // separate and the side-by-side layout.
    for (auto& window : windows) {
        window.placement = StagePlacement::pictureInPicture;
    }
    auto small = stageWith(std::move(windows), layout);
    small.placement = StagePlacement::pictureInPicture; // the shared window's
    scene.send(small);
    if (!spinUntil([&] { return controller.pictureInPicture().isActive(); })) {
        return std::nullopt;
    }
    // The answer is also none when the small window is active but its root has no zoom.
    const auto zoom = controller.root().zoom();
    return zoom ? std::optional(zoom->scale) : std::nullopt;
}

TEST(StageWindowPresentationTest, TheSmallWindowScalesTheOverlaysWithTheStage) {
    // One computer with its statistics; two side by side, one of them with a lost link's pill.
    struct Row {
        const char* what;
        StageLayout layout;
        std::vector<StageWindow> windows;
    };
    auto statistics = stageWindow(1, "Studio", StagePhase::connected());
    // These readings give five rows in full screen, which the test relies on further down when it
    // compares the height of one row.
    statistics.statistics = OverlayReadout::make(30, std::nullopt, std::nullopt, BitRate::megabitsPerSecond(74),
                                                 CodecKind::raw, QualityLevel::high, false, false, std::nullopt,
                                                 std::nullopt, std::nullopt);
    const auto lost = stageWindow(2, "Laptop", StagePhase::lost(LossCause::linkLost));
    const Row rows[]{
        {"statistics alone", StageLayout::separate, {statistics}},
        {"side by side with a pill", StageLayout::sideBySide, {statistics, lost}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ShellScene scene;
        scene.shell->showStage();
        scene.send(stageWith(row.windows, row.layout));
        auto& set = scene.shell->windows();
        ASSERT_TRUE(spinUntil([&] { return set.isSettledInFullScreen(); }));
        auto& controller = *set.controllers()[0];
        // The tiles are asked anew at each call, since the overlays are read before and after the
        // window shrinks. A tile with another kind of overlay adds a null instead of being
        // skipped, so an index still names the same tile in every list.
        const auto overlays = [&] {
            std::vector<StageOverlayView*> shown;
            for (StageTileView* tile : controller.tiles()) {
                shown.push_back(dynamic_cast<StageOverlayView*>(&tile->overlay()));
            }
            return shown;
        };
        // What full screen shows is recorded now, one entry for each tile, because the same
        // overlays are laid out anew once the window is small.
        std::vector<QRectF> fullPanels;
        std::vector<std::size_t> fullRows;
        std::vector<std::optional<QRectF>> fullPills;
        for (StageOverlayView* overlay : overlays()) {
            ASSERT_NE(overlay, nullptr);
            // A tile without a statistics panel is recorded as an empty rectangle, which keeps the
            // indices in step and is recognised by isEmpty() later.
            fullPanels.push_back(overlay->statisticsPanelFrame().value_or(QRectF()));
            fullRows.push_back(overlay->statisticsRowsShown());
            fullPills.push_back(overlay->pillFrame());
        }
        const auto zoom = enterPictureInPicture(scene, controller, row.windows, row.layout);
        ASSERT_TRUE(zoom);
        const double scale = *zoom;
        // The margins below tell a new layout from a merely scaled one, and that needs a window
        // clearly smaller than the screen.
        ASSERT_LT(scale, 0.5);
        const auto shown = overlays();
        // The lists are compared by index, so a tile gained or lost on the way would pair up
        // different computers.
        ASSERT_EQ(shown.size(), fullPanels.size());
        for (std::size_t index = 0; index < shown.size(); ++index) {
            StageOverlayView& overlay = *shown[index];
            const QRectF bounds(QPointF(), QSizeF(overlay.size()));
            if (const auto panel = overlay.statisticsPanelFrame()) {
                // Laid out at the small window's own size, to be read there, with the leading rows
                // it has room for; a tile without room for its first row whole shows none.
                EXPECT_TRUE(bounds.contains(*panel)) << "tile " << index << ": the panel is cut";
                const std::size_t drawn = overlay.statisticsRowsShown();
                ASSERT_GT(drawn, 0u) << "tile " << index;
                ASSERT_EQ(fullRows[index], 5u) << "tile " << index << ": the full screen shows every row";
                // Compares heights per row, because the small panel may show fewer rows. With a
                // full panel 150 high, 5 rows and a scale of 0.25, a row that was only scaled
                // would be 7.5 high, so the row drawn here has to be higher than 17.5.
                EXPECT_GT(panel->height() / static_cast<double>(drawn),
                          fullPanels[index].height() / static_cast<double>(fullRows[index]) * scale + 10)
                    << "tile " << index << ": each row drawn scaled";
                const QImage image = overlay.grab().toImage();
                // The rectangle is drawn in by 2 on each side to leave the panel's edge out of the
                // search for lettering.
                const auto rows = letteringBands(image, panel->toAlignedRect().adjusted(2, 2, -2, -2));
                ASSERT_FALSE(rows.empty()) << "tile " << index << ": no figures on the panel";
                // Only the tallest band has to reach 9; lower ones are allowed.
                EXPECT_GE(*std::max_element(rows.begin(), rows.end()), 9)
                    << "tile " << index << ": the figures are too small";
            } else if (!fullPanels[index].isEmpty()) {
                EXPECT_NE(row.layout, StageLayout::separate) << "one computer's small window has room for its panel";
            }
            ASSERT_EQ(overlay.pillFrame().has_value(), fullPills[index].has_value()) << "tile " << index;
            if (const auto pill = overlay.pillFrame()) {
                // The pill is laid out at the small window's own size, to be read there.
                EXPECT_TRUE(bounds.contains(*pill)) << "tile " << index << ": the pill overflows its tile";
                // A pill 300 wide in full screen at a scale of 0.25 would be 75 wide if it were
                // only scaled, so it has to be wider than 85 here.
                EXPECT_GT(pill->width(), fullPills[index]->width() * scale + 10) << "tile " << index << ": drawn scaled";
                const QImage image = overlay.grab().toImage();
                const auto lines = letteringBands(image, pill->toAlignedRect().adjusted(2, 2, -2, -2));
                ASSERT_FALSE(lines.empty()) << "tile " << index << ": no words on the pill";
                EXPECT_GE(*std::max_element(lines.begin(), lines.end()), 9) << "tile " << index << ": the words are too small";
            }
        }
        // The layout's number goes into the name, so the two rows do not overwrite each other's
        // picture.
        testing::keepShot(controller.window(), QStringLiteral("pip-%1").arg(static_cast<int>(row.layout)));
    }
}

TEST(StageWindowPresentationTest, TheSmallWindowLaysItsMessageScreensOutToBeReadThere) {
    // A computer connecting (a turning spinner), one asleep with the button that wakes it, and one
    // the display waits for.
    struct Row {
        const char* what;
        StageWindow window;
    };
    auto asleep = stageWindow(1, "Studio", StagePhase::computerAsleep());
    asleep.canWakeComputer = true;
    const Row rows[]{{"connecting", stageWindow(1, "Studio", StagePhase::connecting())},
                     {"asleep", asleep},
                     {"locked", stageWindow(1, "Studio", StagePhase::computerLocked())}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ShellScene scene;
        scene.shell->showStage();
        scene.send(stageWith({row.window}));
        auto& set = scene.shell->windows();
        ASSERT_TRUE(spinUntil([&] { return set.isSettledInFullScreen(); }));
        auto& controller = *set.controllers()[0];
        // Looks the overlay up afresh each time. at() throws if the controller has no tile, where
        // indexing would read past the end.
        const auto overlay = [&] { return dynamic_cast<StageOverlayView*>(&controller.tiles().at(0)->overlay()); };
        ASSERT_NE(overlay(), nullptr);
        // Checked before shrinking, so that finding the compact screen visible afterwards shows
        // that the change of size brought it up.
        ASSERT_FALSE(overlay()->compactScreen().isVisible()) << "the full screen has its own layout";

        const auto zoom = enterPictureInPicture(scene, controller, {row.window}, StageLayout::separate);
        ASSERT_TRUE(zoom);
        ASSERT_LT(*zoom, 0.5);
        StageOverlayView& shown = *overlay();
        StageCompactScreen& compact = shown.compactScreen();
        ASSERT_TRUE(compact.isVisible());
        EXPECT_EQ(compact.geometry(), shown.rect()) << "laid out at the small window's own size";
        // The search goes through all descendants, so it covers the buttons of the full-screen
        // layout as well as those inside the compact screen.
        for (QPushButton* button : shown.findChildren<QPushButton*>()) {
            EXPECT_FALSE(button->isVisible()) << "a button the small window cannot press";
        }
        const QImage image = shown.grab().toImage();
        // Holds the first free line below the last label seen. A label at top 10 with height 20
        // has its bottom at 29, so the next one must start at 30 or lower.
        int below = 0;
        int words = 0;
        for (QLabel* label : compact.findChildren<QLabel*>()) {
            // Labels that are hidden or empty take no part in the layout checks and do not count
            // as words, so a screen with nothing but such labels fails at the end.
            if (!label->isVisible() || label->text().isEmpty()) {
                continue;
            }
            ++words;
            // A label's position is relative to its own parent. It is mapped to the overlay
            // because the grabbed image and the bounds use the overlay's coordinates.
            const QRect frame(label->mapTo(&shown, QPoint()), label->size());
            EXPECT_TRUE(shown.rect().contains(frame)) << label->text().toStdString() << ": runs out of the window";
            EXPECT_GE(frame.top(), below) << label->text().toStdString() << ": overlaps the text above";
            below = frame.bottom() + 1;
            const auto lines = letteringBands(image, frame, 60);
            ASSERT_FALSE(lines.empty()) << label->text().toStdString() << ": not drawn";
            EXPECT_GE(*std::max_element(lines.begin(), lines.end()), 9) << label->text().toStdString() << ": too small to read";
            // The height the text needs once it is wrapped to the label's present width. A lower
            // label would cut off its last line.
            const int needed = label->heightForWidth(label->width());
            EXPECT_GE(label->height(), needed) << label->text().toStdString() << ": cut";
        }
        EXPECT_GE(words, 1) << "no words on the small window's screen";
        ConnectSpinner* spinner = compact.spinner();
        // Checks both directions: while connecting the spinner must exist, be visible and turn,
        // and on the other screens a missing, hidden or still spinner is equally right.
        EXPECT_EQ(spinner != nullptr && spinner->isVisible() && spinner->isAnimating(),
                  row.window.phase.kind == StagePhase::Kind::connecting);
        testing::keepShot(controller.window(), QStringLiteral("pip-screen-%1").arg(QString::fromUtf8(row.what)));
    }
}

TEST(StageWindowPresentationTest, AClickOnTheSmallWindowReturnsItADragGivesTheKeyboardBack) {
    struct Case {
        double travel;
        bool isClick;
    };
    // The cases sit on either side of the limit: a travel of 3 is still a click, and 4 is already
    // a drag.
    for (const Case c : {Case{3, true}, Case{4, false}, Case{40, false}}) {
        OnePicture stage;
        ASSERT_TRUE(spinUntil([&] { return stage.settled(); }));
        int deactivations = 0;
        // Replaced before the window shrinks, so handing the keyboard on is counted instead of
        // carried out.
        stage.presentation().deactivate = [&](QWidget&) { ++deactivations; };
        stage.place(StagePlacement::pictureInPicture);
        auto& pip = stage.controller().pictureInPicture();
        ASSERT_TRUE(spinUntil([&] { return pip.isActive(); }));
        deactivations = 0;  // the window may already have handed the keyboard on when it appeared
        // The window that holds the keyboard at the press, and none: no other window is given it.
        for (const std::optional<std::uint32_t> holder :
             {std::optional<std::uint32_t>(0x2a00007), std::optional<std::uint32_t>()}) {
            std::vector<std::uint32_t> given;
            // Both callbacks refer to variables of this round, so they are set anew for each
            // holder before the press that uses them.
            pip.keyboardHolder = [&] { return holder; };
            pip.giveKeyboardBack = [&](std::uint32_t window) { given.push_back(window); };
            stage.scene.facade.returned.clear();
            // Read again in each round, because a drag in the round before has moved the window. A
            // click is only recorded by the facade and no new placement is sent, so the small
            // window is still there for the second holder.
            const QPointF start = QPointF(stage.controller().window().geometry().center());
            pip.pressed(Qt::LeftButton, start, QPointF(60, 40));
            pip.dragged(start - QPointF(c.travel, 0));
            pip.released(Qt::LeftButton);
            EXPECT_EQ(stage.scene.facade.returned.size(), c.isClick ? 1u : 0u) << c.travel;
            // The keyboard is given back once, to the window that held it, and only after a drag.
            // A travel of 40 with a holder expects that one number; a travel of 3, or no holder,
            // expects an empty list.
            const auto expected =
                !c.isClick && holder ? std::vector<std::uint32_t>{*holder} : std::vector<std::uint32_t>{};
            EXPECT_EQ(given, expected) << c.travel << (holder ? " with a holder" : " without one");
            EXPECT_EQ(deactivations, 0) << c.travel << ": the keyboard goes to no other program";
        }
    }
}

TEST(StageWindowPresentationTest, OnlyThePrimaryButtonsClickReturnsTheSmallWindowAndASecondButtonChangesNothing) {
    // Presses, moves and releases as the small window's mouse layer receives them from the window
    // system; each sequence ends with every button up.
    struct Step {
        enum Kind { press, move, release } kind;
        Qt::MouseButton button = Qt::LeftButton;
        double dx = 0;  // the pointer's distance from the first press, leftwards
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::size_t returns;
        double moved;  // how far the window went left
    };
    // The last two values are the returns asked for and the distance moved. Distances are counted
    // from the first press and do not add up: moves to 30 and then 32 leave the window 32 to the
    // left. The first button pressed decides, so a left click while the middle button is held
    // returns nothing, and a right click within a left click does not disturb it.
    const Case cases[] = {
        {"a left click", {{Step::press}, {Step::release}}, 1, 0},
        {"a right click (its menu)", {{Step::press, Qt::RightButton}, {Step::release, Qt::RightButton}}, 0, 0},
        {"a middle click", {{Step::press, Qt::MiddleButton}, {Step::release, Qt::MiddleButton}}, 0, 0},
        {"a back click", {{Step::press, Qt::BackButton}, {Step::release, Qt::BackButton}}, 0, 0},
        {"a right click in a left click",
         {{Step::press}, {Step::press, Qt::RightButton}, {Step::release, Qt::RightButton}, {Step::release}},
         1,
         0},
        {"a right click mid-drag",
         {{Step::press}, {Step::move, Qt::LeftButton, 30}, {Step::press, Qt::RightButton, 30},
          {Step::release, Qt::RightButton, 30}, {Step::move, Qt::LeftButton, 32}, {Step::release, Qt::LeftButton, 32}},
         0,
         32},
        {"a left click while the middle button is held",
         {{Step::press, Qt::MiddleButton}, {Step::press}, {Step::release}, {Step::release, Qt::MiddleButton}},
         0,
         0},
        {"a left drag after a middle click",
         {{Step::press, Qt::MiddleButton}, {Step::release, Qt::MiddleButton}, {Step::press},
          {Step::move, Qt::LeftButton, 20}, {Step::release, Qt::LeftButton, 20}},
         0,
         20},
    };
    for (const Case& c : cases) {
        OnePicture stage;
        ASSERT_TRUE(spinUntil([&] { return stage.settled(); }));
        stage.place(StagePlacement::pictureInPicture);
        auto& pip = stage.controller().pictureInPicture();
        ASSERT_TRUE(spinUntil([&] { return pip.isActive(); }));
        QWidget& window = stage.controller().window();
        QWidget& layer = stage.controller().root().catcher();
        const QRect before = window.geometry();
        const QPointF local(before.width() / 2.0, before.height() / 2.0);
        const QPointF start = QPointF(before.topLeft()) + local;
        stage.scene.facade.returned.clear();
        Qt::MouseButtons down;
        for (const Step& step : c.steps) {
            const QPointF global = start - QPointF(step.dx, 0);
            // The local position is worked out from where the window is now, since a drag moves
            // it. After a move of 30 that the window has followed, the pointer is over the same
            // spot of the window as at the press.
            const QPointF at = global - QPointF(window.geometry().topLeft());
            if (step.kind == Step::press) {
                // Follows Qt's convention for the state of the buttons: a press event already
                // includes its button, and a release event no longer does.
                down |= step.button;
            } else if (step.kind == Step::release) {
                down &= ~Qt::MouseButtons(step.button);
            }
            const auto type = step.kind == Step::press     ? QEvent::MouseButtonPress
                              : step.kind == Step::release ? QEvent::MouseButtonRelease
                                                           : QEvent::MouseMove;
            // A move is caused by no button, so it carries none, and the held buttons are found
            // only in the state. The button written in a move step is therefore not used.
            QMouseEvent event(type, at, at, global, step.kind == Step::move ? Qt::NoButton : step.button, down,
                              Qt::NoModifier);
            // sendEvent delivers at once, so the event can live on the stack and its effect on the
            // window is there before the next step computes its position.
            QApplication::sendEvent(&layer, &event);
        }
        EXPECT_EQ(stage.scene.facade.returned.size(), c.returns) << c.name;
        if (c.returns == 0) {
            EXPECT_TRUE(pip.isActive()) << c.name;
            // The difference is positive when the window went left: from x = 100 to x = 68 it is
            // 32.
            EXPECT_EQ(before.x() - window.geometry().x(), c.moved) << c.name;
            EXPECT_FALSE(pip.isHeld()) << c.name << ": the window still holds a button that was released";
        }
    }
}

TEST(StageWindowPresentationTest, ThreeComputersSideBySideInTheSmallWindowKeepTheirPillsWordsWhole) {
    ShellScene scene;
    scene.shell->showStage();
    const std::vector<StageWindow> windows{stageWindow(1, "Studio", StagePhase::lost(LossCause::linkLost)),
                                           stageWindow(2, "Laptop", StagePhase::lost(LossCause::linkLost)),
                                           stageWindow(3, "Desk", StagePhase::lost(LossCause::linkLost))};
    scene.send(stageWith(windows, StageLayout::sideBySide));
    auto& set = scene.shell->windows();
    // Side by side the three computers share one window, so the wait also asks for a single
    // controller before the first one is taken.
    ASSERT_TRUE(spinUntil([&] { return set.isSettledInFullScreen() && set.controllers().size() == 1; }));
    auto& controller = *set.controllers()[0];
    ASSERT_EQ(controller.tiles().size(), 3u);
    ASSERT_TRUE(enterPictureInPicture(scene, controller, windows, StageLayout::sideBySide));
    ASSERT_TRUE(spinUntil([&] {
        const auto& tiles = controller.tiles();
        // The extra 3 allows for rounding when the width does not divide evenly. In a container
        // 400 wide, tiles of 134, 133 and 133 pass because 134 * 3 = 402 is at most 403, while a
        // tile still 200 wide does not.
        return std::all_of(tiles.begin(), tiles.end(),
                           [&](StageTileView* t) { return t->width() * 3 <= controller.container().width() + 3; });
    })) << "the three tiles did not share the small window";
    for (StageTileView* tile : controller.tiles()) {
        auto* overlay = dynamic_cast<StageOverlayView*>(&tile->overlay());
        ASSERT_NE(overlay, nullptr);
        const auto lines = overlay->pillLines();
        ASSERT_TRUE(lines) << "a lost link shows its pill";
        // The pill's full text is the reference, split at its spaces. The lines drawn are compared
        // with these words, so a word broken across two lines is found as two pieces that are not
        // in the list.
        const QStringList words =
            QString::fromStdString(overlay->shownContent()->picture()->pill->text).split(QLatin1Char(' '));
        for (const QString& line : lines->split(QLatin1Char('\n'))) {
            // A line is whole words of the pill's, the last of them perhaps cut short with an ellipsis.
            QStringList shown = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ASSERT_FALSE(shown.isEmpty()) << "an empty line";
            // With the ellipsis taken off, what is left only has to begin one of the words. If the
            // ellipsis stood alone the rest is empty, and every word begins with that. The piece
            // is then removed, so the check for whole words below does not see it.
            if (shown.back().endsWith(QChar(0x2026))) {
                shown.back().chop(1);
                EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const QString& w) {
                    return w.startsWith(shown.back());
                })) << line.toStdString();
                shown.pop_back();
            }
            for (const QString& word : shown) {
                EXPECT_TRUE(words.contains(word)) << "\"" << word.toStdString() << "\" is a piece of a word, in \""
                                                  << lines->toStdString() << "\" (" << overlay->width() << " wide)";
            }
        }
    }
    testing::keepShot(controller.window(), QStringLiteral("pip-three-side-by-side"));
}

TEST(StageWindowPresentationTest, PresentationOptionsFollowTheWindowsMode) {
    OnePicture stage;
    ASSERT_TRUE(spinUntil([&] { return stage.settled(); }));
    auto& presentation = stage.presentation();
    // 1029 is 1024 + 4 + 1, and each state below is compared as a whole number, so an extra bit
    // fails as surely as a missing one.
    EXPECT_EQ(presentation.options().bits, 1029u) << "full screen, panels auto-hidden";
    stage.controller().updateKiosk(StageKioskOptions{KioskBar::hidden, KioskBar::hidden, true}, false);
    EXPECT_EQ(presentation.options().bits, 1034u) << "the kiosk's bars; no desktop switch for hot corners";
    // While the kiosk's options are set they replace the proposal: 1029 goes in and 1034, which is
    // 1024 + 8 + 2, comes out.
    EXPECT_EQ(stage.controller().willUseFullScreenOptions({1029}).bits, 1034u);
    stage.controller().updateKiosk(std::nullopt, false);
    EXPECT_EQ(presentation.options().bits, 1029u);
    // Without kiosk options the proposal is answered unchanged, even with a bit that is not among
    // the window's own options.
    EXPECT_EQ(stage.controller().willUseFullScreenOptions({1029 | 0x8000}).bits, 1029u | 0x8000) << "the proposal passes";

    stage.set().yieldToSystemPrompt(true);
    // The window covers the screen only after the event loop has run, and the covered frame is the
    // sign that it has happened.
    ASSERT_TRUE(spinUntil([&] { return stage.controller().window().coveredFrame.has_value(); }));
    // 5 is 4 + 1, so compared with full screen only the 1024 is gone.
    EXPECT_EQ(presentation.options().bits, 5u) << "covering the screen";
    stage.set().yieldToSystemPrompt(false);
    ASSERT_TRUE(spinUntil([&] { return stage.settled(); }));
    EXPECT_EQ(presentation.options().bits, 1029u);

    stage.place(StagePlacement::pictureInPicture);
    ASSERT_TRUE(spinUntil([&] { return stage.controller().pictureInPicture().isActive(); }));
    EXPECT_EQ(presentation.options().bits, 0u) << "the small window asks nothing of the desktop";
}

TEST(StageWindowPresentationTest, BringingIntoViewAsksOnceMoreWhileTheWindowStaysOnAnotherDesktop) {
    struct Case {
        bool staysElsewhere;
        int activationsAtTheEnd;
    };
    for (const Case c : {Case{true, 2}, Case{false, 1}}) {
        ShellScene scene;
        scene.shell->showStage();
        scene.send(stageWith({stageWindow(1, "A", StagePhase::connected()), stageWindow(2, "B", StagePhase::connected())}));
        auto& set = scene.shell->windows();
        ASSERT_TRUE(spinUntil([&] { return set.isSettledInFullScreen() && !set.presentation().transitions.hasHolder(); }));
        auto& presentation = set.presentation();
        auto target = set.controllers()[1];
        // Null when no window is to stay elsewhere. No window's address equals null, so the
        // callback below then answers that every window is on the current desktop.
        const QWidget* elsewhere = c.staysElsewhere ? &target->window() : nullptr;
        presentation.isOnCurrentDesktop = [&](const QWidget& window) { return &window != elsewhere; };
        int activations = 0;
        presentation.activate = [&] { ++activations; };
        // The visit clears this mark when it ends, which is what the wait below looks for.
        target->setAwaitsView(true);

        presentation.bringIntoView(target);
        // Counted before the event loop runs again, so this activation comes from the call itself
        // and not from a later check.
        EXPECT_EQ(activations, 1) << "at once";
        EXPECT_EQ(presentation.mostRecentlyViewed(), target);
        ASSERT_TRUE(spinUntil([&] { return !target->awaitsView(); }, 6000)) << "the visit ends by letting it go on";
        // A window that stays elsewhere gets the first activation and one repeat, which makes 2;
        // one that is in view gets only the first.
        EXPECT_EQ(activations, c.activationsAtTheEnd);
        EXPECT_FALSE(presentation.isVisiting());
        // The condition never holds, so this simply runs the event loop for the whole time and
        // ignores the answer. A further repeat that was still scheduled would raise the count
        // here.
        spinUntil([] { return false; }, 1700);
        EXPECT_EQ(activations, c.activationsAtTheEnd) << "two checks at most, one repeat at most";
    }
}

TEST(StageWindowPresentationTest, ARaisedStageTakesTheKeyboardBackOnlyFromNobodyOrTheDesktop) {
    using H = StageDesktop::ActiveHolder;
    struct Case {
        std::optional<H> holder;
        bool takesBack;
    };
    OnePicture stage;
    ASSERT_TRUE(spinUntil([&] { return stage.settled(); }));
    EXPECT_TRUE(stage.controller().isRaised()) << "every tile shows a picture, settled in full screen";
    auto& presentation = stage.presentation();
    int activations = 0;
    presentation.activate = [&] { ++activations; };
    // No answer about the holder is treated like another application: the keyboard is left where
    // it is.
    for (const Case c : {Case{H::nobody, true}, Case{H::desktop, true}, Case{H::application, false}, Case{std::nullopt, false}}) {
        activations = 0;
        presentation.activeHolder = [&] { return c.holder; };
        presentation.takeActivationBack();
        EXPECT_EQ(activations, c.takesBack ? 1 : 0) << (c.holder ? int(*c.holder) : -1);
    }

    // A sheet keeps the window at the normal level: nothing is taken back.
    presentation.activeHolder = [] { return std::optional<H>(H::nobody); };
    // The holder is still nobody, for which the keyboard was taken back above, so the sheet is the
    // only reason left for doing nothing.
    stage.controller().updateKiosk(std::nullopt, true);
    EXPECT_FALSE(stage.controller().isRaised());
    activations = 0;
    presentation.takeActivationBack();
    EXPECT_EQ(activations, 0);
    stage.controller().updateKiosk(std::nullopt, false);
    EXPECT_TRUE(stage.controller().isRaised());

    // A window the person hid (minimised) is left down, though the keyboard went nowhere.
    QWidget& window = stage.controller().window();
    // Adds the minimised state to the others instead of replacing them, so the window remains a
    // full-screen one and isRaised() still holds. That leaves being minimised as the only thing
    // that can prevent the activation.
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(spinUntil([&] { return window.isMinimized(); }));
    EXPECT_TRUE(stage.controller().isRaised()) << "still a full-screen picture";
    activations = 0;
    presentation.takeActivationBack();
    EXPECT_EQ(activations, 0) << "a hidden stage came back by itself";
    // Clears that one bit alone, so the window comes back in the state it had before.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    ASSERT_TRUE(spinUntil([&] { return !window.isMinimized(); }));

    // A small window keeps every stage window normal.
    stage.place(StagePlacement::pictureInPicture);
    ASSERT_TRUE(spinUntil([&] { return stage.controller().pictureInPicture().isActive(); }));
    // The count has not been reset since the window was minimised, so an activation during the
    // restore or the change to the small window would show up here too.
    presentation.takeActivationBack();
    EXPECT_EQ(activations, 0);
}

TEST(StageWindowPresentationTest, TheWaitingScreenIsNotRaised) {
    ShellScene scene;
    // No snapshot is sent, so the stage has a window but no computer's picture. The window settles
    // in full screen all the same, which shows that settling alone does not make it raised.
    scene.shell->showStage();
    auto& set = scene.shell->windows();
    ASSERT_TRUE(spinUntil([&] { return set.isSettledInFullScreen(); }));
    EXPECT_FALSE(set.controllers()[0]->isRaised());
}

} // namespace
} // namespace ov::ui::stage_window_presentation_test
