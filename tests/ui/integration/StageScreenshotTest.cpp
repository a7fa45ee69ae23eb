/*
 * Puts the stage on a virtual X screen and checks it by the pixels of screenshots, the geometry of
 * its windows and the X properties they carry. `ScreenStage` ties the pieces together: a test
 * publishes a snapshot through the fake facade, opens surfaces with `showPicture`, turns events
 * until the windows have settled, and then shoots. `OtherProgram` is a second X client that
 * competes for the keyboard and reads properties independently of Qt. The server, the window
 * manager and the environment must be ready before the `QApplication`, and that before the stage,
 * so that teardown runs the other way. The last test needs no stage and checks a plain widget
 * asking for attention.
 */
#include "XvfbStageSupport.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "presentation/StageFacadeFake.h"
#include "presentation/StageSnapshotBuilders.h"
#include "presentation/quit/QuitOriginMonitor.h"
#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "ui/kit/WindowFront.h"
#include "ui/shell/DisplayShell.h"
#include "ui/stage/StageOverlayView.h"
#include "ui/stage/StageTileView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <xcb/xcb.h>

namespace ov::ui::stage_screenshot_test {
namespace {

using namespace xvfbtest;
using xvfbtest::CountingPresented;
using namespace rendering;
using presentation::testing::computerID;
using presentation::testing::stageWindow;

// Compares channel by channel and allows a difference of up to 24 in each: a wanted green of 160
// accepts 136 to 184.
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
    // The application belongs to the test. The queues, clock, log, facade and origins come before
    // the shell and the registry that are given them, so they are still there when those two are
    // destroyed.
    QApplication& app;
    asio::io_context work;
    UptimeClock clock;
    RecordingLogSink log;
    QtMainScheduler main;
    presentation::testing::StageFacadeFake facade;
    presentation::QuitOriginMonitor origins{{[] { return 0.0; }, {}, {}}};
    std::shared_ptr<DisplayShell> shell;
    std::unique_ptr<VideoSurfaceRegistry> registry;
    // One counter per call of `showPicture`, in the same order as `surfaces`. `showPicture` waits
    // on it to learn that the picture was really presented.
    std::vector<std::shared_ptr<CountingPresented>> outputs;
    /// The surfaces opened, in the order of `showPicture`.
    std::vector<std::shared_ptr<VideoStageSurface>> surfaces;

