// Per-frame cost of getting an NV12 picture onto a surface, at 1080p and 4K: the upload of its two
// planes into OpenGL textures (where an OpenGL context can be made: Qt's offscreen platform, or a
// display with Mesa), and the headless presenter's conversion to BGRA in memory. Each is printed
// against the machine's own limit measured in the same run: a memcpy of the same bytes.
//
// Then one full 2560 x 1440 block-video update (every tile new): drawn by OpenGL from BPTC
// textures (the blocks uploaded as they are, one quad a tile), drawn by the processor's compositor
// (BC7 decode and copy into the regions' surfaces, two threads), and the floor both are held to: a
// plain texture upload of the same bytes. Wall time includes glFinish, so under a software
// renderer it holds the renderer's own threads; the calling thread's processor time is printed
// beside it. The load average is printed too, as the machine may be busy.
//
// Last, the same full update as the program shows it, on a display (a virtual X server with Mesa
// will do) with the block textures switched on: a tile composer hands the blocks to the OpenGL
// picture widget of a real surface, which uploads them and paints the tiles; an update ends when
// the paint that shows it reached the window. Its calling thread's processor time (the thread that
// hands the update over, uploads and paints) and the whole process's are printed per update against
// a plain texture upload of a 2560 x 1440 BGRA picture, and beside it the same update drawn by the
// processor's compositor and shown by the same widget.
#include "blockvideo/TileComposer.h"
#include "blockvideo/compose/ComposeSurface.h"
#include "blockvideo/compose/TileRenderEncoder.h"
#include "blockvideo/probe/ProbeData.h"
#include "blockvideo/probe/TileUpdateWriter.h"
#include "core/logging/testing/QuietLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "pipeline/tiles/TileRegions.h"
#include "ports/testing/OwnedPicture.h"
#include "rendering/qt/BlockTileRenderer.h"
#include "rendering/qt/GlPictureWidget.h"
#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "rendering/testing/WindowPlacement.h"
#include "rendering/surface/ColourConversion.h"

#include "support/CallMeasure.h"
#include "support/MachineLoad.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QVBoxLayout>
#include <QWidget>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace {

using namespace ov;

/// An NV12 picture of a luma ramp over flat chroma.
testing::OwnedPicture nv12Picture(PixelSize size) {
    testing::OwnedPicture picture(size, PixelLayout::nv12VideoRange,
                                  wire::WireColourTags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::sRGB,
                                                       wire::WireYCbCrMatrix::bt709, wire::WireChromaLocation::left});
    auto& luma = picture.bytes(0);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        luma[i] = static_cast<std::uint8_t>(16 + i % 219);
    }
    std::fill(picture.bytes(1).begin(), picture.bytes(1).end(), std::uint8_t{128});
    return picture;
}

#ifndef GL_LUMINANCE
#define GL_LUMINANCE 0x1909
#endif
#ifndef GL_LUMINANCE_ALPHA
#define GL_LUMINANCE_ALPHA 0x190A
#endif

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// Wall time, the calling thread's and the whole process's processor time (a software renderer's
/// threads included) per call, after a tenth of the calls to settle.
struct Cost {
    double wallMs = 0;
    double threadMs = 0;
    double processMs = 0;
    double allocations = 0;
};

template <typename Body>
Cost cost(std::uint64_t calls, Body&& body) {
    const double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const bench::Measure m = bench::measure(calls, body);
    // The settling tenth ran too.
    const double measuredCalls = static_cast<double>(calls + calls / 10);
    return {m.nanosecondsPerCall / 1e6, (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread) * 1e3 / measuredCalls,
            (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) * 1e3 / measuredCalls, m.allocationsPerCall};
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one.empty() ? std::string("unknown") : one + " " + five + " " + fifteen;
}

