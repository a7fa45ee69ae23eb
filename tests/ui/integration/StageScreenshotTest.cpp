#include "XvfbStageSupport.h"

#include "presentation/StageFacadeFake.h"
#include "presentation/StageSnapshotBuilders.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "presentation/quit/QuitOriginMonitor.h"
#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "ui/shell/DisplayShell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace ov::ui::stage_screenshot_test {
namespace {

using namespace xvfbtest;
using xvfbtest::CountingPresented;
using namespace rendering;
using presentation::testing::computerID;
using presentation::testing::stageWindow;

bool closeTo(std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(got[i] - want[i]) > 24) {
            return false;
        }
    }
    return true;
}

/// The stage of one display process on the virtual screen: the shell over a fake stage facade, the
/// video surface registry placing its surfaces through the shell, and a picture per computer.
struct ScreenStage {
    QApplication& app;
    asio::io_context work;
    UptimeClock clock;
    RecordingLogSink log;
    QtMainScheduler main;
    presentation::testing::StageFacadeFake facade;
    presentation::QuitOriginMonitor origins{{[] { return 0.0; }, {}, {}}};
    std::shared_ptr<DisplayShell> shell;
    std::unique_ptr<VideoSurfaceRegistry> registry;
    std::vector<std::shared_ptr<CountingPresented>> outputs;

    explicit ScreenStage(QApplication& application) : app(application) {
        shell = DisplayShell::make({facade, origins, {main, work.get_executor(), clock}, nullptr, {}, {}, {}});
        SurfaceServices services{clock, log, main, qtPointerAccess(),
                                 [](SurfaceLayers& layers) { return std::make_unique<GlSurfaceView>(layers); }};
        registry = std::make_unique<VideoSurfaceRegistry>(
            services, CursorMotionPolicy{}, shell->surfacePlacement(), PresentationOptions{},
            Broadcast<std::optional<DisplayPanel>>::withLatest(std::nullopt, StreamBuffering::bufferingNewest(1)));
    }
    ~ScreenStage() {
        shell->closeStage();
        registry.reset();
        shell.reset();
        app.processEvents();
    }

    bool runUntil(const std::function<bool()>& done, int milliseconds = 8000) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > milliseconds) {
                return false;
            }
            app.processEvents(QEventLoop::AllEvents, 20);
            work.poll();
            work.restart();
        }
        return true;
    }
    void pause(int milliseconds) {
        runUntil([] { return false; }, milliseconds);
    }

    /// Opens a computer's surface and shows one picture on it.
    void showPicture(int n, std::shared_ptr<PixelBuffer> picture) {
        auto surface = registry->openSurface(computerID(n));
        auto output = std::make_shared<CountingPresented>();
        outputs.push_back(output);
        surface->presenter().attach(work.get_executor(), output);
        ASSERT_TRUE(runUntil([&] { return surface->controller().view().hasWindow(); })) << "the surface found no window";
        DisplaySample sample;
        sample.sampleBuffer.picture = picture;
        sample.pictureSize = picture->size();
        sample.sequence = FrameSequenceNumber(1);
        sample.standsAlone = true;
        surface->presenter().present(sample);
        ASSERT_TRUE(runUntil([&] { return output->presented >= 1; })) << "no picture was shown";
    }

    void publish(std::vector<StageWindow> windows, StageLayout layout, StagePlacement placement = StagePlacement::fullScreen) {
        StageSnapshot snapshot;
        snapshot.windows = std::move(windows);
        snapshot.layout = layout;
        snapshot.placement = placement;
        facade.published.setValue(std::move(snapshot));
        app.processEvents();
    }

    bool settled() {
        auto& set = shell->windows();
        return set.isSettledInFullScreen() && !set.presentation().transitions.hasHolder() &&
               !set.presentation().transitions.hasWaiters();
    }

    std::optional<Screenshot> shoot(const std::string& xwd, const std::string& display, const std::string& name) {
        pause(400);  // let the windows draw
        const std::filesystem::path folder(ORVANE_SCREENSHOT_DIR);
        std::filesystem::create_directories(folder);
        auto shot = takeScreenshot(xwd, display, (folder / (name + ".xwd")).string());
        if (shot && writePNG(*shot, (folder / (name + ".png")).string())) {
            std::printf("screenshot: %s\n", (folder / (name + ".png")).c_str());
        }
        return shot;
    }
    /// Shoots until `looksDrawn` holds of the picture or 8 s have passed, for a window whose drawing
    /// a loaded machine delays; the last shot is kept either way.
    std::optional<Screenshot> shootOnceDrawn(const std::string& xwd, const std::string& display, const std::string& name,
                                             const std::function<bool(const Screenshot&)>& looksDrawn) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        auto shot = shoot(xwd, display, name);
        while (shot && !looksDrawn(*shot) && std::chrono::steady_clock::now() < until) {
            shot = shoot(xwd, display, name);
        }
        return shot;
    }
};