    explicit ScreenStage(QApplication& application) : app(application) {
        // The shell comes first, because the registry asks it for the placement of its surfaces.
        shell = DisplayShell::make({facade, origins, {main, work.get_executor(), clock}, nullptr, {}, {}, {}});
        SurfaceServices services{clock, log, main, qtPointerAccess(),
                                 [](SurfaceLayers& layers) { return std::make_unique<GlSurfaceView>(layers); }};
        // The broadcast starts with `std::nullopt` as its latest value: a subscriber is told that
        // no panel is known and need not wait for a first value.
        registry = std::make_unique<VideoSurfaceRegistry>(
            services, CursorMotionPolicy{}, shell->surfacePlacement(), PresentationOptions{},
            Broadcast<std::optional<DisplayPanel>>::withLatest(std::nullopt, StreamBuffering::bufferingNewest(1)));
    }
    ~ScreenStage() {
        // The order matters: the stage closes its windows, the surfaces are let go before the
        // registry that opened them, and the registry before the shell whose placement it uses.
        shell->closeStage();
        surfaces.clear();
        registry.reset();
        shell.reset();
        app.processEvents();
        // The windows closed above go by deleteLater, which a loop about to end never runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Asks `done` before looking at the time, so a condition that already holds returns true
    // without turning any events. Otherwise Qt events and asio work take turns on this thread
    // until the condition holds or the time runs out, which gives false.
    bool runUntil(const std::function<bool()>& done, int milliseconds = 8000) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > milliseconds) {
                return false;
            }
            app.processEvents(QEventLoop::AllEvents, 20);
            work.poll();
            // `poll` leaves the context stopped once no work remains; without this the next round
            // would run nothing.
            work.restart();
        }
        return true;
    }
    void pause(int milliseconds) {
        // A condition that never holds turns `runUntil` into a wait that still processes events;
        // its false result is of no interest here.
        runUntil([] { return false; }, milliseconds);
    }

    /// Opens a computer's surface and shows one picture on it.
    void showPicture(int n, std::shared_ptr<PixelBuffer> picture) {
        // The computer must be in a published snapshot already, since the surface gets its window
        // from the stage. Publish first, then call this, or the wait for a window below runs out.
        auto surface = registry->openSurface(computerID(n));
        surfaces.push_back(surface);
        auto output = std::make_shared<CountingPresented>();
        outputs.push_back(output);
        surface->presenter().attach(work.get_executor(), output);
        // Nothing is presented until the surface has a window to draw in. `ASSERT_TRUE` can be
        // used here because the method returns void.
        ASSERT_TRUE(runUntil([&] { return surface->controller().view().hasWindow(); })) << "the surface found no window";
        // A single sample with sequence number 1 is sent, once per surface. What follows in a
        // test, such as moving to another layout, relies on this one picture staying on show.
        DisplaySample sample;
        sample.sampleBuffer.picture = picture;
        sample.pictureSize = picture->size();
        sample.sequence = FrameSequenceNumber(1);
        sample.standsAlone = true;
        surface->presenter().present(sample);
        ASSERT_TRUE(runUntil([&] { return output->presented >= 1; })) << "no picture was shown";
    }

    void publish(std::vector<StageWindow> windows, StageLayout layout, StagePlacement placement = StagePlacement::fullScreen) {
        // Each call replaces the whole snapshot: a computer left out of `windows` is no longer on
        // the stage. The `placement` of the snapshot is separate from the one each `StageWindow`
        // carries.
        StageSnapshot snapshot;
        snapshot.windows = std::move(windows);
        snapshot.layout = layout;
        snapshot.placement = placement;
        facade.published.setValue(std::move(snapshot));
        // Gives the change one round of events. Windows that open, merge or change size take
        // longer, so callers wait with `runUntil` before they look.
        app.processEvents();
    }

    bool settled() {
        // Being in full screen is not enough: a transition in progress or one waiting its turn
        // could still move the windows. Waits for the small window use
        // `pictureInPicture().isActive()` instead.
        auto& set = shell->windows();
        return set.isSettledInFullScreen() && !set.presentation().transitions.hasHolder() &&
               !set.presentation().transitions.hasWaiters();
    }

    std::optional<Screenshot> shoot(const std::string& xwd, const std::string& display, const std::string& name) {
        pause(400);  // let the windows draw
        const std::filesystem::path folder(ORVANE_SCREENSHOT_DIR);
        std::filesystem::create_directories(folder);
        auto shot = takeScreenshot(xwd, display, (folder / (name + ".xwd")).string());
        // The result depends on the screenshot alone; if the PNG cannot be written the shot is
        // still returned and its pixels can be checked.
        if (shot && writePNG(*shot, (folder / (name + ".png")).string())) {
            std::printf("screenshot: %s\n", (folder / (name + ".png")).c_str());
        }
        return shot;
    }
    /// Shoots until `looksDrawn` holds of the picture or 8 s have passed, for a window whose drawing
    /// a loaded machine delays; the last shot is kept either way.
    std::optional<Screenshot> shootOnceDrawn(const std::string& xwd, const std::string& display, const std::string& name,
                                             const std::function<bool(const Screenshot&)>& looksDrawn) {
        // The deadline is looked at between shots, each of which takes at least the 400 ms pause.
        // Repeated shots overwrite the same files. A shot that fails ends the loop at once, and
        // one that never looked drawn is still returned, so callers check its pixels again.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        auto shot = shoot(xwd, display, name);
        while (shot && !looksDrawn(*shot) && std::chrono::steady_clock::now() < until) {
            shot = shoot(xwd, display, name);
        }
        return shot;
    }
};