/// One full 2560 x 1440 block update three ways, in this context (current).
void blockUpdates(QOpenGLContext& context) {
    const PixelSize size{2560, 1440};
    const TileGrid grid = *TileGrid::make(size);
    const auto data = blockvideo::ProbeData::load();
    if (!data || data->corpus.tileCount() == 0) {
        fmt::print("no built-in block corpus: block updates are not measured\n");
        return;
    }
    // Every slot holds a corpus tile, in turn.
    const std::size_t slot = TileGrid::bytesPerFullTile;
    std::vector<std::uint8_t> store(static_cast<std::size_t>(grid.tileCount()) * slot);
    for (std::int64_t tile = 0; tile < grid.tileCount(); ++tile) {
        const auto from = static_cast<std::size_t>(tile % data->corpus.tileCount()) * slot;
        std::copy_n(data->corpus.tiles.begin() + static_cast<std::ptrdiff_t>(from), slot,
                    store.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(tile) * slot));
    }
    std::size_t blockBytes = 0;
    std::vector<std::int64_t> all;
    for (std::int64_t tile = 0; tile < grid.tileCount(); ++tile) {
        all.push_back(tile);
        blockBytes += static_cast<std::size_t>(grid.blockCount(tile) * TileGrid::bytesPerBlock);
    }
    constexpr std::uint64_t calls = 40;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    fmt::print("\nFull {}x{} block update ({} tiles, {:.2f} MB of blocks) on {}; load average {}\n", size.width,
               size.height, grid.tileCount(), static_cast<double>(blockBytes) / 1e6,
               renderer != nullptr ? renderer : "an unnamed renderer", loadAverage());

    // The processor's compositor as the composing core drives it: one surface per region.
    const blockvideo::ComposeStream stream{1,
                                           grid,
                                           *OverlayDrawable::make(grid, size),
                                           TilePresentation::overlay,
                                           TileRegions::count(grid),
                                           ColourTags::desktop,
                                           CaptureGeneration(1),
                                           {},
                                           2};
    blockvideo::TileValidity validity(grid);
    std::vector<blockvideo::RenderTarget> targets;
    for (std::int64_t region = 0; region < TileRegions::count(grid); ++region) {
        const PixelRect rect = stream.drawable.rect(region);
        blockvideo::RenderTarget target;
        target.region = region;
        target.surface = blockvideo::ComposeSurface::make({rect.width, rect.height}, wire::WireColourTags::untagged(),
                                                          MonotonicInstant{});
        target.originX = rect.x;
        target.originY = rect.y;
        target.tiles = TileRegions::tiles(grid, region).indices();
        targets.push_back(std::move(target));
    }
    auto texture = blockvideo::BlockTexture::make(grid);
    blockvideo::TileRenderEncoder encoder;
    const Cost processor = cost(calls, [&] {
        encoder.encode(targets, *texture, blockvideo::PendingBlocks{all, store.data()}, stream, validity,
                       [](blockvideo::GpuWorkStatus, TimeSpan) {});
    });

    QOpenGLFunctions* gl = context.functions();
    // The floor: the same bytes as a plain texture, 2560 texels a row.
    GLuint plain = 0;
    gl->glGenTextures(1, &plain);
    gl->glBindTexture(GL_TEXTURE_2D, plain);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto rows = static_cast<GLsizei>(blockBytes / (static_cast<std::size_t>(size.width) * 4));
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(size.width), rows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
    const Cost floor = cost(calls, [&] {
        gl->glBindTexture(GL_TEXTURE_2D, plain);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(size.width), rows, GL_RGBA,
                            GL_UNSIGNED_BYTE, store.data());
        gl->glFinish();
    });
    gl->glDeleteTextures(1, &plain);

    const auto line = [&](const char* what, const Cost& c) {
        fmt::print("{:<44} {:8.2f} ms wall {:7.2f} ms this thread {:8.2f} ms process {:7.1f} allocations"
                   "  {:7.2f}x the plain upload\n",
                   what, c.wallMs, c.threadMs, c.processMs, c.allocations, c.wallMs / floor.wallMs);
    };
    line("plain texture upload of the same bytes", floor);
    line("processor: BC7 decode and compose, 2 threads", processor);

    rendering::BlockTileRenderer blocks;
    if (!blocks.initialize() || !blocks.prepare(grid)) {
        fmt::print("this OpenGL takes no BPTC textures: the OpenGL block path is not measured\n");
        return;
    }
    QOpenGLFramebufferObject target(static_cast<int>(size.width), static_cast<int>(size.height));
    target.bind();
    gl->glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    std::vector<rendering::BlockTileQuad> quads;
    for (const std::int64_t tile : all) {
        quads.push_back(rendering::BlockTileQuad::of(grid, size, 0, 0, tile, {0, 0, 0, 0}));
    }
    const Cost upload = cost(calls, [&] {
        blocks.upload(all, store.data());
        gl->glFinish();
    });
    const Cost drawn = cost(calls, [&] {
        blocks.upload(all, store.data());
        blocks.draw(quads, {}, size, false);
        gl->glFinish();
    });
    line("OpenGL: BPTC upload only", upload);
    line("OpenGL: BPTC upload and one quad a tile", drawn);
    fmt::print("OpenGL block path = {:.2f}x the processor path's wall time, {:.2f}x its calling thread's and {:.2f}x "
               "its process's processor time\n",
               drawn.wallMs / processor.wallMs, drawn.threadMs / processor.threadMs,
               drawn.processMs / processor.processMs);
    target.release();
    blocks.release();
}


