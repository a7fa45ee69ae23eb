// The OpenGL block tiles against the processor's compositor: the same blocks, tints and outlines
// drawn both ways under a virtual X server (Mesa's software renderer is the OpenGL there) must give
// the same pixels.
#include "rendering/qt/BlockTileRenderer.h"
#include "rendering/support/XvfbScreen.h"

#include "blockvideo/compose/ComposeSurface.h"
#include "blockvideo/compose/TileRenderEncoder.h"
#include "blockvideo/probe/ProbeData.h"
#include "core/logging/testing/RecordingLogSink.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLExtraFunctions>

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ov::rendering::block_tile_renderer_test {
namespace {

using namespace ov::xvfbtest;
using blockvideo::BlockTexture;
using blockvideo::ComposeStream;
using blockvideo::ComposeSurface;
using blockvideo::PendingBlocks;
using blockvideo::RenderTarget;
using blockvideo::TilePaint;
using blockvideo::TileRenderEncoder;
using blockvideo::TileValidity;

/// A grid whose last column and row of tiles are cut short, so edge tiles of every width are drawn.
constexpr PixelSize raster{232, 140};
constexpr std::array<float, 4> fastTint{0.9F, 0.1F, 0.2F, 0.25F};
constexpr std::array<float, 4> betterTint{0.1F, 0.3F, 1.0F, 0.5F};
constexpr std::array<float, 4> outlineColour{1.0F, 0.8F, 0.0F, 1.0F};

/// A block store (4,096 bytes a tile) filled from the built-in BC7 vectors and corpus, so every
/// mode and a block with no mode appear; `salt` shifts which blocks land where.
std::vector<std::uint8_t> blockStore(const TileGrid& grid, std::size_t salt) {
    const auto data = blockvideo::ProbeData::load();
    std::vector<std::uint8_t> material = data ? data->vectors.blocks : std::vector<std::uint8_t>{};
    if (data) {
        material.insert(material.end(), data->corpus.tiles.begin(), data->corpus.tiles.end());
    }
    std::vector<std::uint8_t> store(static_cast<std::size_t>(grid.tileCount() * TileGrid::bytesPerFullTile));
    if (material.size() < 16) {
        return store;
    }
    const std::size_t blocks = material.size() / 16;
    for (std::size_t i = 0; i < store.size() / 16; ++i) {
        std::copy_n(material.begin() + static_cast<std::ptrdiff_t>((i + salt * 37) % blocks * 16), 16,
                    store.begin() + static_cast<std::ptrdiff_t>(i * 16));
    }
    store[16 * 5] = 0; // no mode: transparent black, shown opaque
    return store;
}

/// What the compositor is asked to draw: the valid tiles (tinted by tier) and the outlined ones.
struct Scene {
    TileGrid grid;
    PixelSize drawable;
    std::vector<std::int64_t> valid;
    std::vector<std::int64_t> better;
    std::vector<std::int64_t> outlined;
};

bool contains(const std::vector<std::int64_t>& list, std::int64_t tile) {
    return std::find(list.begin(), list.end(), tile) != list.end();
}

/// The scene drawn by the processor's compositor into one surface of the drawable's size, as BGRA rows.
std::vector<std::uint8_t> drawnOnProcessor(const Scene& scene, const std::vector<std::uint8_t>& store) {
    const ComposeStream stream{1,
                               scene.grid,
                               *OverlayDrawable::make(scene.grid, scene.drawable),
                               TilePresentation::overlay,
                               1,
                               ColourTags::desktop,
                               CaptureGeneration(1),
                               [] { return TilePaint{fastTint, betterTint, outlineColour}; },
                               1};
    TileValidity validity(scene.grid);
    for (const std::int64_t tile : scene.better) {
        validity.tiers[static_cast<std::size_t>(tile)] = TileTier::better;
    }
    RenderTarget target;
    target.surface = ComposeSurface::make(scene.drawable, wire::WireColourTags::untagged(), MonotonicInstant{});
    target.tiles = scene.valid;
    target.outlines = scene.outlined;
    auto texture = BlockTexture::make(scene.grid);
    TileRenderEncoder encoder;
    bool completed = false;
    const bool encoded = encoder.encode({target}, *texture, PendingBlocks{scene.valid, store.data()}, stream, validity,
                                        [&](blockvideo::GpuWorkStatus, TimeSpan) { completed = true; });
    EXPECT_TRUE(encoded && completed);
    const video::DisplaySurface& surface = *target.surface->surface;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(scene.drawable.width * scene.drawable.height * 4));
    for (std::int64_t y = 0; y < scene.drawable.height; ++y) {
        std::copy_n(surface.baseAddress() + static_cast<std::size_t>(y) * surface.bytesPerRow(),
                    scene.drawable.width * 4, out.begin() + y * scene.drawable.width * 4);
    }
    return out;
}

/// An OpenGL context of its own on the virtual screen with an offscreen framebuffer.
struct GlBench {
    QOffscreenSurface surface;
    QOpenGLContext context;

    bool start() {
        surface.create();
        return context.create() && context.makeCurrent(&surface);
    }

    /// The scene drawn by the OpenGL block tiles, read back as BGRA rows from the top.
    std::vector<std::uint8_t> draw(BlockTileRenderer& renderer, const Scene& scene, const std::vector<std::uint8_t>& store,
                                   const std::vector<std::int64_t>& uploads) {
        const int w = static_cast<int>(scene.drawable.width);
        const int h = static_cast<int>(scene.drawable.height);
        QOpenGLFramebufferObject target(w, h);
        QOpenGLFunctions* gl = context.functions();
        target.bind();
        gl->glViewport(0, 0, w, h);
        gl->glClearColor(0, 0, 0, 0);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(renderer.prepare(scene.grid));
        EXPECT_TRUE(renderer.upload(uploads, store.data()));
        std::vector<BlockTileQuad> tiles;
        std::vector<BlockTileQuad> outlines;
        for (const std::int64_t tile : scene.valid) {
            tiles.push_back(BlockTileQuad::of(scene.grid, scene.drawable, 0, 0, tile,
                                              contains(scene.better, tile) ? betterTint : fastTint));
        }
        for (const std::int64_t tile : scene.outlined) {
            outlines.push_back(BlockTileQuad::of(scene.grid, scene.drawable, 0, 0, tile, outlineColour));
        }
        renderer.draw(tiles, outlines, scene.drawable, scene.drawable != scene.grid.raster());
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        target.release();
        std::vector<std::uint8_t> bgra(rgba.size());
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = rgba.data() + static_cast<std::size_t>((h - 1 - y) * w * 4);
            std::uint8_t* out = bgra.data() + static_cast<std::size_t>(y * w * 4);
            for (int x = 0; x < w; ++x, in += 4, out += 4) {
                out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
            }
        }
        return bgra;
    }
};

