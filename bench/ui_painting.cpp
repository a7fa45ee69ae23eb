// Painting a 1080p60 NV12 stream in the stage's OpenGL surface, through the whole presenter stack
// the window uses (presenter, refresh hand-off, picture layer driver, OpenGL view), fed at the
// stream's rate from a timer. Prints the pictures painted against those sent, the buffer swaps
// against the paints the statistics count, and the process's CPU time a painted picture against
// the machine's own floor measured in the same run: converting that picture to BGRA and copying it
// once.
//
// It needs an X display; with Mesa's software renderer, as the program runs under a virtual one:
//     Xvfb :77 -screen 0 1920x1080x24 & DISPLAY=:77 LIBGL_ALWAYS_SOFTWARE=1 bench_ui_painting [seconds] [WxH]
// WxH is the window's size (1920x1080 by default, the picture 1:1); a smaller one scales the picture.
#include "core/logging/testing/QuietLogSink.h"
#include "ports/testing/OwnedPicture.h"
#include "platform/clock/UptimeClock.h"
#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/testing/WindowPlacement.h"
#include "rendering/surface/ColourConversion.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"

#include "support/CallMeasure.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <asio/io_context.hpp>
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace ov;
using namespace ov::rendering;

/// A 1080p NV12 picture of the kind the raw assembler hands over: a luma ramp whose bright bar
/// moves with `index`, and flat chroma.
std::shared_ptr<testing::OwnedPicture> nv12Picture(PixelSize size, int index) {
    auto picture = std::make_shared<testing::OwnedPicture>(
        size, PixelLayout::nv12VideoRange,
        wire::WireColourTags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::bt709,
                             wire::WireYCbCrMatrix::bt709, wire::WireChromaLocation::left});
    auto& luma = picture->bytes(0);
    auto& chroma = picture->bytes(1);
    const auto width = static_cast<std::size_t>(size.width);
    const std::size_t bar = static_cast<std::size_t>(index) * 64 % width;
    for (std::size_t i = 0; i < luma.size(); ++i) {
        const std::size_t column = i % width;
        luma[i] = column >= bar && column < bar + 120 ? 235 : static_cast<std::uint8_t>(16 + column * 219 / width);
    }
    for (std::size_t i = 0; i < chroma.size(); i += 2) {
        chroma[i] = static_cast<std::uint8_t>(100 + index * 20);
        chroma[i + 1] = 150;
    }
    return picture;
}

