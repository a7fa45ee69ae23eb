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
#include "blockvideo/compose/ComposeSurface.h"
#include "blockvideo/compose/TileRenderEncoder.h"
#include "blockvideo/probe/ProbeData.h"
#include "pipeline/tiles/TileRegions.h"
#include "ports/testing/OwnedPicture.h"
#include "rendering/qt/BlockTileRenderer.h"
#include "rendering/surface/ColourConversion.h"

#include "support/CallMeasure.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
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
    const auto data = blockvideo::ProbeData::load(blockvideo::ProbeData::builtInFolder());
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

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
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
    }
    return 0;
}