/// Another program on the virtual screen: plain X windows on a connection of their own, which the
/// window manager manages as any program's.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
    ~OtherProgram() {
        if (c_ != nullptr) {
            xcb_disconnect(c_);
        }
    }
    // `xcb_connect` returns an object even when the connection fails, so the error state has to be
    // asked for as well as the pointer.
    bool connected() const { return c_ != nullptr && xcb_connection_has_error(c_) == 0; }

    xcb_atom_t atom(const char* name) {
        // The 0 asks the server to create the name if it does not exist yet. The reply is
        // allocated by xcb and has to be freed here; freeing a null reply does nothing.
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

    /// A mapped window at `x`, `y`; above every ordinary window when `above`.
    xcb_window_t window(int x, int y, bool above = false) {
        // The id is chosen on the client's side, so the window can be given properties and mapped
        // without waiting for an answer.
        const xcb_window_t w = xcb_generate_id(c_);
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const std::uint32_t values[] = {screen->white_pixel};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        // The state is written as a property before the window is mapped, when the window manager
        // reads it. Once a window is managed, such a change has to be asked for by a message.
        if (above) {
            const xcb_atom_t state = atom("_NET_WM_STATE_ABOVE");
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
        }
        xcb_map_window(c_, w);
        // xcb only buffers requests. The flush sends them, but does not wait until the window
        // manager has dealt with the window.
        xcb_flush(c_);
        return w;
    }
    // Asks the window manager to act on `w`. The message names that window but is sent to the root
    // with the substructure masks, which is where a window manager listens for such requests.
    // Nothing is returned, so callers wait for the effect.
    void request(xcb_window_t w, const char* type, std::uint32_t d0, std::uint32_t d1 = 0) {
        xcb_client_message_event_t message;
        // Clears the data words that are not set below, so the message carries no leftover memory.
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = atom(type);
        message.data.data32[0] = d0;
        message.data.data32[1] = d1;
        xcb_send_event(c_, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    }
    // The same 3 is looked for by `isMinimised` in the window's `WM_STATE`.
    void minimise(xcb_window_t w) { request(w, "WM_CHANGE_STATE", 3); }
    void activate(xcb_window_t w) { request(w, "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME); }

    // Reads a property as 32-bit values, at most 1024 of them. A property that is not set, has
    // another type or another format gives an empty vector, so callers cannot tell these cases
    // apart.
    std::vector<std::uint32_t> property(xcb_window_t w, const char* name, xcb_atom_t type) {
        auto* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom(name), type, 0, 1024), nullptr);
        std::vector<std::uint32_t> values;
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // The length comes in bytes: 8 bytes are 2 values. They are copied out before the
            // reply, which owns the memory, is freed.
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    std::optional<std::uint32_t> active() {
        // The window manager keeps this property on the root window. Without the property the
        // result is `std::nullopt`, which equals no window id in the comparisons below.
        const auto values = property(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return values.empty() ? std::nullopt : std::optional(values.front());
    }
    bool isMinimised(xcb_window_t w) {
        // A window without the property, such as one not managed yet, counts as not minimised.
        const auto state = property(w, "WM_STATE", atom("WM_STATE"));
        return !state.empty() && state.front() == 3;
    }

private:
    xcb_connection_t* c_;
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
    // Makes Mesa draw in software, so the GL surfaces do not depend on a graphics card. It has to
    // be set before the first GL context is made.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    int argc = 1;
    char name[] = "ui_integration_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ScreenStage stage(app);

    // The waiting screen: one full-screen black window with the waiting title in the middle.
    stage.shell->showStage();
    ASSERT_TRUE(stage.runUntil([&] { return stage.settled(); })) << "the waiting window did not settle in full screen";
    // Looks for one pixel with a red value above 180 in a box around the middle, x 400 to 879 and
    // y 300 to 419. On the black stage nothing but the title is bright there, and its exact place
    // and font do not matter.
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
    // The picture has the screen's 16:9 shape, so it reaches every edge and the points read below
    // lie on bars, not on a black border.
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
    // In the separate layout each computer has a controller of its own, so two are expected before
    // the layout changes.
    ASSERT_TRUE(stage.runUntil([&] { return stage.shell->windows().controllers().size() == 2 && stage.settled(); }));
    // The same two computers in another layout. No picture is shown again: the surfaces opened
    // before have to move into the shared window with what they hold.
    stage.publish({stageWindow(1, "Studio", StagePhase::connected()), stageWindow(2, "Laptop", StagePhase::connected())},
                  StageLayout::sideBySide);
    // One controller with two tiles is not yet the end: the wait also asks for both tiles to be
    // arranged and for the transitions to be over, since the shot reads fixed points.
    ASSERT_TRUE(stage.runUntil([&] {
        const auto& controllers = stage.shell->windows().controllers();
        return controllers.size() == 1 && controllers[0]->tiles().size() == 2 && stage.settled() &&
               stage.shell->windows().settling().arrangedCount == 2;
    })) << "the two windows did not become one side by side";
    const auto sideBySide = stage.shoot(xwd, screen.display(), "stage-side-by-side");
    ASSERT_TRUE(sideBySide);
    // Each half is 640 wide: the 16:9 pictures are letterboxed into 640 x 360 in the middle.
    EXPECT_TRUE(closeTo(sideBySide->rgb(40, 360), {255, 255, 255})) << "Studio's white bar on the left";
    // x 960 is 640 + 320, the middle of the right half.
    EXPECT_TRUE(closeTo(sideBySide->rgb(960, 360), {0, 160, 0})) << "Laptop's green on the right";
    // The picture takes rows 180 to 539 of 720, as (720 - 360) / 2 = 180, so y 100 lies in the
    // black above it.
    EXPECT_TRUE(closeTo(sideBySide->rgb(960, 100), {0, 0, 0})) << "letterbox";

    // The stage becomes the small floating picture, is dragged, then clicked back to full screen.
    stage.publish({stageWindow(1, "Studio", StagePhase::connected()), stageWindow(2, "Laptop", StagePhase::connected())},
                  StageLayout::sideBySide, StagePlacement::pictureInPicture);
    // This reference is used to the end of the test, so the same controller has to go small and
    // come back. A stage that replaced it on the way would leave the reference dangling.
    auto& controller = *stage.shell->windows().controllers()[0];
    ASSERT_TRUE(stage.runUntil([&] { return controller.pictureInPicture().isActive() && controller.window().isVisible(); }));
    stage.pause(300);
    const QRect small = controller.window().geometry();
    EXPECT_LE(small.width(), 640);
    // The widget that takes the mouse for the whole window; the events below are sent to it
    // directly.
    QWidget& catcher = controller.root().catcher();
    const QPoint inside(small.width() / 2, small.height() / 2);
    // Hands the event straight to the widget, past the X server and the window manager. The global
    // position is worked out from the window's place at the moment of the call.
    const auto mouse = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(catcher.mapToGlobal(local)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&catcher, &event);
    };
    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    // Far enough to count as a drag, and up and to the left, towards the free part of the screen.
    mouse(QEvent::MouseMove, inside - QPoint(200, 150), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, inside - QPoint(200, 150), Qt::NoButton);
    ASSERT_TRUE(stage.runUntil([&] { return controller.window().geometry().topLeft() != small.topLeft(); }));
    const auto floating = stage.shoot(xwd, screen.display(), "stage-picture-in-picture");
    ASSERT_TRUE(floating);
    // Read again because the drag has moved the window; `small` still holds the old place.
    const QRect moved = controller.window().geometry();
    // Three quarters of the width is the middle of the right tile; in a window 320 wide that is
    // 240 from its left edge.
    EXPECT_TRUE(closeTo(floating->rgb(moved.x() + moved.width() * 3 / 4, moved.y() + moved.height() / 2), {0, 160, 0}))
        << "the small window shows the whole stage, Laptop on its right";
    EXPECT_TRUE(closeTo(floating->rgb(moved.x() + 4, moved.y() + moved.height() / 2), {255, 255, 255}))
        << "and Studio's white bar on its left";
    EXPECT_TRUE(stage.facade.returned.empty()) << "a drag is not a click";

    // Press and release at one point with no move between them make a click, where the same pair
    // with a move made a drag.
    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_EQ(stage.facade.returned, std::vector<InstallationID>{computerID(1)}) << "a click returns to full screen";
    // The fake facade only records the request to return. The stage changes when the test
    // publishes the full-screen placement itself.
    stage.publish({stageWindow(1, "Studio", StagePhase::connected()), stageWindow(2, "Laptop", StagePhase::connected())},
                  StageLayout::sideBySide, StagePlacement::fullScreen);
    ASSERT_TRUE(stage.runUntil([&] { return !controller.pictureInPicture().isActive() && stage.settled(); }))
        << "the stage did not return to full screen";
    const auto back = stage.shoot(xwd, screen.display(), "stage-back-to-full-screen");
    ASSERT_TRUE(back);
    // The same point as in the side-by-side shot, so the stage has come back to the same layout.
    EXPECT_TRUE(closeTo(back->rgb(960, 360), {0, 160, 0}));
}

TEST(StageScreenshot, theSmallWindowHasRoundedCornersWithAndWithoutAWindowManager) {
    const std::string xvfb = onPath("Xvfb");
    const std::string xwd = onPath("xwd");
    const std::string openbox = onPath("openbox");
    if (xvfb.empty() || xwd.empty() || openbox.empty()) {
        GTEST_SKIP() << "Xvfb, xwd or openbox is missing (packages xvfb, x11-apps, openbox): the small window is not checked";
    }
    // Each round has its own server, application and stage, all local to the loop body. They are
    // gone before the next round starts, as a process can hold only one `QApplication` at a time.
    for (const bool withManager : {true, false}) {
        SCOPED_TRACE(withManager ? "with a window manager" : "without a window manager");
        VirtualScreen screen;
        ASSERT_TRUE(screen.start(xvfb)) << "Xvfb did not start";
        // Declared after the screen, so a manager that was started is destroyed before the server
        // it is connected to.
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
        // The window's own placement changes while the snapshot keeps its default of full screen:
        // one computer's window goes small by itself.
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
        // The default screen is 1280 wide, and 1280 / 4 = 320.
        EXPECT_EQ(frame.width(), 320) << "a quarter of the screen's width";
        // On every desktop: the window manager's word, or the window's own without one.
        OtherProgram reader(screen.display());
        ASSERT_TRUE(reader.connected());
        const auto id = static_cast<xcb_window_t>(controller.window().windowHandle()->winId());
        // All bits set is the value by which a window manager marks a window as being on every
        // desktop.
        EXPECT_EQ(reader.property(id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t>{0xFFFFFFFF});
        // Asked for only without a manager, where the window's own properties are all there is;
        // openbox does not keep stickiness in this state.
        if (!withManager) {
            const auto states = reader.property(id, "_NET_WM_STATE", XCB_ATOM_ATOM);
            EXPECT_NE(std::find(states.begin(), states.end(), reader.atom("_NET_WM_STATE_STICKY")), states.end())
                << "sticky";
        }
        EXPECT_EQ(controller.container().size(), frame.size()) << "the full-screen layout, laid out at the small size";
        const auto white = [](std::array<int, 3> c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
        // Waits for the middle of the window to turn white, as the corners mean nothing until the
        // picture is drawn.
        const auto shot = stage.shootOnceDrawn(xwd, screen.display(),
                                               withManager ? "stage-small-window-corners" : "stage-small-window-corners-no-manager",
                                               [&](const Screenshot& s) { return white(s.rgb(frame.center().x(), frame.center().y())); });
        ASSERT_TRUE(shot);
        EXPECT_TRUE(white(shot->rgb(frame.center().x(), frame.center().y()))) << "the zoomed picture fills the window";
        // One pixel inside the edge at half height, far from the corners, so the white has to
        // reach the border itself.
        EXPECT_TRUE(white(shot->rgb(frame.left() + 1, frame.center().y()))) << "left edge";
        EXPECT_TRUE(white(shot->rgb(frame.center().x(), frame.bottom() - 1))) << "bottom edge";
        // Twelve pixels in from both sides is white again, which puts a limit on how much the
        // rounding may cut away.
        EXPECT_TRUE(white(shot->rgb(frame.left() + 12, frame.top() + 12))) << "inside the rounding";
        // Reads nine pixels at each corner, around the point one pixel inside it: at the left edge
        // the columns are left to left + 2, at the right edge right - 2 to right. One that is not
        // white is enough, so neither the radius nor smoothing at the curve is fixed here.
        for (const QPoint corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
            int other = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    // Kept inside the shot, since a small window at the edge of the screen would
                    // otherwise be read past its end.
                    const int x = std::clamp(corner.x() + (corner.x() == frame.left() ? 1 : -1) + dx, 0, shot->width - 1);
                    const int y = std::clamp(corner.y() + (corner.y() == frame.top() ? 1 : -1) + dy, 0, shot->height - 1);
                    other += white(shot->rgb(x, y)) ? 0 : 1;
                }
            }
            EXPECT_GT(other, 0) << "the desktop shows through the corner at " << corner.x() << ", " << corner.y();
        }
    }
}

TEST(StageScreenshot, theSmallWindowStaysOnEveryDesktopReadsInThreeTilesAndGivesTheKeyboardBackToItsHolderAlone) {
    const std::string xvfb = onPath("Xvfb");
    const std::string xwd = onPath("xwd");
    const std::string openbox = onPath("openbox");
    if (xvfb.empty() || xwd.empty() || openbox.empty()) {
        GTEST_SKIP()
            << "Xvfb, xwd or openbox is missing (packages xvfb, x11-apps, openbox): the small window is not checked";
    }
    VirtualScreen screen;
    // The size is spelled out because the checks depend on it: a quarter of 1280 x 800 is the 320
    // x 200 expected further down.
    ASSERT_TRUE(screen.start(xvfb, "1280x800x24")) << "Xvfb did not start";
    WindowManager manager;
    ASSERT_TRUE(manager.start(openbox, screen.display()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    setenv("DISPLAY", screen.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    int argc = 1;
    char name[] = "ui_integration_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ScreenStage stage(app);
    stage.shell->showStage();

    // Three computers side by side whose links were lost, and the first one's statistics.
    auto studio = stageWindow(1, "Studio", StagePhase::connected());
    // Kept aside for the last part of the test. The three windows published first carry no
    // statistics.
    studio.statistics =
        OverlayReadout::make(30, std::nullopt, std::nullopt, BitRate::megabitsPerSecond(74), CodecKind::raw,
                             QualityLevel::high, false, false, std::nullopt, std::nullopt, std::nullopt);
    std::vector<StageWindow> lost{stageWindow(1, "Studio", StagePhase::lost(LossCause::linkLost)),
                                  stageWindow(2, "Laptop", StagePhase::lost(LossCause::linkLost)),
                                  stageWindow(3, "Desk", StagePhase::lost(LossCause::linkLost))};
    stage.publish(lost, StageLayout::sideBySide);
    // Starts with computer 1, so its surface is at the front of `stage.surfaces`, which the
    // pointer check at the end relies on.
    for (int n = 1; n <= 3; ++n) {
        stage.showPicture(n, barsPicture(PixelSize{1600, 900}));
    }
    ASSERT_TRUE(stage.runUntil([&] {
        const auto& controllers = stage.shell->windows().controllers();
        return controllers.size() == 1 && controllers[0]->tiles().size() == 3 && stage.settled();
    }));

    // Another program's windows: the one a person types in, one above it that floats on top, and
    // one the person minimised.
    OtherProgram other(screen.display());
    ASSERT_TRUE(other.connected());
    const xcb_window_t typing = other.window(100, 100);
    // A tempting wrong choice for the keyboard: it lies on top of the others, but the person is
    // not typing in it.
    const xcb_window_t floating = other.window(500, 100, true);
    const xcb_window_t putAway = other.window(300, 300);
    // The windows have to be managed before one of them can be minimised, because the request is
    // carried out by the window manager.
    stage.pause(500);
    other.minimise(putAway);
    stage.pause(300);
    // Activated last, as mapping and minimising windows can move the keyboard. The wait below
    // makes sure the starting state is reached before the stage goes small.
    other.activate(typing);
    ASSERT_TRUE(stage.runUntil([&] { return other.active() == typing && other.isMinimised(putAway); }))
        << "the other program's windows did not settle";

    // Here the windows and the snapshot are both given the small placement, so the whole stage
    // shrinks as one window with its three tiles.
    for (auto& window : lost) {
        window.placement = StagePlacement::pictureInPicture;
    }
    stage.publish(lost, StageLayout::sideBySide, StagePlacement::pictureInPicture);
    auto& controller = *stage.shell->windows().controllers()[0];
    ASSERT_TRUE(
        stage.runUntil([&] { return controller.pictureInPicture().isActive() && controller.window().isVisible(); }));
    // The checks that follow are about things that must not happen, so the window manager gets
    // time to do them before anyone looks.
    stage.pause(800);
    const QRect small = controller.window().geometry();
    EXPECT_EQ(small.size(), QSize(320, 200)) << "a quarter of the screen's width";
    const auto id = static_cast<xcb_window_t>(controller.window().windowHandle()->winId());
    EXPECT_EQ(other.property(id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t>{0xFFFFFFFF})
        << "the small window is on every desktop";
    // Openbox keeps a sticky window's stickiness in its desktop alone; its state says above.
    const auto states = other.property(id, "_NET_WM_STATE", XCB_ATOM_ATOM);
    EXPECT_NE(std::find(states.begin(), states.end(), other.atom("_NET_WM_STATE_ABOVE")), states.end()) << "above";
    // Minimised by the person before the stage went small, so nothing about the small window may
    // bring it back.
    EXPECT_TRUE(other.isMinimised(putAway)) << "the small window's appearance brought a minimised window back";
    EXPECT_EQ(other.active(), typing) << "the program a person typed in keeps the keyboard";

    // The pills' words, each whole or cut with an ellipsis, in all three tiles.
    const auto pills = stage.shoot(xwd, screen.display(), "stage-small-window-three-pills");
    ASSERT_TRUE(pills);
    for (StageTileView* tile : controller.tiles()) {
        auto* overlay = dynamic_cast<StageOverlayView*>(&tile->overlay());
        ASSERT_NE(overlay, nullptr);
        const auto lines = overlay->pillLines();
        ASSERT_TRUE(lines);
        // Goes through the text word by word. "Connection" and "lost" pass whole, a cut word
        // passes if it ends with the ellipsis, and a word cut without one fails.
        for (const QString& line : lines->split(QLatin1Char('\n'))) {
            for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                EXPECT_TRUE(word == QStringLiteral("Connection") || word == QStringLiteral("lost") ||
                            word.endsWith(QChar(0x2026)))
                    << "\"" << word.toStdString() << "\" in \"" << lines->toStdString() << "\"";
            }
        }
    }

    // A drag hands the keyboard back to the window that had it, and to no other.
    QWidget& catcher = controller.root().catcher();
    const QPoint inside(small.width() / 2, small.height() / 2);
    const auto mouse = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(catcher.mapToGlobal(local)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&catcher, &event);
    };
    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    // Moves the pointer 300 left and 200 up, then releases it. The window need not follow by
    // exactly that much; a changed corner is all the wait below asks for.
    mouse(QEvent::MouseMove, inside - QPoint(300, 200), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, inside - QPoint(300, 200), Qt::NoButton);
    ASSERT_TRUE(stage.runUntil([&] { return controller.window().geometry().topLeft() != small.topLeft(); }));
    // Time for a wrongly placed keyboard or a restored window to show up before both are checked
    // again.
    stage.pause(800);
    EXPECT_TRUE(other.isMinimised(putAway)) << "the drag brought a minimised window back";
    EXPECT_EQ(other.active(), typing) << "the drag gave the keyboard to a window that did not have it";
    (void)floating;

    // One computer's statistics in its small window, drawn to be read there.
    studio.placement = StagePlacement::pictureInPicture;
    stage.publish({studio}, StageLayout::separate, StagePlacement::pictureInPicture);
    // The list is fetched anew in each round, since going from three computers to one may rebuild
    // the window. The earlier `controller` is not used from here on.
    ASSERT_TRUE(stage.runUntil([&] {
        const auto& controllers = stage.shell->windows().controllers();
        return controllers.size() == 1 && controllers[0]->tiles().size() == 1 &&
               controllers[0]->pictureInPicture().isActive() && controllers[0]->window().isVisible();
    }));
    stage.pause(800);
    auto& single = *stage.shell->windows().controllers()[0];
    auto* overlay = dynamic_cast<StageOverlayView*>(&single.tiles()[0]->overlay());
    ASSERT_NE(overlay, nullptr);
    const auto panel = overlay->statisticsPanelFrame();
    ASSERT_TRUE(panel) << "no statistics in the small window";
    // The computer's pointer, a red square 12 pixels wide, over the middle of the panel: drawn
    // above it.
    const auto area = overlay->pictureArea();
    ASSERT_TRUE(area) << "the small window shows no picture";
    // The panel's frame is in the overlay's coordinates; the pointer, the pixel to read and the
    // plate below are all derived from this one point.
    const QPointF middle = panel->center();
    // The front surface belongs to computer 1, the one still on the stage.
    auto& surface = *stage.surfaces.front();
    // The size is given as a fraction of the picture: in one 320 wide, 12 pixels are 0.0375.
    // Dividing by the real area keeps the square at 12 pixels whatever the window's size.
    surface.cursorPresenter().updateImage(CursorImage{redSquarePNG(32), {32, 32},
                                                      NormalizedSize{12 / area->width(), 12 / area->height()}, {0.5, 0.5}});
    // Turns the overlay point into a fraction of the picture: the area's corner is subtracted
    // first, because the picture need not start at the overlay's origin.
    surface.controller().cursor().place(CursorPresence::visible(
        NormalizedPoint{(middle.x() - area->x()) / area->width(), (middle.y() - area->y()) / area->height()}));
    const QPoint onScreen = overlay->mapToGlobal(middle.toPoint());
    // A point in the same column but 3 pixels above the panel's lower edge, below the pointer's
    // square, so it shows the panel's own background.
    const QPoint plate = overlay->mapToGlobal(QPointF(middle.x(), panel->bottom() - 3).toPoint());
    // Waits for the red of the pointer, which arrives on its own path after the statistics are
    // already on show.
    const auto shot = stage.shootOnceDrawn(xwd, screen.display(), "stage-small-window-statistics",
                                           [&](const Screenshot& s) { return closeTo(s.rgb(onScreen.x(), onScreen.y()), {255, 0, 0}); });
    ASSERT_TRUE(shot);
    EXPECT_TRUE(closeTo(shot->rgb(onScreen.x(), onScreen.y()), {255, 0, 0})) << "the panel covers the pointer";
    // Dark here and red above it together show the order of drawing: the panel is there, and the
    // pointer lies over it.
    const auto dark = shot->rgb(plate.x(), plate.y());
    EXPECT_TRUE(dark[0] < 60 && dark[1] < 60 && dark[2] < 60) << "no panel around the pointer";

    // Back in full screen the stage keeps to the desktop it is on.
    studio.placement = StagePlacement::fullScreen;
    stage.publish({studio}, StageLayout::separate, StagePlacement::fullScreen);
    // Leans on the same controller returning to full screen, since `single` was taken while it was
    // small.
    ASSERT_TRUE(stage.runUntil([&] { return !single.pictureInPicture().isActive() && stage.settled(); }));
    stage.pause(500);
    const auto fullId = static_cast<xcb_window_t>(single.window().windowHandle()->winId());
    // A list with the single value 0 is the desktop the stage started on, in place of the mark for
    // every desktop.
    EXPECT_EQ(other.property(fullId, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t>{0})
        << "the full-screen stage stayed on every desktop";
}

/// Runs the application's events until `done` or `milliseconds` pass.
bool processUntil(QApplication& app, const std::function<bool()>& done, int milliseconds) {
    // For a test without a `ScreenStage`: there is no asio work to turn, just Qt's events. The
    // condition is asked once more at the end, so one that comes true in the last round still
    // counts.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        app.processEvents(QEventLoop::AllEvents, 20);
        // `processEvents` comes back at once when nothing is pending; the sleep keeps the loop
        // from taking a whole processor while it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A window brought forward that the window manager does not give the keyboard (another program's
// window took it straight after) asks for attention, in the window manager's state and in its own
// urgency hint, and stops asking once it has the keyboard.
TEST(StageScreenshot, aWindowRefusedTheKeyboardAsksForAttentionUntilItHasIt) {
    const std::string xvfb = onPath("Xvfb");
    // No `xwd` is needed here, because the test reads window properties and takes no screenshot.
    const std::string openbox = onPath("openbox");
    if (xvfb.empty() || openbox.empty()) {
        GTEST_SKIP() << "Xvfb or openbox is missing (packages xvfb, openbox): asking for attention is not checked";
    }
    VirtualScreen screen;
    ASSERT_TRUE(screen.start(xvfb, "1280x800x24")) << "Xvfb did not start";
    WindowManager manager;
    ASSERT_TRUE(manager.start(openbox, screen.display()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    setenv("DISPLAY", screen.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "ui_integration_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    OtherProgram other(screen.display());
    ASSERT_TRUE(other.connected());
    // The other program has the keyboard before the test's own window exists, so there is a holder
    // from whom it could be taken.
    const xcb_window_t typing = other.window(100, 100);
    other.activate(typing);
    ASSERT_TRUE(processUntil(
        app, [&] { return other.active() == typing; }, 5000));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Stage"));
    window.resize(400, 300);
    bringForward(window);
    // The native window has to exist and be on the screen before the keyboard is moved away from
    // it. The handle is null until then, hence the check in front.
    ASSERT_TRUE(processUntil(
        app, [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000));
    // The person's program has the keyboard after all, as a window manager that refuses the
    // activation leaves it.
    other.activate(typing);
    // Waits for both views to agree: the property on the root, and Qt's own idea of the active
    // window, which follows later through events.
    ASSERT_TRUE(processUntil(
        app, [&] { return other.active() == typing && !window.isActiveWindow(); }, 5000));
    askForAttention(window);
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Reads the mark among the window's states, where the window manager keeps it; openbox may
    // write it some time after the request.
    const auto demands = [&] {
        const auto states = other.property(id, "_NET_WM_STATE", XCB_ATOM_ATOM);
        return std::find(states.begin(), states.end(), other.atom("_NET_WM_STATE_DEMANDS_ATTENTION")) != states.end();
    };
    // The first value of the hints holds the flags, and bit 8, worth 256, is the urgency flag. The
    // other flags may be set or not.
    const auto urgent = [&] {
        const auto hints = other.property(id, "WM_HINTS", XCB_ATOM_WM_HINTS);
        return !hints.empty() && (hints.front() & (1U << 8)) != 0;
    };
    // The two marks can appear at different moments, so they are awaited together; the message
    // tells which one was absent.
    EXPECT_TRUE(processUntil(
        app, [&] { return demands() && urgent(); }, 5000))
        << "the window refused the keyboard does not ask for attention (demands attention " << demands() << ", urgent "
        << urgent() << ")";
    // A mark must not act as an activation: the window typed in is still the active one.
    EXPECT_EQ(other.active(), std::optional<std::uint32_t>(typing)) << "asking for attention took the keyboard";

    // Asked no more (its computer left): both marks go.
    stopAskingForAttention(window);
    EXPECT_TRUE(processUntil(
        app, [&] { return !demands() && !urgent() && !asksForAttention(window); }, 5000))
        << "the window still asks for attention (demands attention " << demands() << ", urgent " << urgent() << ")";
    // Asked a second time, so that the last step starts with both marks set and shows that a
    // request can follow a withdrawn one.
    askForAttention(window);
    ASSERT_TRUE(processUntil(
        app, [&] { return demands() && urgent(); }, 5000));

    // The person picks the window (a panel's button): it has the keyboard and asks no more.
    other.activate(id);
    EXPECT_TRUE(processUntil(
        app, [&] { return window.isActiveWindow() && !demands() && !urgent(); }, 5000))
        << "the window asks for attention with the keyboard (active " << window.isActiveWindow()
        << ", demands attention " << demands() << ", urgent " << urgent() << ")";
}

} // namespace
} // namespace ov::ui::stage_screenshot_test