struct PaintCount final : FramePresenterOutput {
    std::int64_t painted = 0;
    std::int64_t unshown = 0;
    void framePresenterDidPresent(FramePresenter&, const PresentedFrame& frame) override {
        ++painted;
        unshown += frame.unshownBefore;
    }
    void framePresenterNeedsFreshPicture(FramePresenter&, PresenterRecovery) override {}
};

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// Runs both loops for `milliseconds` (or until `done`). A round in which neither had work waits a
/// quarter of a millisecond instead of asking again at once, so the process's CPU time is the
/// painting's, not this loop's polling.
void runFor(QApplication& app, asio::io_context& pipeline, int milliseconds, const std::function<bool()>& done = {}) {
    (void)app;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !(done && done())) {
        const bool qtWorked = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
        const bool pipelineWorked = pipeline.poll() > 0;
        pipeline.restart();
        if (!qtWorked && !pipelineWorked) {
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        fmt::print("no X display: run it under Xvfb (see the head of bench/ui_painting.cpp); nothing measured\n");
        return 0;
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int windowWidth = 1920;
    int windowHeight = 1080;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &windowWidth, &windowHeight) != 2) {
        fmt::print("the window's size reads WxH, as 1280x720\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    const PixelSize size{1920, 1080};
    constexpr int rate = 60;
    std::vector<std::shared_ptr<testing::OwnedPicture>> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(nv12Picture(size, i));
    }

    // The floor: converting one picture to BGRA and copying the result once, in CPU time; taken
    // before and after the stream, as the machine is shared, and the two averaged.
    BgraImage converted;
    std::vector<std::uint8_t> copy;
    convertToBgra(*pictures[0], converted);
    copy.resize(converted.pixels.size());
    const auto measureFloor = [&] {
        const int calls = 60;
        const double start = processCpuSeconds();
        for (int i = 0; i < calls; ++i) {
            convertToBgra(*pictures[static_cast<std::size_t>(i) % pictures.size()], converted);
            std::memcpy(copy.data(), converted.pixels.data(), converted.pixels.size());
        }
        return (processCpuSeconds() - start) / calls;
    };
    const double floorBefore = measureFloor();

    UptimeClock clock;
    QuietLogSink log;
    QtMainScheduler main;
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    GlSurfaceView* glView = nullptr;
    SurfaceServices services{clock, log, main, qtPointerAccess(), [&glView](SurfaceLayers& layers) {
                                 auto view = std::make_unique<GlSurfaceView>(layers);
                                 glView = view.get();
                                 return view;
                             }};
    const VideoSurfacePlacement placement = windowPlacement(window, layout);
    VideoSurfaceRegistry registry(services, CursorMotionPolicy{}, placement, PresentationOptions{},
                                  Broadcast<std::optional<DisplayPanel>>::withLatest(std::nullopt,
                                                                                     StreamBuffering::bufferingNewest(1)));
    const auto computer = *InstallationID::fromString("11111111-2222-3333-4444-555555555555");
    auto surface = registry.openSurface(computer);
    window.setGeometry(0, 0, windowWidth, windowHeight);
    window.show();

    asio::io_context pipeline;
    auto output = std::make_shared<PaintCount>();
    surface->presenter().attach(pipeline.get_executor(), output);
    runFor(app, pipeline, 5000, [&] { return window.isVisible() && surface->controller().view().hasWindow(); });
    if (glView == nullptr || !surface->controller().view().hasWindow()) {
        fmt::print("the window did not appear; nothing measured\n");
        return 1;
    }

    std::uint64_t sequence = 0;
    const auto sendOne = [&] {
        DisplaySample sample;
        const auto& picture = pictures[sequence % pictures.size()];
        sample.sampleBuffer.picture = picture;
        sample.pictureSize = picture->size();
        sample.sequence = FrameSequenceNumber(++sequence);
        sample.standsAlone = true;
        surface->presenter().present(std::move(sample));
    };
    // Settle: the first pictures make the textures and let the refresh source lock on.
    for (int i = 0; i < 30; ++i) {
        sendOne();
        runFor(app, pipeline, 1000 / rate);
    }
    runFor(app, pipeline, 200);

    const std::uint64_t sentBefore = sequence;
    const std::int64_t paintedBefore = output->painted;
    const std::int64_t unshownBefore = output->unshown;
    const std::uint64_t swapsBefore = glView->swapCount();
    const double cpuStart = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer sender;
    sender.setTimerType(Qt::PreciseTimer);
    // Paced by the clock, like the test computer: a late tick sends what is due.
    QObject::connect(&sender, &QTimer::timeout, [&] {
        const auto due = static_cast<std::uint64_t>(wall.nsecsElapsed() * rate / 1'000'000'000);
        while (sequence - sentBefore < std::min<std::uint64_t>(due, static_cast<std::uint64_t>(seconds * rate))) {
            sendOne();
        }
    });
    sender.start(1000 / rate / 2);
    runFor(app, pipeline, seconds * 1000);
    sender.stop();
    runFor(app, pipeline, 100);
    const double cpu = processCpuSeconds() - cpuStart;
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double floorAfter = measureFloor();
    const double floorSeconds = (floorBefore + floorAfter) / 2;

    const auto sent = static_cast<double>(sequence - sentBefore);
    const auto painted = static_cast<double>(output->painted - paintedBefore);
    const auto swaps = static_cast<double>(glView->swapCount() - swapsBefore);
    const auto unshown = static_cast<double>(output->unshown - unshownBefore);
    fmt::print("1080p{} NV12 into a {}x{} window, {:.1f} s\n", rate, window.width(), window.height(), elapsed);
    fmt::print("sent      {:6.0f}  {:6.1f}/s\n", sent, sent / elapsed);
    fmt::print("painted   {:6.0f}  {:6.1f}/s  {:5.2f}x the sent rate (statistics' count of shown pictures)\n", painted,
               painted / elapsed, sent > 0 ? painted / sent : 0.0);
    fmt::print("unshown   {:6.0f}  (counted as superseded before a paint)\n", unshown);
    fmt::print("swaps     {:6.0f}  {:6.1f}/s  {:5.2f}x the painted count\n", swaps, swaps / elapsed,
               painted > 0 ? swaps / painted : 0.0);
    const double perPainted = painted > 0 ? cpu / painted : 0.0;
    fmt::print("CPU a painted picture {:7.2f} ms  {:5.2f}x converting it to BGRA and copying it once ({:.2f} ms: "
               "{:.2f} before, {:.2f} after); {:.0f} % of a core\n",
               perPainted * 1e3, floorSeconds > 0 ? perPainted / floorSeconds : 0.0, floorSeconds * 1e3,
               floorBefore * 1e3, floorAfter * 1e3, cpu / elapsed * 100);
    registry.closeSurface(computer);
    app.processEvents();
    return 0;
}