/// The largest difference of any channel, and how many channels differ by more than `allowed`.
struct Difference {
    int largest = 0;
    std::int64_t beyond = 0;
};

Difference compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int allowed) {
    Difference d;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int delta = std::abs(int{a[i]} - int{b[i]});
        d.largest = std::max(d.largest, delta);
        d.beyond += delta > allowed ? 1 : 0;
    }
    return d;
}

void savePNG(const std::vector<std::uint8_t>& bgra, PixelSize size, const std::string& name) {
    Screenshot shot;
    shot.width = static_cast<int>(size.width);
    shot.height = static_cast<int>(size.height);
    shot.bgra = bgra;
    std::filesystem::create_directories(ORVANE_SCREENSHOT_DIR);
    writePNG(shot, std::string(ORVANE_SCREENSHOT_DIR) + "/" + name + ".png");
}

class BlockTileRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = onPath("Xvfb");
        if (xvfb.empty()) {
            GTEST_SKIP() << "Xvfb is not installed (package xvfb): the OpenGL block tiles are not checked";
        }
        ASSERT_TRUE(screen_.start(xvfb)) << "Xvfb did not start";
        setenv("DISPLAY", screen_.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        glBench_ = std::make_unique<GlBench>();
        ASSERT_TRUE(gl().start()) << "no OpenGL context on the virtual screen";
        if (!BlockTileRenderer::offersBlockTextures(gl().context)) {
            GTEST_SKIP() << "this OpenGL takes no BPTC textures: only the processor path exists here";
        }
        ASSERT_TRUE(renderer_.initialize());
    }

    void TearDown() override {
        if (glBench_ && QOpenGLContext::currentContext() == &gl().context) {
            renderer_.release();
            gl().context.doneCurrent();
        }
        glBench_.reset();
        app_.reset();
    }

    VirtualScreen screen_;
    int argc_ = 1;
    char name_[16] = "rendering_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
    // Made after the application, as Qt's surfaces need it.
    std::unique_ptr<GlBench> glBench_;
    GlBench& gl() { return *glBench_; }
    BlockTileRenderer renderer_;
};

