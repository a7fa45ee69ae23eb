/*
 * Checks which widget a click on a computer's tile reaches, which keyboard and mouse facts the
 * shell reports, and how window rectangles are planned and converted. The scene tests send a
 * snapshot built by hitStage through a ShellScene and read the outcome back from the shell or its
 * window controllers and tiles. The last test needs no scene, only the application and its primary
 * screen.
 */
#include "UiTestSupport.h"

#include "ui/stage/ShellCoordinates.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace ov::ui::stage_tile_hit_test {
namespace {

using namespace testing;
using presentation::testing::computerID;
using presentation::testing::stageWindow;

StageSnapshot hitStage(std::vector<StageWindow> windows) {
    StageSnapshot snapshot;
    snapshot.windows = std::move(windows);
    return snapshot;
}

TEST(StageTileHitTest, ClicksOverAPictureReachTheVideoViewAndScreensKeepTheirButtons) {
    ShellScene scene;
    auto* video = new QWidget();
    video->setObjectName("video");
    // The view is registered before a snapshot names computer 1, so the tile has to pick it up
    // when the computer arrives.
    scene.shell->videos().add(computerID(1), video);
    scene.shell->showStage();
    scene.send(hitStage({stageWindow(1, "Studio", StagePhase::connected())}));
    auto& tile = *scene.shell->windows().controllers()[0]->tiles()[0];
    tile.resize(400, 300);
    ASSERT_EQ(tile.videoView(), video) << "the registered view is attached to the computer's tile";
    EXPECT_EQ(tile.childAt(200, 150), video) << "over a picture the overlay lets clicks through";

    // Only the phase changes for computer 1, and the tile reference taken above is used again
    // after this update.
    scene.send(hitStage({stageWindow(1, "Studio", StagePhase::computerLocked())}));
    EXPECT_FALSE(tile.overlayHost().passesClicksThrough());
    QWidget* hit = tile.childAt(200, 150);
    ASSERT_NE(hit, nullptr);
    EXPECT_NE(hit, video) << "a message screen takes the clicks itself";

    // The view leaves its tile before it is deleted, so the tile is checked while the pointer is
    // still valid.
    scene.shell->videos().remove(computerID(1));
    EXPECT_EQ(tile.videoView(), nullptr) << "a surface that closes leaves its tile";
    delete video;
}

TEST(StageTileHitTest, KeyboardAndMouseFactsDescribeTheStage) {
    ShellScene scene;
    scene.send(hitStage({stageWindow(1, "Studio", StagePhase::connected()), stageWindow(2, "Laptop", StagePhase::connected())}));
    scene.shell->showStage();
    scene.settle();
    const auto facts = scene.shell->keyboardMouseFacts();
    EXPECT_TRUE(facts.isSeparate);
    EXPECT_EQ(facts.computerWindowCount, 2);
    EXPECT_FALSE(facts.hasAppWindowInFront);
    EXPECT_FALSE(facts.yieldsToPrompt);
}

TEST(StageTileHitTest, SeparatePlansUseTheScreenUntilAWindowSettles) {
    ShellScene scene;
    const QScreen& screen = *QGuiApplication::primaryScreen();
    // Computer 5 has no window yet, so the plan can rest on nothing but the screen's frame.
    EXPECT_EQ(scene.shell->windows().plannedSurface(computerID(5), screen), ShellCoordinates::frame(screen))
        << "no windows: the whole screen";
    scene.shell->showStage();
    scene.send(hitStage({stageWindow(1, "Studio", StagePhase::connected())}));
    ASSERT_TRUE(spinUntil([&] { return scene.shell->windows().isSettledInFullScreen(); }));
    const auto& window = scene.shell->windows().controllers()[0]->window();
    EXPECT_EQ(scene.shell->windows().plannedSurface(computerID(1), screen),
              ShellCoordinates::fromQt(QRectF(window.geometry())));
}

TEST(StageTileHitTest, CoordinatesTurnAtThePrimaryScreensBottom) {
    offscreenApp();
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // The vertical axis turns over: the rectangle's bottom edge is 20 + 50 = 70 below the top, so
    // on a primary screen 800 high that starts at 0 its y becomes 730. Converting back gives 800 -
    // 730 - 50 = 20 again.
    const auto rect = ShellCoordinates::fromQt(QRectF(10, 20, 100, 50));
    EXPECT_EQ(rect, (presentation::ShellRect{10, primary.top() + primary.height() - 70.0, 100, 50}));
    EXPECT_EQ(ShellCoordinates::toQt(rect), QRect(10, 20, 100, 50));
}

} // namespace
} // namespace ov::ui::stage_tile_hit_test