TEST(StageScreenshot, waitingScreenPictureSideBySideAndTheSmallWindow) {
    const std::string xvfb = onPath("Xvfb");
    const std::string xwd = onPath("xwd");
    const std::string openbox = onPath("openbox");
    if (xvfb.empty() || xwd.empty() || openbox.empty()) {
        GTEST_SKIP() << "Xvfb, xwd or openbox is missing (packages xvfb, x11-apps, openbox): the stage on screen is not checked";
    }
    VirtualScreen screen;
    ASSERT_TRUE(screen.start(xvfb)) << "Xvfb did not start";
    WindowManager manager;
    ASSERT_TRUE(manager.start(openbox, screen.display()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the manager takes the screen
    setenv("DISPLAY", screen.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    int argc = 1;
    char name[] = "ui_integration_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ScreenStage stage(app);

    // The waiting screen: one full-screen black window with the waiting title in the middle.
    stage.shell->showStage();
    ASSERT_TRUE(stage.runUntil([&] { return stage.settled(); })) << "the waiting window did not settle in full screen";
    const auto titleDrawn = [](const Screenshot& shot) {
        for (int x = 400; x < 880; ++x) {
            for (int y = 300; y < 420; ++y) {
                if (shot.rgb(x, y)[0] > 180) {
                    return true;
                }
            }
        }
        return false;
    };
    const auto waiting = stage.shootOnceDrawn(xwd, screen.display(), "stage-waiting", titleDrawn);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(closeTo(waiting->rgb(40, 40), {0, 0, 0})) << "stage background";
    EXPECT_TRUE(titleDrawn(*waiting)) << "the waiting title is drawn in the middle";

    // One computer shows its picture full screen: the bars fill the 16:9 screen.
    stage.publish({stageWindow(1, "Studio", StagePhase::connected())}, StageLayout::separate);
    stage.showPicture(1, barsPicture(PixelSize{1600, 900}));
    ASSERT_TRUE(stage.runUntil([&] { return stage.settled(); }));
    const auto picture = stage.shoot(xwd, screen.display(), "stage-picture");
    ASSERT_TRUE(picture);
    EXPECT_TRUE(closeTo(picture->rgb(80, 360), {255, 255, 255})) << "white bar";
    EXPECT_TRUE(closeTo(picture->rgb(240, 360), {255, 255, 0})) << "yellow bar";
    EXPECT_TRUE(closeTo(picture->rgb(1040, 360), {0, 0, 255})) << "blue bar";

    // A second computer in its own window, then both side by side in one window.
    stage.publish({stageWindow(1, "Studio", StagePhase::connected()), stageWindow(2, "Laptop", StagePhase::connected())},
                  StageLayout::separate);
    stage.showPicture(2, std::make_shared<SolidBgra>(PixelSize{1600, 900}, std::array<std::uint8_t, 4>{0, 160, 0, 255}));
    ASSERT_TRUE(stage.runUntil([&] { return stage.shell->windows().controllers().size() == 2 && stage.settled(); }));
    stage.publish({stageWindow(1, "Studio", StagePhase::connected()), stageWindow(2, "Laptop", StagePhase::connected())},
                  StageLayout::sideBySide);
    ASSERT_TRUE(stage.runUntil([&] {
        const auto& controllers = stage.shell->windows().controllers();
        return controllers.size() == 1 && controllers[0]->tiles().size() == 2 && stage.settled() &&
               stage.shell->windows().settling().arrangedCount == 2;
    })) << "the two windows did not become one side by side";
    const auto sideBySide = stage.shoot(xwd, screen.display(), "stage-side-by-side");
    ASSERT_TRUE(sideBySide);
    // Each half is 640 wide: the 16:9 pictures are letterboxed into 640 x 360 in the middle.
    EXPECT_TRUE(closeTo(sideBySide->rgb(40, 360), {255, 255, 255})) << "Studio's white bar on the left";
    EXPECT_TRUE(closeTo(sideBySide->rgb(960, 360), {0, 160, 0})) << "Laptop's green on the right";
    EXPECT_TRUE(closeTo(sideBySide->rgb(960, 100), {0, 0, 0})) << "letterbox";

    // The stage becomes the small floating picture, is dragged, then clicked back to full screen.
    stage.publish({stageWindow(1, "Studio", StagePhase::connected()), stageWindow(2, "Laptop", StagePhase::connected())},
                  StageLayout::sideBySide, StagePlacement::pictureInPicture);
    auto& controller = *stage.shell->windows().controllers()[0];
    ASSERT_TRUE(stage.runUntil([&] { return controller.pictureInPicture().isActive() && controller.window().isVisible(); }));
    stage.pause(300);
    const QRect small = controller.window().geometry();
    EXPECT_LE(small.width(), 640);
    QWidget& catcher = controller.root().catcher();
    const QPoint inside(small.width() / 2, small.height() / 2);
    const auto mouse = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(catcher.mapToGlobal(local)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&catcher, &event);
    };
    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    mouse(QEvent::MouseMove, inside - QPoint(200, 150), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, inside - QPoint(200, 150), Qt::NoButton);
    ASSERT_TRUE(stage.runUntil([&] { return controller.window().geometry().topLeft() != small.topLeft(); }));
    const auto floating = stage.shoot(xwd, screen.display(), "stage-picture-in-picture");
    ASSERT_TRUE(floating);
    const QRect moved = controller.window().geometry();
    EXPECT_TRUE(closeTo(floating->rgb(moved.x() + moved.width() * 3 / 4, moved.y() + moved.height() / 2), {0, 160, 0}))
        << "the small window shows the whole stage, Laptop on its right";
    EXPECT_TRUE(closeTo(floating->rgb(moved.x() + 4, moved.y() + moved.height() / 2), {255, 255, 255}))
        << "and Studio's white bar on its left";
    EXPECT_TRUE(stage.facade.returned.empty()) << "a drag is not a click";

    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_EQ(stage.facade.returned, std::vector<InstallationID>{computerID(1)}) << "a click returns to full screen";
    stage.publish({stageWindow(1, "Studio", StagePhase::connected()), stageWindow(2, "Laptop", StagePhase::connected())},
                  StageLayout::sideBySide, StagePlacement::fullScreen);
    ASSERT_TRUE(stage.runUntil([&] { return !controller.pictureInPicture().isActive() && stage.settled(); }))
        << "the stage did not return to full screen";
    const auto back = stage.shoot(xwd, screen.display(), "stage-back-to-full-screen");
    ASSERT_TRUE(back);
    EXPECT_TRUE(closeTo(back->rgb(960, 360), {0, 160, 0}));
}

TEST(StageScreenshot, theSmallWindowHasRoundedCornersWithAndWithoutAWindowManager) {
    const std::string xvfb = onPath("Xvfb");
    const std::string xwd = onPath("xwd");
    const std::string openbox = onPath("openbox");
    if (xvfb.empty() || xwd.empty() || openbox.empty()) {
        GTEST_SKIP() << "Xvfb, xwd or openbox is missing (packages xvfb, x11-apps, openbox): the small window is not checked";
    }
    for (const bool withManager : {true, false}) {
        SCOPED_TRACE(withManager ? "with a window manager" : "without a window manager");
        VirtualScreen screen;
        ASSERT_TRUE(screen.start(xvfb)) << "Xvfb did not start";
        std::optional<WindowManager> manager;
        if (withManager) {
            manager.emplace();
            ASSERT_TRUE(manager->start(openbox, screen.display()));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        setenv("DISPLAY", screen.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        int argc = 1;
        char name[] = "ui_integration_tests";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        ScreenStage stage(app);
        stage.shell->showStage();
        // A white picture: inside the small window everything is white, so the desktop's pattern
        // in its corners shows where they are cut round.
        stage.publish({stageWindow(1, "Studio", StagePhase::connected())}, StageLayout::separate);
        stage.showPicture(1, std::make_shared<SolidBgra>(PixelSize{1600, 900}, std::array<std::uint8_t, 4>{255, 255, 255, 255}));
        ASSERT_TRUE(stage.runUntil([&] { return stage.settled(); }));
        auto small = stageWindow(1, "Studio", StagePhase::connected());
        small.placement = StagePlacement::pictureInPicture;
        stage.publish({small}, StageLayout::separate);
        auto& controller = *stage.shell->windows().controllers()[0];
        ASSERT_TRUE(stage.runUntil([&] { return controller.pictureInPicture().isActive() && controller.window().isVisible(); }))
            << "placement " << int(controller.placement()) << " full screen " << controller.isFullScreen() << " transitioning "
            << controller.fullScreen().isTransitioning << " requested " << controller.fullScreen().isToggleRequested
            << " awaits " << controller.awaitsView() << " active " << controller.pictureInPicture().isActive()
            << " visible " << controller.window().isVisible() << " exposed " << controller.window().isExposed();
        stage.pause(300);
        const QRect frame = controller.window().geometry();
        EXPECT_EQ(frame.width(), 320) << "a quarter of the screen's width";
        EXPECT_EQ(controller.container().size(), frame.size()) << "the full-screen layout, laid out at the small size";
        const auto white = [](std::array<int, 3> c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
        const auto shot = stage.shootOnceDrawn(xwd, screen.display(),
                                               withManager ? "stage-small-window-corners" : "stage-small-window-corners-no-manager",
                                               [&](const Screenshot& s) { return white(s.rgb(frame.center().x(), frame.center().y())); });
        ASSERT_TRUE(shot);
        EXPECT_TRUE(white(shot->rgb(frame.center().x(), frame.center().y()))) << "the zoomed picture fills the window";
        EXPECT_TRUE(white(shot->rgb(frame.left() + 1, frame.center().y()))) << "left edge";
        EXPECT_TRUE(white(shot->rgb(frame.center().x(), frame.bottom() - 1))) << "bottom edge";
        EXPECT_TRUE(white(shot->rgb(frame.left() + 12, frame.top() + 12))) << "inside the rounding";
        for (const QPoint corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
            int other = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    const int x = std::clamp(corner.x() + (corner.x() == frame.left() ? 1 : -1) + dx, 0, shot->width - 1);
                    const int y = std::clamp(corner.y() + (corner.y() == frame.top() ? 1 : -1) + dy, 0, shot->height - 1);
                    other += white(shot->rgb(x, y)) ? 0 : 1;
                }
            }
            EXPECT_GT(other, 0) << "the desktop shows through the corner at " << corner.x() << ", " << corner.y();
        }
    }
}

} // namespace
} // namespace ov::ui::stage_screenshot_test