TEST_F(BlockTileRendererTest, drawsTheProcessorsPixelsAtTheRastersSizeAndWhenScaled) {
    const TileGrid grid = *TileGrid::make(raster);
    ASSERT_EQ(grid.tileCount(), 12);
    const auto store = blockStore(grid, 0);
    // Tiles 2 and 9 wait for blocks and are outlined; 1, 7 and the cut corner 11 are of the better tier.
    const std::vector<std::int64_t> valid{0, 1, 3, 4, 5, 6, 7, 8, 10, 11};
    struct Case {
        const char* name;
        PixelSize drawable;
        int allowed;
    };
    // At the raster's size every texel is shown as decoded and only the tint blend may round
    // differently. Scaled so that tile edges fall inside pixels, both filter between the same
    // texels clamped to the tile (a neighbour's texels never bleed in); pixman weighs them in 7
    // bits, OpenGL in 8, so a few steps apart at sharp block edges.
    const Case cases[] = {{"same size", raster, 1}, {"scaled down", PixelSize{200, 121}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelSize drawable = OverlayDrawable::make(grid, c.drawable)->size;
        ASSERT_EQ(drawable, c.drawable);
        const Scene scene{grid, drawable, valid, {1, 7, 11}, {2, 9}};
        const auto processor = drawnOnProcessor(scene, store);
        const auto gpu = gl().draw(renderer_, scene, store, valid);
        const std::string file = std::string("block-tiles-") + (c.drawable == raster ? "same" : "scaled");
        savePNG(processor, c.drawable, file + "-processor");
        savePNG(gpu, c.drawable, file + "-opengl");
        const Difference d = compare(processor, gpu, c.allowed);
        EXPECT_EQ(d.beyond, 0) << "largest difference " << d.largest;
        EXPECT_LE(d.largest, c.allowed);
    }
}

TEST_F(BlockTileRendererTest, aLaterUploadReplacesOnlyItsOwnTiles) {
    const TileGrid grid = *TileGrid::make(raster);
    const std::vector<std::int64_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const Scene scene{grid, raster, all, {}, {}};
    const auto first = blockStore(grid, 0);
    gl().draw(renderer_, scene, first, all);
    // New blocks for a full tile and for the cut corner only: the rest must still show the first blocks.
    auto second = blockStore(grid, 1);
    auto expectedStore = first;
    for (const std::int64_t tile : {4, 11}) {
        std::copy_n(second.begin() + tile * TileGrid::bytesPerFullTile, TileGrid::bytesPerFullTile,
                    expectedStore.begin() + tile * TileGrid::bytesPerFullTile);
    }
    const std::vector<std::int64_t> changed{4, 11};
    const auto gpu = gl().draw(renderer_, scene, second, changed);
    const auto processor = drawnOnProcessor(scene, expectedStore);
    EXPECT_EQ(compare(processor, gpu, 1).beyond, 0);
    EXPECT_NE(compare(drawnOnProcessor(scene, first), gpu, 1).beyond, 0) << "the new blocks did not arrive";
}

TEST_F(BlockTileRendererTest, tilesOfAnotherGridOrOutsideItAreNeverUploaded) {
    const TileGrid grid = *TileGrid::make(raster);
    const auto store = blockStore(grid, 0);
    ASSERT_TRUE(renderer_.prepare(grid));
    const std::vector<std::int64_t> outside{-1, grid.tileCount(), grid.tileCount() + 100};
    EXPECT_TRUE(renderer_.upload(outside, store.data()));
    // A new grid gives a new texture of its own size: its edge tiles upload without an error.
    const TileGrid larger = *TileGrid::make(PixelSize{300, 70});
    ASSERT_TRUE(renderer_.prepare(larger));
    const auto largerStore = blockStore(larger, 2);
    const std::vector<std::int64_t> every{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_TRUE(renderer_.upload(every, largerStore.data()));
}

#ifndef GL_PIXEL_UNPACK_BUFFER
#define GL_PIXEL_UNPACK_BUFFER 0x88EC
#endif

TEST_F(BlockTileRendererTest, aRefusedPartSaysWhyAndTheProgramSaysItOnceWhateverMeetsItAgain) {
    using Cause = BlockPathFailure::Cause;
    const TileGrid grid = *TileGrid::make(raster);
    const auto store = blockStore(grid, 0);
    const std::vector<std::int64_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // An upload that OpenGL refuses: with a pixel buffer bound, the blocks' address is read as an
    // offset far past the end of the buffer's 16 bytes.
    const auto refusedUpload = [&](BlockTileRenderer& renderer) {
        if (!renderer.initialize() || !renderer.prepare(grid)) {
            return true;
        }
        QOpenGLExtraFunctions& extra = *gl().context.extraFunctions();
        GLuint buffer = 0;
        extra.glGenBuffers(1, &buffer);
        extra.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        extra.glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STREAM_DRAW);
        const bool uploaded = renderer.upload(all, store.data());
        extra.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        extra.glDeleteBuffers(1, &buffer);
        return uploaded;
    };
    struct Case {
        const char* name;
        BlockPathOptions options;
        Cause cause;
        const char* reason;
        const char* path;
        std::function<bool(BlockTileRenderer&)> run;
    };
    const auto initialize = [](BlockTileRenderer& renderer) { return renderer.initialize(); };
    const Case cases[] = {
        {"no BPTC textures", {nullptr, [](QOpenGLContext&) { return false; }}, Cause::noBlockTextures,
         "no texture_compression_bptc", "drawn by the processor", initialize},
        {"a tile program that does not compile", {nullptr, {}, "void main() { gl_FragColor = undeclared; }"},
         Cause::programRefused, "the tile program did not compile", "drawn by the processor", initialize},
        {"an outline program that does not link", {nullptr, {}, nullptr, "void notMain() {}"}, Cause::programRefused,
         "the outline program did not link", "drawn by the processor", initialize},
        {"an upload OpenGL refuses", {}, Cause::uploadRefused, "GL_INVALID_OPERATION", "the update fails",
         refusedUpload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLogSink log;
        BlockPathReports reports(log);
        // Two surfaces meeting the failure, each twice: one line says it.
        for (int surface = 0; surface < 2; ++surface) {
            BlockTileRenderer renderer(c.options);
            for (int attempt = 0; attempt < 2; ++attempt) {
                ASSERT_FALSE(c.run(renderer));
                ASSERT_TRUE(renderer.failure().has_value());
                EXPECT_EQ(renderer.failure()->cause, c.cause);
                EXPECT_NE(renderer.failure()->reason.find(c.reason), std::string::npos) << renderer.failure()->reason;
                reports.report(*renderer.failure());
            }
            EXPECT_EQ(renderer.isInitialized(), c.cause == Cause::uploadRefused) << "a refused program is never drawn with";
            renderer.release();
        }
        const auto said = log.messages(LogCategory::compressedVideo);
        ASSERT_EQ(said.size(), 1U);
        EXPECT_NE(said[0].find(c.reason), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.path), std::string::npos) << said[0];
    }
    // A renderer that works again forgets what failed before.
    BlockTileRenderer working;
    ASSERT_FALSE(refusedUpload(working));
    EXPECT_TRUE(working.upload(all, store.data()));
    EXPECT_FALSE(working.failure().has_value());
    working.release();
}

} // namespace
} // namespace ov::rendering::block_tile_renderer_test
