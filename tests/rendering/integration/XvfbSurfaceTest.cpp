#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/qt/ReadoutPicture.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/testing/WindowPlacement.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "rendering/support/XvfbScreen.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/clock/UptimeClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ov::rendering::xvfb_surface_test {
namespace {
using namespace ov::xvfbtest;

struct CountingOutput final : FramePresenterOutput {
    int presented = 0;
    std::int64_t unshown = 0;
    void framePresenterDidPresent(FramePresenter&, const PresentedFrame& frame) override {
        ++presented;
        unshown += frame.unshownBefore;
    }
    void framePresenterNeedsFreshPicture(FramePresenter&, PresenterRecovery) override {}
};

/// Runs the event loop (and the pipeline's queue) until the condition holds or the time is up.
bool runUntil(QApplication& app, asio::io_context& pipeline, const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        app.processEvents(QEventLoop::AllEvents, 20);
        pipeline.poll();
        pipeline.restart();
    }
    return true;
}

TEST(XvfbSurface, windowShowsPictureOverlayAndCursorInAScreenshot) {
    const std::string xvfb = onPath("Xvfb");
    const std::string xwd = onPath("xwd");
    if (xvfb.empty() || xwd.empty()) {
        GTEST_SKIP() << "Xvfb or xwd is not installed (packages xvfb and x11-apps): the on-screen surface is not checked";
    }
    VirtualScreen screen;
    ASSERT_TRUE(screen.start(xvfb)) << "Xvfb did not start";
    setenv("DISPLAY", screen.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    int argc = 1;
    char name[] = "rendering_integration_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // Both painters draw the same scene: OpenGL (forced here, on Mesa's software renderer) and the
    // raster one this machine would choose.
    for (const SurfacePainter painter : {SurfacePainter::openGL, SurfacePainter::raster}) {
        const char* name = painter == SurfacePainter::openGL ? "opengl" : "raster";
        SCOPED_TRACE(name);
        UptimeClock clock;
        RecordingLogSink log;
        QtMainScheduler main;
        QWidget window;
        window.setWindowFlags(Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        SurfaceServices services{clock, log, main, qtPointerAccess(),
                                 [painter](SurfaceLayers& layers) { return std::make_unique<GlSurfaceView>(layers, painter); }};
        const VideoSurfacePlacement placement = windowPlacement(window, layout);
        VideoSurfaceRegistry registry(services, CursorMotionPolicy{}, placement, PresentationOptions{},
                                      Broadcast<std::optional<DisplayPanel>>::withLatest(std::nullopt,
                                                                                         StreamBuffering::bufferingNewest(1)));
        const auto computer = *InstallationID::fromString("11111111-2222-3333-4444-555555555555");
        auto surface = registry.openSurface(computer);
        window.setGeometry(0, 0, 800, 450);
        window.show();

        asio::io_context pipeline;
        auto output = std::make_shared<CountingOutput>();
        surface->presenter().attach(pipeline.get_executor(), output);

        ASSERT_TRUE(runUntil(app, pipeline, [&] { return window.isVisible() && surface->controller().view().hasWindow(); }, 5000));
        DisplaySample sample;
        auto bars = barsPicture(PixelSize{1600, 900});
        sample.sampleBuffer.picture = bars;
        sample.pictureSize = bars->size();
        sample.sequence = FrameSequenceNumber(1);
        sample.standsAlone = true;
        surface->presenter().present(sample);

        OverlayPicture overlay;
        overlay.size = {1600, 900};
        auto orange = std::make_shared<SolidBgra>(PixelSize{64, 64}, std::array<std::uint8_t, 4>{0, 128, 255, 255});
        overlay.content.value =
            OverlayContent::Regions{{OverlayRegion{0, PixelRect{800, 600, 160, 160}, std::make_shared<FrameLease>(orange)}}};
        surface->overlayPresenter().present(overlay);
        surface->cursorPresenter().updateImage(CursorImage{redSquarePNG(32), {32, 32}, NormalizedSize{0.02, 0.04}, {0, 0}});
        ASSERT_TRUE(runUntil(app, pipeline, [&] { return output->presented >= 1; }, 5000)) << "no picture was shown";
        EXPECT_GE(static_cast<GlSurfaceView&>(surface->controller().view()).swapCount(), 1u)
            << "a picture counts as shown only once a paint reached the window";
        surface->controller().cursor().place(CursorPresence::visible(NormalizedPoint{0.25, 0.25}));
        // A readout picture (as the stage's statistics panel is handed to the view) over the
        // cursor and over a corner of the overlay region.
        QImage readout(240, 220, QImage::Format_ARGB32_Premultiplied);
        readout.fill(QColor(90, 40, 160));
        QWidget& widget = *static_cast<GlSurfaceView&>(surface->controller().view()).widget();
        ReadoutPicture::publish(widget, ReadoutPicture{readout, QPointF(180, 104)});
        runUntil(app, pipeline, [] { return false; }, 500);  // let the window draw

        const std::filesystem::path folder(ORVANE_SCREENSHOT_DIR);
        std::filesystem::create_directories(folder);
        const auto shot = takeScreenshot(xwd, screen.display(), (folder / (std::string("surface-") + name + ".xwd")).string());
        ASSERT_TRUE(shot) << "xwd gave no usable screenshot";
        ASSERT_TRUE(writePNG(*shot, (folder / (std::string("surface-") + name + ".png")).string()));
        std::printf("screenshot: %s\n", (folder / (std::string("surface-") + name + ".png")).c_str());

        const auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
            for (int i = 0; i < 3; ++i) {
                if (std::abs(got[i] - want[i]) > 24) {
                    return false;
                }
            }
            return true;
        };
        // The window is 800×450 at the origin: the picture fills it, bars 100 points wide.
        // Video-range bars come out at full range: 235 is white, 16 black.
        EXPECT_TRUE(near(shot->rgb(50, 100), {255, 255, 255})) << "white bar";
        EXPECT_TRUE(near(shot->rgb(150, 100), {255, 255, 0})) << "yellow bar";
        EXPECT_TRUE(near(shot->rgb(250, 100), {0, 255, 255})) << "cyan bar";
        EXPECT_TRUE(near(shot->rgb(650, 100), {0, 0, 255})) << "blue bar";
        EXPECT_TRUE(near(shot->rgb(750, 100), {0, 0, 0})) << "black bar";
        // The overlay region (800, 600, 160, 160) of 1600×900 is (400, 300, 80, 80) in the window.
        EXPECT_TRUE(near(shot->rgb(440, 340), {255, 128, 0})) << "overlay";
        // The cursor: 16×18 at (200, 112.5) with its hot spot at the top left, above the readout
        // picture (180, 104, 240, 220), which lies above the picture and the overlay region.
        EXPECT_TRUE(near(shot->rgb(207, 120), {255, 0, 0})) << "cursor";
        EXPECT_TRUE(near(shot->rgb(300, 200), {90, 40, 160})) << "readout over the picture";
        EXPECT_TRUE(near(shot->rgb(410, 310), {90, 40, 160})) << "readout over the overlay region";
        EXPECT_TRUE(near(shot->rgb(1000, 600), {0, 0, 0})) << "outside the window";

        // A burst of pictures handed over faster than any paint: only those a paint drew count as
        // shown, never more than the paints that reached the window, and the rest count unshown.
        const auto& view = static_cast<GlSurfaceView&>(surface->controller().view());
        const int shownBefore = output->presented;
        const std::int64_t unshownBefore = output->unshown;
        const std::uint64_t swapsBefore = view.swapCount();
        constexpr int burst = 20;
        for (int i = 0; i < burst; ++i) {
            sample.sequence = FrameSequenceNumber(static_cast<std::uint64_t>(100 + i));
            surface->presenter().present(sample);
        }
        const auto accounted = [&] { return (output->presented - shownBefore) + (output->unshown - unshownBefore); };
        ASSERT_TRUE(runUntil(app, pipeline, [&] { return accounted() >= burst; }, 5000))
            << "pictures of the burst were neither shown nor counted unshown";
        runUntil(app, pipeline, [] { return false; }, 300);
        const int shown = output->presented - shownBefore;
        EXPECT_GE(shown, 1);
        EXPECT_LE(shown, 3) << "the burst came faster than the window paints";
        EXPECT_LE(static_cast<std::uint64_t>(shown), view.swapCount() - swapsBefore);

        // The computer leaves or sleeps while its window stays: once the picture and the overlay
        // are taken away, nothing the size of a picture is kept for it.
        EXPECT_GE(view.keptPictureBytes(), std::size_t{1600 * 900}) << "the shown picture is kept for repaints";
        surface->presenter().flush(true);
        surface->overlayPresenter().present(std::nullopt);
        ASSERT_TRUE(runUntil(app, pipeline, [&] { return view.keptPictureBytes() == 0; }, 3000))
            << view.keptPictureBytes() << " bytes are kept for a picture that is gone";

        registry.closeSurface(computer);
        app.processEvents();
    }
}

} // namespace
} // namespace ov::rendering::xvfb_surface_test