/// Answers of a composer, each waking the main thread's event loop.
class WakingAnswers final : public TileAssemblerOutput {
public:
    void tileAssemblerDidCompose(TileAssembler&, const OverlayPicture& overlay) override { arrived(overlay); }
    void tileAssemblerDidPrepare(TileAssembler&, const OverlayPicture& overlay, FrameSequenceNumber) override {
        arrived(overlay);
    }
    void tileAssemblerDidFail(TileAssembler&, const TileAssemblyFailure&) override {
        failed_.store(true);
        QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
    }

    /// Main thread: the picture that arrived since the last call, if one did.
    std::optional<OverlayPicture> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(latest_, std::nullopt);
    }
    bool failed() const { return failed_.load(); }

private:
    void arrived(const OverlayPicture& overlay) {
        {
            std::lock_guard lock(mutex_);
            latest_ = overlay;
        }
        QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
    }

    std::mutex mutex_;
    std::optional<OverlayPicture> latest_;
    std::atomic<bool> failed_{false};
};

/// One full 2560 x 1440 update through a tile composer and the OpenGL picture widget of a surface
/// in a window of that size, the block textures switched on; and the same with the processor's
/// compositor. `context` is made current again for the floor.
void composedOnWidget(QApplication& app, QOpenGLContext& context, QOffscreenSurface& offscreen) {
    if (std::getenv("DISPLAY") == nullptr) {
        fmt::print("\nno display: the update through composer and widget is not measured (run under Xvfb)\n");
        return;
    }
    setenv("ORVANE_BLOCK_TEXTURES", "1", 1);
    const PixelSize size{2560, 1440};
    const TileGrid grid = *TileGrid::make(size);
    const auto data = blockvideo::ProbeData::load();
    if (!data || data->corpus.tiles.size() < 16) {
        return;
    }
    // The picture's blocks row by row, corpus blocks in turn.
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(grid.blockColumns() * grid.blockRows() * 16));
    for (std::size_t i = 0; i < blocks.size(); i += 16) {
        std::copy_n(data->corpus.tiles.begin() + static_cast<std::ptrdiff_t>(i % data->corpus.tiles.size()), 16,
                    blocks.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const auto update = blockvideo::TileUpdateWriter::write(
        grid, grid.allTiles(), 4, 1, 1, blockvideo::TileUpdateWriter::fromBlockRaster(grid, blocks, grid.blockColumns()));
    if (!update) {
        return;
    }

    UptimeClock clock;
    QuietLogSink log;
    rendering::QtMainScheduler main;
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    rendering::SurfaceServices services{clock, log, main, rendering::qtPointerAccess(), [](rendering::SurfaceLayers& layers) {
                                            return std::make_unique<rendering::GlSurfaceView>(
                                                layers, rendering::SurfacePainter::openGL);
                                        }};
    const rendering::VideoSurfacePlacement placement = rendering::windowPlacement(window, layout);
    rendering::VideoSurfaceRegistry registry(
        services, CursorMotionPolicy{}, placement, rendering::PresentationOptions{},
        Broadcast<std::optional<DisplayPanel>>::withLatest(std::nullopt, StreamBuffering::bufferingNewest(1)));
    const auto computer = *InstallationID::fromString("11111111-2222-3333-4444-555555555555");
    const auto surface = registry.openSurface(computer);
    window.setGeometry(0, 0, static_cast<int>(size.width), static_cast<int>(size.height));
    window.show();
    auto& view = static_cast<rendering::GlSurfaceView&>(surface->controller().view());
    const auto ready = [&] {
        const auto* widget = dynamic_cast<rendering::GlPictureWidget*>(view.widget());
        return widget != nullptr && widget->isValid() && view.swapCount() > 0;
    };
    for (int i = 0; i < 500 && !ready(); ++i) {
        app.processEvents(QEventLoop::AllEvents, 10);
    }
    const std::shared_ptr<BlockTileSurface> blockSurface = surface->blockTileSurface();
    if (!ready() || !blockSurface || !blockSurface->takesBlocks()) {
        fmt::print("\nthe picture widget's context takes no BPTC blocks: the update through composer and widget is "
                   "not measured\n");
        registry.closeSurface(computer);
        return;
    }

    asio::io_context delivery;
    auto work = asio::make_work_guard(delivery);
    std::thread deliveryThread([&] { delivery.run(); });
    constexpr std::uint64_t calls = 20;
    struct Shown {
        Cost cost;
        double paints = 0;
    };
    const auto through = [&](bool onBlocks) -> std::optional<Shown> {
        auto composer = blockvideo::TileComposer::make(blockvideo::TileComposer::Options{});
        if (onBlocks) {
            composer->drawOn(blockSurface);
        }
        auto answers = std::make_shared<WakingAnswers>();
        TileOverlayStream stream;
        stream.tiles.width = static_cast<std::uint32_t>(size.width);
        stream.tiles.height = static_cast<std::uint32_t>(size.height);
        stream.tiles.skip = true;
        stream.tiles.overlay = true;
        stream.colourTags = ColourTags::desktop;
        stream.generation = CaptureGeneration(1);
        stream.stageTile = size;
        composer->prepare(stream, delivery.get_executor(), answers);
        std::uint64_t sequence = 1;
        bool broken = false;
        const std::uint64_t swapsBefore = view.swapCount();
        // Hands the update over, waits (asleep in the event loop) for its picture, shows it and
        // waits for the paint that reached the window.
        const Cost c = cost(calls, [&] {
            wire::FrameHeader header = update->header;
            header.sequence = ++sequence;
            const TileAssemblyStart start = composer->beginTiles(header);
            auto* const* sink = std::get_if<FrameBodySink*>(&start);
            if (sink == nullptr || broken) {
                broken = true;
                return;
            }
            (*sink)->write(wire::FrameBodyChunk{0, 0, update->descriptor});
            (*sink)->write(wire::FrameBodyChunk{1, 0, update->bands});
            composer->endTiles(FrameEnd::complete);
            std::optional<OverlayPicture> picture;
            while (!(picture = answers->take()) && !answers->failed()) {
                app.processEvents(QEventLoop::WaitForMoreEvents);
            }
            if (!picture) {
                broken = true;
                return;
            }
            const std::uint64_t swaps = view.swapCount();
            surface->overlayPresenter().present(*picture);
            while (view.swapCount() == swaps) {
                app.processEvents(QEventLoop::WaitForMoreEvents);
            }
        });
        const double paints =
            static_cast<double>(view.swapCount() - swapsBefore) / static_cast<double>(calls + calls / 10);
        composer->close();
        const std::weak_ptr<blockvideo::TileComposer> closing = composer;
        composer.reset();
        for (int i = 0; i < 2000 && !closing.expired(); ++i) {
            app.processEvents(QEventLoop::AllEvents, 1);
        }
        if (broken) {
            return std::nullopt;
        }
        return Shown{c, paints};
    };
    const auto gpu = through(true);
    const auto processor = through(false);
    work.reset();
    deliveryThread.join();
    registry.closeSurface(computer);
    app.processEvents();

    // The floor: a plain texture upload of a picture of the same size.
    context.makeCurrent(&offscreen);
    QOpenGLFunctions* gl = context.functions();
    const std::vector<std::uint8_t> picture(static_cast<std::size_t>(size.width * size.height * 4), 7);
    GLuint plain = 0;
    gl->glGenTextures(1, &plain);
    gl->glBindTexture(GL_TEXTURE_2D, plain);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const Cost floor = cost(calls * 2, [&] {
        gl->glBindTexture(GL_TEXTURE_2D, plain);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height),
                            GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        gl->glFinish();
    });
    gl->glDeleteTextures(1, &plain);

    fmt::print("\nFull {}x{} update through a tile composer and the picture widget, block textures on; {}\n",
               size.width, size.height, bench::machineLoad());
    const auto line = [&](const char* what, const Cost& c) {
        fmt::print("{:<46} {:8.2f} ms wall {:7.2f} ms calling thread {:8.2f} ms process"
                   "  = {:6.2f}x / {:6.2f}x / {:6.2f}x the plain upload\n",
                   what, c.wallMs, c.threadMs, c.processMs, c.wallMs / floor.wallMs, c.threadMs / floor.threadMs,
                   c.processMs / floor.processMs);
    };
    line("plain upload of a 2560x1440 BGRA picture", floor);
    if (gpu) {
        line("composer and widget, blocks on the GPU", gpu->cost);
    } else {
        fmt::print("composer and widget, blocks on the GPU: the update did not reach the window\n");
    }
    if (processor) {
        line("composer and widget, blocks on the processor", processor->cost);
    }
    if (gpu && processor) {
        fmt::print("paints per update: {:.2f} with blocks on the GPU, {:.2f} on the processor; the GPU path's calling "
                   "thread = {:.2f}x the processor path's\n",
                   gpu->paints, processor->paints, gpu->cost.threadMs / processor->cost.threadMs);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    const bool hasGL = context.create() && context.makeCurrent(&surface);
    if (!hasGL) {
        fmt::print("no OpenGL context here: texture uploads are not measured\n");
    }

    for (const PixelSize size : {PixelSize{1920, 1080}, PixelSize{3840, 2160}}) {
        const testing::OwnedPicture picture = nv12Picture(size);
        const std::size_t bytes = static_cast<std::size_t>(size.width * size.height * 3 / 2);
        std::vector<std::uint8_t> source(bytes, 1);
        std::vector<std::uint8_t> target(bytes);
        const std::uint64_t calls = size.width > 2000 ? 30 : 100;
        const bench::Measure copy = bench::measure(calls, [&] {
            std::memcpy(target.data(), source.data(), bytes);
            source[0] = target[bytes - 1];
        });
        const auto line = [&](const char* what, bench::Measure m) {
            fmt::print("{:<34} {}x{}  {:9.3f} ms/frame  {:5.2f} allocations/frame  {:6.2f}x memcpy of the frame ({:.3f} ms)\n",
                       what, size.width, size.height, m.nanosecondsPerCall / 1e6, m.allocationsPerCall,
                       m.nanosecondsPerCall / copy.nanosecondsPerCall, copy.nanosecondsPerCall / 1e6);
        };
        if (hasGL) {
            QOpenGLFunctions* gl = context.functions();
            GLuint textures[2] = {0, 0};
            gl->glGenTextures(2, textures);
            const int w = static_cast<int>(size.width);
            const int h = static_cast<int>(size.height);
            gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl->glBindTexture(GL_TEXTURE_2D, textures[0]);
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
            gl->glBindTexture(GL_TEXTURE_2D, textures[1]);
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, w / 2, h / 2, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                             nullptr);
            const bench::Measure upload = bench::measure(calls, [&] {
                gl->glBindTexture(GL_TEXTURE_2D, textures[0]);
                gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                                    picture.plane(0).bytes.data());
                gl->glBindTexture(GL_TEXTURE_2D, textures[1]);
                gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w / 2, h / 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                                    picture.plane(1).bytes.data());
                gl->glFinish();
            });
            line("NV12 upload to two textures", upload);
            gl->glDeleteTextures(2, textures);
        }
        rendering::BgraImage converted;
        const bench::Measure convert = bench::measure(calls, [&] { rendering::convertToBgra(picture, converted); });
        line("NV12 to BGRA in memory (headless)", convert);
    }
    if (hasGL) {
        blockUpdates(context);
        composedOnWidget(app, context, surface);
    }
    return 0;
}
