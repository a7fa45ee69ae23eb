/*
 * Drives a display shell over a fake stage facade and checks the windows, tiles and requests that
 * come out. A test builds a snapshot with stageWith and publishes it through ShellScene::send,
 * which also runs the queued work, then reads the result from the controllers of the window set.
 * Requests travel the other way, from a button or a click to the fake facade, where the test looks
 * for them. Full-screen changes and tile settling can finish later than send does, so those checks
 * wait in spinUntil. Where a test replaces a reporting hook or installs an event filter, it
 * records from that moment on, so the place of that line decides what is counted.
 */
#include "UiTestSupport.h"

#include "ports/system/SystemPorts.h"
#include "ui/kit/WindowFront.h"
#include "ui/stage/ShellCoordinates.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::ui::stage_window_set_test {
namespace {

using namespace testing;
using presentation::testing::computerID;
using presentation::testing::stageWindow;

// Takes the windows by value and moves them in, so a caller can keep its own copy, change one
// field and send it again. Snapshot fields other than windows and layout keep their defaults.
StageSnapshot stageWith(std::vector<StageWindow> windows, StageLayout layout) {
    StageSnapshot snapshot;
    snapshot.windows = std::move(windows);
    snapshot.layout = layout;
    return snapshot;
}

// Widths in the order the tiles stand on screen, whatever order the controller lists them in.
// Sorting works on a local copy of the pointers, so the controller's own order is left as it was.
std::vector<int> tileWidths(const StageWindowController& controller) {
    std::vector<StageTileView*> tiles = controller.tiles();
    std::sort(tiles.begin(), tiles.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    std::vector<int> widths;
    for (auto* tile : tiles) {
        widths.push_back(tile->width());
    }
    return widths;
}

TEST(StageWindowSetTest, WaitingStageIsOneFullScreenWindowWithTheWaitingScreen) {
    ShellScene scene;
    scene.shell->showStage();
    scene.settle();
    const auto& controllers = scene.shell->windows().controllers();
    ASSERT_EQ(controllers.size(), 1u);
    ASSERT_EQ(controllers[0]->tiles().size(), 1u);
    // The waiting screen is a tile like the others, but with no computer behind it. Code that
    // walks the tiles therefore has to expect an empty computer().
    EXPECT_FALSE(controllers[0]->tiles()[0]->computer());
    EXPECT_EQ(controllers[0]->window().windowTitle().toStdString(), "Orvane");
    EXPECT_TRUE(spinUntil([&] { return controllers[0]->isSettledInFullScreen(); })) << "the first title update wishes full screen";
    EXPECT_EQ(scene.facade.appearances, 1);
}

TEST(StageWindowSetTest, LeavingFullScreenReturnsTheWindowToAWindowedFrameWithinTheScreen) {
    ShellScene scene;
    scene.shell->showStage();
    scene.settle();
    // Bound to the controller itself, not to its place in the list, so it stays usable for as long
    // as the window set keeps this window.
    auto& controller = *scene.shell->windows().controllers()[0];
    ASSERT_TRUE(spinUntil([&] { return controller.isSettledInFullScreen(); }));
    QWidget& window = controller.window();
    // The part of the screen the desktop leaves to windows, without panels or docks. It is read
    // before the window leaves full screen, so the checks below have a fixed measure.
    const QRect usable = window.screen()->availableGeometry();
    // What the menu's full-screen item and the window manager's own button do.
    window.showNormal();
    ASSERT_TRUE(spinUntil([&] { return !window.isFullScreen(); }));
    scene.settle();
    EXPECT_TRUE(usable.contains(window.geometry())) << "the window runs off the screen";
    // Strictly less, because geometry() leaves out the title bar and borders. A window exactly as
    // high as the usable area would pass contains() and still have no room for its title bar.
    EXPECT_LT(window.height(), usable.height()) << "a title bar would push the window's bottom off the screen";
    EXPECT_LT(window.width(), usable.width());
    // QRect::center() rounds to whole pixels, so a centred window may be off by one on each axis.
    // Both axes add up in manhattanLength(), hence 2.
    EXPECT_LE((window.geometry().center() - usable.center()).manhattanLength(), 2) << "centred";

    // A window the user made smaller keeps its size and place when it leaves full screen again.
    const QRect chosen(usable.x() + 40, usable.y() + 30, usable.width() / 2, usable.height() / 2);
    // The chosen frame is deliberately off centre, so centring the window again cannot pass for
    // keeping it. On a usable area of 800 by 600 at the origin it starts at 40, 30, while a
    // centred window of that size would start at 200, 150.
    window.setGeometry(chosen);
    window.showFullScreen();
    ASSERT_TRUE(spinUntil([&] { return window.isFullScreen(); }));
    window.showNormal();
    ASSERT_TRUE(spinUntil([&] { return !window.isFullScreen(); }));
    scene.settle();
    EXPECT_EQ(window.geometry(), chosen);
}

/// Every size a widget takes, as its resize events report it.
class ResizeLog final : public QObject {
public:
    // Recording begins with the construction, and Qt drops the filter when this object is
    // destroyed. The log does not own the widget.
    explicit ResizeLog(QWidget& widget) { widget.installEventFilter(this); }
    std::vector<QSize> sizes;

protected:
    // Passes the event on through the base class, which returns false, so the widget still handles
    // its resize. Returning true here would swallow the event and change what is being measured.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            sizes.push_back(static_cast<QResizeEvent*>(event)->size());
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(StageWindowSetTest, AWindowHeldInFullScreenKeepsItsFrameWhileTheWindowManagerTakesFullScreenAway) {
    // A window manager that starts (or restarts) under the stage clears the full-screen state for a
    // moment while it takes the window over; the stage puts it back, and a frame shrunk meanwhile
    // would race the one the window manager gives back (the picture stayed at three quarters).
    ShellScene scene;
    scene.shell->showStage();
    scene.send(stageWith({stageWindow(1, "Studio", StagePhase::connected())}, StageLayout::separate));
    auto& controller = *scene.shell->windows().controllers()[0];
    // A connected computer's picture makes the window hold on to full screen. The rest of the test
    // depends on that hold, so it is asserted before anything is taken away.
    ASSERT_TRUE(controller.window().locksFullScreen);
    ASSERT_TRUE(spinUntil([&] { return controller.isSettledInFullScreen(); }));
    QWidget& window = controller.window();
    const QSize full = window.size();
    // Installed after full screen has settled. Sizes taken on the way there are legitimate and
    // would otherwise fail the loop at the end.
    ResizeLog resizes(window);

    // The takeover is announced before the state is dropped. The next test leaves full screen
    // without this call, and there the stage has to accept the change; here it has to undo it.
    controller.window().takenOverByWindowManager();  // the window manager reparents the window
    window.setWindowState(Qt::WindowNoState);  // as Qt reports the window manager's change
    ASSERT_TRUE(spinUntil([&] { return controller.isSettledInFullScreen(); })) << "the stage takes full screen again";
    EXPECT_EQ(window.size(), full);
    // An empty log passes too, since it means the frame did not move at all. The final size has
    // its own check above, so this loop is about the sizes in between.
    for (const QSize& size : resizes.sizes) {
        EXPECT_EQ(size, full) << "the frame was shrunk on the way";
    }
}

/// How often a widget went into full screen or out of it, as its state changes report it.
class FullScreenChanges final : public QObject {
public:
    explicit FullScreenChanges(QWidget& widget) { widget.installEventFilter(this); }
    // Entering and leaving count alike, so one clean change gives 1, and a window that leaves and
    // is put straight back gives 2.
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            // Qt delivers this event once the new state is in place, so the old state comes from
            // the event and the new one from the widget. Comparing the full-screen bit alone keeps
            // minimising and maximising out of the count.
            const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowFullScreen;
            count += static_cast<int>(was != static_cast<QWidget*>(watched)->isFullScreen());
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(StageWindowSetTest, APersonTakesAStreamingStageOutOfFullScreenAndBackAndItStaysAsAsked) {
    // Their full-screen key or the window manager's own request: each changes the window once, and
    // the picture's hold on full screen does not undo it.
    ShellScene scene;
    scene.shell->showStage();
    scene.send(stageWith({stageWindow(1, "Studio", StagePhase::connected())}, StageLayout::separate));
    auto& controller = *scene.shell->windows().controllers()[0];
    ASSERT_TRUE(controller.window().locksFullScreen);
    ASSERT_TRUE(spinUntil([&] { return controller.isSettledInFullScreen(); }));
    QWidget& window = controller.window();
    const QRect usable = window.screen()->availableGeometry();
    // Odd presses leave full screen and even ones enter it. The second round, presses 3 and 4,
    // shows that the first left nothing behind that makes the stage resist or change twice.
    for (int press = 1; press <= 4; ++press) {
        const bool full = press % 2 == 0;
        // A fresh counter for each press, so the expected count is 1 every time and not a running
        // total.
        FullScreenChanges changes(window);
        full ? window.showFullScreen() : window.showNormal();
        scene.settle();
        scene.settle();  // a stage that fights back does so by now
        EXPECT_EQ(window.isFullScreen(), full) << "after " << press << " changes";
        EXPECT_EQ(changes.count, 1) << "after " << press << " changes: the state went back and forth";
        if (!full) {
            EXPECT_TRUE(usable.contains(window.geometry())) << "an ordinary window within the screen";
            EXPECT_LT(window.height(), usable.height());
        }
    }
    // The ways back to the program put the person's window in full screen again.
    window.showNormal();
    scene.settle();
    ASSERT_FALSE(window.isFullScreen());
    // After showNormal() the window stays as the person left it, which the assertion above
    // confirms. This call renews the wish for full screen.
    controller.wishFullScreenAgain();
    EXPECT_TRUE(spinUntil([&] { return controller.isSettledInFullScreen(); }));
}

TEST(StageWindowSetTest, ClosingAStreamingStageHidesItAndTheWaysBackShowItInFullScreen) {
    ShellScene scene;
    std::vector<std::string> lines;
    // Collects what the presentation logs, so the test can check the wording and also that closing
    // is reported a single time.
    scene.shell->windows().presentation().log = [&](const std::string& line) { lines.push_back(line); };
    scene.shell->showStage();
    scene.send(stageWith({stageWindow(1, "Studio", StagePhase::connected())}, StageLayout::separate));
    auto& controller = *scene.shell->windows().controllers()[0];
    ASSERT_TRUE(spinUntil([&] { return controller.isSettledInFullScreen(); }));
    QWidget& window = controller.window();

    QCloseEvent close;
    // A close from the window system carries Qt's spontaneous flag, by which a handler can tell it
    // from a close() made in code. Events have no public setter for it, so the QtTest helper sets
    // it.
    QSpontaneKeyEvent::setSpontaneous(&close);  // as the window manager's close arrives
    // notify() is called directly because QCoreApplication::sendEvent() would clear the
    // spontaneous flag again. Delivery is synchronous, so the event can live on the stack and its
    // accepted state can be read on the next line.
    QCoreApplication::instance()->notify(&window, &close);
    ASSERT_TRUE(close.isAccepted()) << "the close was refused";
    // notify() ran the close handler and nothing more. Hiding the window after an accepted close
    // is done by Qt's own closing code, which this test goes around.
    window.hide();  // as Qt hides a window whose close was accepted
    scene.settle();
    // The computer goes on: its window's facts change, and the window stays closed.
    scene.send(stageWith({stageWindow(1, "Studio Desk", StagePhase::connected())}, StageLayout::separate));
    EXPECT_FALSE(window.isVisible()) << "the window stayed";
    // Still one line after the second snapshot, so the renamed computer did not cause another
    // report.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("its computers stay connected"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("starting the program again shows the stage"), std::string::npos) << lines[0];
    // The window is hidden but its controller stays in the set, which is also why the references
    // taken above can be used again below.
    ASSERT_EQ(scene.shell->windows().controllers().size(), 1u) << "the computer's window went with it";

    restoreProgram();  // as the settings opened again bring the program's windows back
    EXPECT_TRUE(spinUntil([&] { return window.isVisible() && controller.isSettledInFullScreen(); }))
        << "the stage did not come back in full screen";
    EXPECT_EQ(controller.tiles().size(), 1u);
    EXPECT_TRUE(controller.tiles()[0]->showsPicture) << "the picture is gone";
}

TEST(StageWindowSetTest, SeparateLayoutGivesEachComputerItsOwnWindowAndReusesWindows) {
    ShellScene scene;
    scene.shell->showStage();
    scene.send(stageWith({stageWindow(1, "Studio", StagePhase::connected()), stageWindow(2, "Laptop", StagePhase::connecting())},
                         StageLayout::separate));
    auto& set = scene.shell->windows();
    ASSERT_EQ(set.controllers().size(), 2u);
    EXPECT_EQ(set.controllers()[0]->window().windowTitle().toStdString(), "Studio \u2013 Orvane");
    EXPECT_EQ(set.controllers()[1]->window().windowTitle().toStdString(), "Laptop \u2013 Orvane");
    EXPECT_TRUE(set.controllers()[0]->tiles()[0]->showsPicture);
    // While a picture is showing, the overlay above it has to let clicks through, or they would
    // not reach what lies beneath.
    EXPECT_TRUE(set.controllers()[0]->tiles()[0]->overlayHost().passesClicksThrough());
    EXPECT_FALSE(set.controllers()[1]->tiles()[0]->showsPicture);
    EXPECT_TRUE(set.controllers()[0]->window().locksFullScreen);

    // Kept as a bare address for comparing identity. The set owns the controller, and the next
    // snapshot reduces two windows to one.
    const auto* reused = set.controllers()[0].get();
    // Computers 1 and 2 leave in the same snapshot in which 3 arrives, so no window still belongs
    // to a computer that stays. The first one is given to the newcomer.
    scene.send(stageWith({stageWindow(3, "Mini", StagePhase::connected())}, StageLayout::separate));
    ASSERT_EQ(set.controllers().size(), 1u);
    EXPECT_EQ(set.controllers()[0].get(), reused) << "a window no longer needed is reused before any is made";
    EXPECT_EQ(set.controllers()[0]->tiles()[0]->computer(), computerID(3));
}

// A first picture whose stage stays beneath another program's window is told by the desktop, one
// notification per arriving computer, which a later arrival of it replaces, named as the joined
// notice names it; one that came behind a stage is told by that stage's joined notice, never by the
// desktop; one behind another window of the program (the settings) by the desktop, in words that
// name no shortcut.
TEST(StageWindowSetTest, AnArrivalBeneathAnotherProgramsWindowAloneIsToldByTheDesktop) {
    ShellScene scene;
    scene.shell->showStage();
    scene.send(stageWith({stageWindow(1, "Studio", StagePhase::connected()), stageWindow(2, "", StagePhase::connected())},
                         StageLayout::separate));
    auto& set = scene.shell->windows();
    ASSERT_EQ(set.controllers().size(), 2u);
    std::vector<UserNotification> told;
    // Hooked in after both stages stand, so what their own arrival may have told is not recorded
    // and the cases below start from nothing.
    set.tellOnDesktop = [&](const UserNotification& notification) { told.push_back(notification); };
    StageWindowController& studio = *set.controllers()[0];
    StageWindowController& unnamed = *set.controllers()[1];
    // Stands in for any window of the program that is not a stage. It does not have to be shown,
    // since cameBehind is given the window in use as an argument.
    QWidget settings;
    const std::string body = "Its window is behind the window you are using: Alt+Tab brings it forward.";
    // One arrival: the stage that came up behind, the window in use at that moment and the
    // notifications expected. A null inUse means that none of the program's windows is in use, and
    // an empty told means that the desktop stays silent.
    struct Case {
        const char* what;
        StageWindowController& arriving;
        QWidget* inUse;
        std::vector<UserNotification> told;
    };
    // Studio arrives in the first and the last case under the same id and has to be told both
    // times, so an earlier notice must not silence a later one. The computer with an empty name is
    // called "Your computer".
    const Case cases[] = {
        {"beneath another program's window", studio, nullptr,
         {{"joined." + computerID(1).uuidString(), "Studio joined", body}}},
        {"unnamed, beneath another program's window", unnamed, nullptr,
         {{"joined." + computerID(2).uuidString(), "Your computer joined", body}}},
        {"behind the stage in use", unnamed, &studio.window(), {}},
        {"behind the settings", studio, &settings,
         {{"joined." + computerID(1).uuidString(), "Studio joined", "Its window is behind the window you are using."}}},
    };
    for (const Case& c : cases) {
        told.clear();
        const auto computer = c.arriving.tiles().front()->computer();
        ASSERT_TRUE(computer);
        c.arriving.cameBehind({*computer}, c.inUse);
        scene.settle();
        EXPECT_EQ(told, c.told) << c.what;
    }
}

TEST(StageWindowSetTest, SideBySideTilesSettleAfterTheCountStopsChanging) {
    ShellScene scene;
    // Sent before the stage is shown, so the set starts out with two computers and has no earlier
    // count to settle from.
    scene.send(stageWith({stageWindow(1, "A", StagePhase::connected()), stageWindow(2, "B", StagePhase::connected())},
                         StageLayout::sideBySide));
    scene.shell->showStage();
    auto& set = scene.shell->windows();
    ASSERT_EQ(set.controllers().size(), 1u);
    auto& stage = *set.controllers()[0];
    ASSERT_TRUE(spinUntil([&] { return stage.isSettledInFullScreen(); }));
    EXPECT_EQ(set.settling().arrangedCount, 2);
    const int width = stage.container().width();
    // The last tile takes what the division leaves over, so the two fill the container exactly: a
    // width of 801 gives 400 and 401.
    EXPECT_EQ(tileWidths(stage), (std::vector<int>{width / 2, width - width / 2}));

    scene.send(stageWith({stageWindow(1, "A", StagePhase::connected()), stageWindow(2, "B", StagePhase::connected()),
                          stageWindow(3, "C", StagePhase::connected())},
                         StageLayout::sideBySide));
    ASSERT_EQ(stage.tiles().size(), 3u);
    // The new count is awaited while the arrangement still stands at two. The two numbers differ
    // until the settling delay is over.
    EXPECT_EQ(set.settling().awaitedCount, 3);
    // A slot is the tile's index and the number of slots. On a container 900 wide, A stays at 0 to
    // 450 as {0, 2}, while C already takes 600 to 900 as {2, 3}.
    EXPECT_EQ(stage.tiles()[0]->slot, (StageTileSlot{0, 2})) << "A keeps its half until the delay ends";
    EXPECT_EQ(stage.tiles()[2]->slot, (StageTileSlot{2, 3})) << "C takes its final slot at once";
    EXPECT_TRUE(spinUntil([&] { return set.settling().arrangedCount == 3; }));
    EXPECT_EQ(stage.tiles()[0]->slot, (StageTileSlot{0, 3}));
    EXPECT_EQ(stage.window().windowTitle().toStdString(), "Orvane") << "several computers: the waiting title";
}

TEST(StageWindowSetTest, SwitchingLayoutsMovesTilesBetweenWindows) {
    ShellScene scene;
    scene.shell->showStage();
    // auto makes this an initializer list, from which each stageWith call builds a new vector. The
    // same two computers are therefore sent three times and the layout is the sole difference.
    const auto two = {stageWindow(1, "A", StagePhase::connected()), stageWindow(2, "B", StagePhase::connected())};
    scene.send(stageWith(two, StageLayout::separate));
    auto& set = scene.shell->windows();
    ASSERT_EQ(set.controllers().size(), 2u);
    // Waits for full screen and for the transitions to have no holder, so that the next layout
    // change starts from a stage at rest.
    ASSERT_TRUE(spinUntil([&] { return set.isSettledInFullScreen() && !set.presentation().transitions.hasHolder(); }));
    scene.send(stageWith(two, StageLayout::sideBySide));
    ASSERT_EQ(set.controllers().size(), 1u);
    EXPECT_EQ(set.controllers()[0]->tiles().size(), 2u);
    ASSERT_TRUE(spinUntil([&] { return set.isSettledInFullScreen() && !set.presentation().transitions.hasHolder(); }));
    scene.send(stageWith(two, StageLayout::separate));
    ASSERT_EQ(set.controllers().size(), 2u);
    // Back in separate windows, the computers stand in the order of the snapshot, whichever window
    // held both tiles in between.
    EXPECT_EQ(set.controllers()[0]->tiles()[0]->computer(), computerID(1));
    EXPECT_EQ(set.controllers()[1]->tiles()[0]->computer(), computerID(2));
}

TEST(StageWindowSetTest, PictureInPictureIsSmallFramelessAndReturnsOnClick) {
    ShellScene scene;
    scene.shell->showStage();
    auto window = stageWindow(1, "Studio", StagePhase::connected());
    scene.send(stageWith({window}, StageLayout::separate));
    auto& set = scene.shell->windows();
    ASSERT_TRUE(spinUntil([&] { return set.isSettledInFullScreen(); }));
    // Edits the local copy and sends it again. The computer and its phase stay the same, so the
    // placement alone moves the window out of full screen.
    window.placement = StagePlacement::pictureInPicture;
    scene.send(stageWith({window}, StageLayout::separate));
    auto& controller = *set.controllers()[0];
    ASSERT_TRUE(spinUntil([&] { return controller.pictureInPicture().isActive(); }));
    EXPECT_TRUE(controller.window().windowFlags() & Qt::FramelessWindowHint);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(controller.window().width(), available.width() / 2);
    // QRect::right() is the last pixel inside, one less than the real edge, so 1 is added on both
    // sides. On an area 800 wide starting at 0 the window's edge lies at 784, which leaves a gap
    // of 16.
    EXPECT_EQ(controller.window().geometry().right() + 1, available.right() + 1 - 16);

    // No movement is reported between press and release, so this counts as a click and not as
    // dragging the small window.
    controller.pictureInPicture().pressed(Qt::LeftButton, QPointF(controller.window().geometry().center()), QPointF(50, 50));
    controller.pictureInPicture().released(Qt::LeftButton);
    EXPECT_EQ(scene.facade.returned, std::vector<InstallationID>{computerID(1)});
}

TEST(StageWindowSetTest, TileContainerTilesInWholePoints) {
    ShellScene scene;  // first, so the tiles that hold its view model go before its executor
    StageTileContainer container;
    // 301 does not divide by 3: each slot gets 100 and the remaining point goes to the last tile,
    // which becomes 101 wide. The tiles then cover the container without a gap.
    container.resize(301, 100);
    std::vector<StageTileView*> tiles;
    for (int i = 0; i < 3; ++i) {
        // The container is the Qt parent and deletes the tile, so the vector holds plain pointers
        // and nothing here is deleted by hand.
        auto* tile = new StageTileView(scene.shell->viewModel().shared_from_this(),
                                       std::make_unique<StageOverlayView>(scene.shell->viewModel().shared_from_this(), nullptr),
                                       &container);
        tile->slot = StageTileSlot{i, 3};
        tiles.push_back(tile);
    }
    auto* stray = new StageTileView(scene.shell->viewModel().shared_from_this(),
                                    std::make_unique<StageOverlayView>(scene.shell->viewModel().shared_from_this(), nullptr),
                                    &container);
    // Index 3 of 3 is one past the last slot. Its odd geometry below matches no slot, so any
    // attempt to lay it out would show.
    stray->slot = StageTileSlot{3, 3};
    stray->setGeometry(5, 5, 7, 7);
    container.layoutTiles();
    EXPECT_EQ(tiles[0]->geometry(), QRect(0, 0, 100, 100));
    EXPECT_EQ(tiles[1]->geometry(), QRect(100, 0, 100, 100));
    EXPECT_EQ(tiles[2]->geometry(), QRect(200, 0, 101, 100));
    EXPECT_EQ(stray->geometry(), QRect(5, 5, 7, 7)) << "a slot out of range leaves the tile alone";
}

TEST(StageWindowSetTest, OverlayButtonsSendTheirRequests) {
    ShellScene scene;
    scene.shell->showStage();
    auto asleep = stageWindow(1, "Mini", StagePhase::computerAsleep());
    asleep.canWakeComputer = true;
    scene.send(stageWith({asleep}, StageLayout::separate));
    auto& tile = *scene.shell->windows().controllers()[0]->tiles()[0];
    // Casting to a reference throws if the tile carries another kind of overlay, which fails the
    // test here and not at some later access.
    auto& overlay = dynamic_cast<StageOverlayView&>(tile.overlay());
    ASSERT_NE(overlay.actionButton(), nullptr);
    EXPECT_EQ(overlay.actionButton()->text().toStdString(), "Wake Mini");
    overlay.actionButton()->click();
    // Runs the work the click may have queued, so that the request has reached the fake facade
    // before it is read.
    scene.settle();
    EXPECT_EQ(scene.facade.woken, std::vector<InstallationID>{computerID(1)});
}

TEST(StageWindowSetTest, PlannedSurfaceOfAComputerJoiningSideBySide) {
    ShellScene scene;
    scene.shell->showStage();
    scene.send(stageWith({stageWindow(1, "A", StagePhase::connected()), stageWindow(2, "B", StagePhase::connected())},
                         StageLayout::sideBySide));
    const QScreen& screen = *QGuiApplication::primaryScreen();
    const auto frame = ShellCoordinates::frame(screen);
    ASSERT_TRUE(spinUntil([&] { return scene.shell->windows().isSettledInFullScreen(); }));
    // Computer 3 is not on the stage yet. The set works out where its picture will lie once it
    // joins the two already there.
    const auto planned = scene.shell->windows().plannedSurface(computerID(3), screen);
    ASSERT_TRUE(planned);
    // Same rounding as the tile container: whole thirds, with the rest going to the last. A frame
    // 800 wide gives a third of 266, so the newcomer starts 532 in and is 268 wide.
    const double third = std::floor(frame.width / 3);
    EXPECT_EQ(planned->x, frame.x + 2 * third);
    EXPECT_EQ(planned->width, frame.width - 2 * third);
}

} // namespace
} // namespace ov::ui::stage_window_set_test
