// Block video as the program shows it, under a virtual X server with the block textures switched on
// (Mesa's software renderer takes BPTC there): a tile composer hands its blocks to the OpenGL
// picture widget of a real surface, and the widget's grabbed picture must match what a composer
// without the block surface draws on the processor and the same widget shows as pixels. Both
// pictures are kept in the build folder. A context lost under the tiles (the widget moved into
// another window, which gives it a new context at once) fails the stream as a changed device, and
// the full update that the refresh brings makes the picture whole again.
#include "rendering/qt/GlPictureWidget.h"
#include "rendering/qt/GlSurfaceView.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/support/XvfbScreen.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "rendering/testing/WindowPlacement.h"

#include "blockvideo/TileComposer.h"
#include "blockvideo/support/ComposerHarness.h"
#include "blockvideo/probe/ProbeData.h"
#include "blockvideo/probe/TileUpdateWriter.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "pipeline/tiles/OverlayDrawable.h"
#include "platform/clock/UptimeClock.h"
#include "ports/tiles/BlockTileSurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace ov::rendering::block_composed_surface_test {
namespace {

using namespace ov::xvfbtest;

/// A grid whose last column and row of tiles are cut short.
constexpr PixelSize raster{232, 140};
constexpr std::array<float, 4> fastTint{0.9F, 0.1F, 0.2F, 0.25F};
constexpr std::array<float, 4> outlineColour{1.0F, 0.8F, 0.0F, 1.0F};

/// The picture's blocks over the padded raster, row by row, taken in turn from the built-in BC7
/// vectors and corpus (every mode, and a block without one).
std::vector<std::uint8_t> pictureBlocks(const TileGrid& grid, std::size_t salt) {
    const auto data = blockvideo::ProbeData::load();
    std::vector<std::uint8_t> material = data ? data->vectors.blocks : std::vector<std::uint8_t>{};
    if (data) {
        material.insert(material.end(), data->corpus.tiles.begin(), data->corpus.tiles.end());
    }
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(grid.blockColumns() * grid.blockRows() * 16));
    const std::size_t count = material.size() / 16;
    for (std::size_t i = 0; count > 0 && i < blocks.size() / 16; ++i) {
        std::copy_n(material.begin() + static_cast<std::ptrdiff_t>((i + salt * 37) % count * 16), 16,
                    blocks.begin() + static_cast<std::ptrdiff_t>(i * 16));
    }
    if (blocks.size() > 16 * 6) {
        blocks[16 * 5] = 0;
    }
    return blocks;
}

/// The composer's answers, taken on the main thread while it keeps the event loop going (the
/// widget applies uploads there).
class Answers final : public TileAssemblerOutput {
public:
    using Answer = std::variant<OverlayPicture, TileAssemblyFailure>;

    void tileAssemblerDidCompose(TileAssembler&, const OverlayPicture& overlay) override { add(overlay); }
    void tileAssemblerDidPrepare(TileAssembler&, const OverlayPicture& overlay, FrameSequenceNumber) override {
        add(overlay);
    }
    void tileAssemblerDidFail(TileAssembler&, const TileAssemblyFailure& failure) override { add(failure); }

    std::optional<Answer> take() {
        std::lock_guard lock(mutex_);
        if (taken_ == answers_.size()) {
            return std::nullopt;
        }
        return answers_[taken_++];
    }

private:
    void add(Answer answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }

    std::mutex mutex_;
    std::vector<Answer> answers_;
    std::size_t taken_ = 0;
};

/// Keeps the event loop going until `done` holds; false when a generous safety limit passed first.
bool runUntil(QApplication& app, const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20'000) {
            return false;
        }
        app.processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// One composer with a delivery thread of its own.
struct Composing {
    explicit Composing(std::shared_ptr<BlockTileSurface> surface) : composer(blockvideo::TileComposer::make(options())) {
        if (surface) {
            composer->drawOn(std::move(surface));
        }
    }
    ~Composing() {
        composer->close();
        const std::weak_ptr<blockvideo::TileComposer> closing = composer;
        composer.reset();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!closing.expired() && std::chrono::steady_clock::now() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        work.reset();
        runner.join();
    }

    static blockvideo::TileComposer::Options options() {
        blockvideo::TileComposer::Options o;
        o.paint = [] { return blockvideo::TilePaint{fastTint, fastTint, outlineColour}; };
        return o;
    }

    void prepare(PixelSize stageTile) {
        composer->prepare(blockvideo::testing::ComposerHarness::stream(raster, true, true, stageTile),
                          context.get_executor(), answers);
    }

    bool send(const TileGrid& grid, const std::vector<std::uint8_t>& blocks, const std::vector<std::int64_t>& tiles,
              std::uint64_t sequence) {
        const auto update = blockvideo::TileUpdateWriter::write(
            grid, TileBitmap(grid.tileCount(), tiles), std::min<std::int64_t>(2, static_cast<std::int64_t>(tiles.size())), sequence, 1,
            blockvideo::TileUpdateWriter::fromBlockRaster(grid, blocks, grid.blockColumns()));
        if (!update) {
            return false;
        }
        const TileAssemblyStart start = composer->beginTiles(update->header);
        auto* const* sink = std::get_if<FrameBodySink*>(&start);
        if (sink == nullptr) {
            return false;
        }
        (*sink)->write(wire::FrameBodyChunk{0, 0, update->descriptor});
        (*sink)->write(wire::FrameBodyChunk{1, 0, update->bands});
        composer->endTiles(FrameEnd::complete);
        return true;
    }

    /// The next answer, the event loop kept going meanwhile.
    std::optional<Answers::Answer> next(QApplication& app) {
        std::optional<Answers::Answer> got;
        runUntil(app, [&] { return (got = answers->take()).has_value(); });
        return got;
    }

    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::thread runner{[this] { context.run(); }};
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    std::shared_ptr<blockvideo::TileComposer> composer;
};

/// The widget's picture as the window gets it, as BGRA rows.
std::vector<std::uint8_t> grabbed(GlPictureWidget& widget) {
    const QImage image = widget.grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width() * image.height() * 4));
    for (int y = 0; y < image.height(); ++y) {
        std::copy_n(image.constScanLine(y), image.width() * 4, out.begin() + static_cast<std::ptrdiff_t>(y) * image.width() * 4);
    }
    return out;
}

struct Difference {
    int largest = 0;
    std::int64_t beyond = 0;
};

Difference compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int allowed) {
    Difference d;
    if (a.size() != b.size()) {
        return {255, static_cast<std::int64_t>(std::max(a.size(), b.size()))};
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int delta = std::abs(int{a[i]} - int{b[i]});
        d.largest = std::max(d.largest, delta);
        d.beyond += delta > allowed ? 1 : 0;
    }
    return d;
}

void save(const std::vector<std::uint8_t>& bgra, PixelSize size, const std::string& name) {
    Screenshot shot;
    shot.width = static_cast<int>(size.width);
    shot.height = static_cast<int>(size.height);
    shot.bgra = bgra;
    std::filesystem::create_directories(ORVANE_SCREENSHOT_DIR);
    const std::string path = std::string(ORVANE_SCREENSHOT_DIR) + "/" + name + ".png";
    if (writePNG(shot, path)) {
        std::printf("screenshot: %s\n", path.c_str());
    }
}

class BlockComposedSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = onPath("Xvfb");
        if (xvfb.empty()) {
            GTEST_SKIP() << "Xvfb is not installed (package xvfb): block video on the picture widget is not checked";
        }
        ASSERT_TRUE(screen_.start(xvfb)) << "Xvfb did not start";
        setenv("DISPLAY", screen_.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("ORVANE_BLOCK_TEXTURES", "1", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
        window_ = std::make_unique<QWidget>();
        window_->setWindowFlags(Qt::FramelessWindowHint);
        layout_ = new QVBoxLayout(window_.get());
        layout_->setContentsMargins(0, 0, 0, 0);
        services_.emplace(SurfaceServices{clock_, log_, main_, qtPointerAccess(), [this](SurfaceLayers& layers) {
                                              return std::make_unique<GlSurfaceView>(layers, SurfacePainter::openGL,
                                                                                     blockPath_);
                                          }});
        placement_.emplace(windowPlacement(*window_, layout_));
        registry_ = std::make_unique<VideoSurfaceRegistry>(
            *services_, CursorMotionPolicy{}, *placement_, PresentationOptions{},
            Broadcast<std::optional<DisplayPanel>>::withLatest(std::nullopt, StreamBuffering::bufferingNewest(1)));
        surface_ = registry_->openSurface(computer_);
    }

    void TearDown() override {
        if (registry_) {
            registry_->closeSurface(computer_);
            surface_.reset();
            app_->processEvents();
            registry_.reset();
        }
        other_.reset();
        window_.reset();
        app_.reset();
        // The surfaces of later tests in this process choose their drawing themselves.
        unsetenv("ORVANE_BLOCK_TEXTURES");
    }

    GlPictureWidget& widget() {
        return *dynamic_cast<GlPictureWidget*>(static_cast<GlSurfaceView&>(surface_->controller().view()).widget());
    }

    /// Shows the window at `size` and waits for the widget's context; false when its context
    /// takes no BPTC blocks.
    bool show(PixelSize size) {
        window_->setGeometry(0, 0, static_cast<int>(size.width), static_cast<int>(size.height));
        window_->show();
        EXPECT_TRUE(runUntil(*app_, [&] { return widget().isValid() && widget().isVisible(); }));
        return surface_->blockTileSurface() != nullptr && surface_->blockTileSurface()->takesBlocks();
    }

    /// The widget's picture once it shows `overlay`.
    std::vector<std::uint8_t> shown(const OverlayPicture& overlay) {
        surface_->overlayPresenter().present(overlay);
        settle();
        return grabbed(widget());
    }

    /// Delivers what was posted to the main thread so far, and what that posted in turn.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            app_->processEvents();
        }
    }

    bool runUntil(QApplication& app, const std::function<bool()>& done, int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < milliseconds) {
            app.processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }
    bool runUntil(QApplication& app, const std::function<bool()>& done) { return block_composed_surface_test::runUntil(app, done); }

    VirtualScreen screen_;
    int argc_ = 1;
    char name_[32] = "rendering_integration_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
    UptimeClock clock_;
    RecordingLogSink log_;
    QtMainScheduler main_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QWidget> other_;
    QVBoxLayout* layout_ = nullptr;
    /// How the views made from now on make their block path.
    BlockPathOptions blockPath_;
    std::optional<SurfaceServices> services_;
    std::optional<VideoSurfacePlacement> placement_;
    std::unique_ptr<VideoSurfaceRegistry> registry_;
    InstallationID computer_ = *InstallationID::fromString("11111111-2222-3333-4444-555555555555");
    std::shared_ptr<VideoStageSurface> surface_;
};

const OverlayPicture* pictureOf(const std::optional<Answers::Answer>& answer) {
    return answer ? std::get_if<OverlayPicture>(&*answer) : nullptr;
}

TEST_F(BlockComposedSurfaceTest, anUploadAfterTheApplicationIsGoneIsAnsweredOnceFromAnotherThreadNotInsideTheCall) {
    const std::shared_ptr<GlBlockSurface> blocks = widget().blockSurface();
    // The program's end: the surface, its window and the application go; a composer still holds
    // the block side and uploads once more.
    registry_->closeSurface(computer_);
    surface_.reset();
    app_->processEvents();
    registry_.reset();
    window_.reset();
    app_.reset();
    ASSERT_EQ(QCoreApplication::instance(), nullptr);

    const TileGrid grid = *TileGrid::make(raster);
    std::shared_ptr<std::uint8_t[]> store(new std::uint8_t[static_cast<std::size_t>(grid.tileCount()) * 4096]());
    struct Heard {
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
        bool insideUpload = false;
        std::thread::id thread;
        std::optional<BlockUploadOutcome> outcome;
    };
    const auto heard = std::make_shared<Heard>();
    std::atomic<bool> inside{false};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 2; ++i) {
        inside = true;
        blocks->upload(BlockTileUpload{grid, store, std::make_shared<const std::vector<std::int64_t>>(1, i)},
                       [heard, &inside, caller](BlockUploadOutcome outcome) {
                           std::lock_guard lock(heard->mutex);
                           ++heard->calls;
                           // Inside the call means on the caller's own thread before it returned; an
                           // answer from the other thread may well come while the call still runs.
                           heard->insideUpload =
                               heard->insideUpload || (inside.load() && std::this_thread::get_id() == caller);
                           heard->thread = std::this_thread::get_id();
                           heard->outcome = outcome;
                           heard->changed.notify_all();
                       });
        inside = false;
    }
    std::unique_lock lock(heard->mutex);
    ASSERT_TRUE(heard->changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard->calls == 2; }))
        << "an upload was never answered";
    EXPECT_FALSE(heard->insideUpload) << "an upload was answered from inside the call";
    EXPECT_NE(heard->thread, std::this_thread::get_id());
    EXPECT_EQ(heard->outcome, BlockUploadOutcome::contextLost);
}

TEST_F(BlockComposedSurfaceTest, theWidgetShowsTheProcessorsPixelsFromItsOwnBlockTexture) {
    const TileGrid grid = *TileGrid::make(raster);
    ASSERT_EQ(grid.tileCount(), 12);
    const auto blocks = pictureBlocks(grid, 0);
    // Tiles 2 and 9 never arrive; 5 and the cut corner 11 are taken away by a video frame
    // afterwards and outlined while they wait.
    const std::vector<std::int64_t> sent{0, 1, 3, 4, 5, 6, 7, 8, 10, 11};
    struct Case {
        const char* name;
        PixelSize stageTile;
        int allowed;
    };
    // The same tolerances as the renderer's own comparison: the tint may round differently at the
    // raster's size; scaled, pixman and OpenGL weigh the same texels in 7 and 8 bits.
    const Case cases[] = {{"same", raster, 1}, {"scaled", PixelSize{200, 121}, 4}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelSize drawable = OverlayDrawable::make(grid, c.stageTile)->size;
        ASSERT_EQ(drawable, c.stageTile);
        if (first && !show(drawable)) {
            GTEST_SKIP() << "this OpenGL takes no BPTC textures: only the processor path exists here";
        }
        first = false;
        window_->setGeometry(0, 0, static_cast<int>(drawable.width), static_cast<int>(drawable.height));
        ASSERT_TRUE(runUntil(*app_, [&] { return widget().width() == drawable.width && widget().height() == drawable.height; }));

        std::vector<std::vector<std::uint8_t>> pictures;
        for (const bool onBlocks : {false, true}) {
            Composing composing(onBlocks ? surface_->blockTileSurface() : nullptr);
            composing.prepare(c.stageTile);
            ASSERT_TRUE(composing.send(grid, blocks, sent, 4));
            const auto composed = composing.next(*app_);
            ASSERT_NE(pictureOf(composed), nullptr) << "the update was not composed";
            composing.composer->invalidate(TileBitmap(grid.tileCount(), std::vector<std::int64_t>{5, 11}),
                                           FrameSequenceNumber(5));
            const auto outlined = composing.next(*app_);
            ASSERT_NE(pictureOf(outlined), nullptr) << "the taken tiles were not drawn again";
            const auto& regions = std::get<OverlayContent::Regions>(pictureOf(outlined)->content.value).regions;
            ASSERT_FALSE(regions.empty());
            const bool drawnAsBlocks =
                regions[0].contents && dynamic_cast<const BlockTileDrawing*>(regions[0].contents->pixelBuffer().get());
            EXPECT_EQ(drawnAsBlocks, onBlocks);
            surface_->overlayPresenter().present(*pictureOf(composed));
            pictures.push_back(shown(*pictureOf(outlined)));
            save(pictures.back(), drawable, std::string("block-composed-") + c.name + (onBlocks ? "-opengl" : "-processor"));
        }
        const Difference d = compare(pictures[0], pictures[1], c.allowed);
        EXPECT_EQ(d.beyond, 0) << "largest difference " << d.largest;
        EXPECT_LE(d.largest, c.allowed);
        // Not a picture of nothing: the tiles are there.
        EXPECT_NE(compare(pictures[0], std::vector<std::uint8_t>(pictures[0].size(), 0), 0).beyond, 0);
    }
}

TEST_F(BlockComposedSurfaceTest, newBlocksShowWithTheirPictureInOnePaintNotWhenTheyReachTheTexture) {
    const TileGrid grid = *TileGrid::make(raster);
    if (!show(raster)) {
        GTEST_SKIP() << "this OpenGL takes no BPTC textures: only the processor path exists here";
    }
    std::vector<std::int64_t> all(static_cast<std::size_t>(grid.tileCount()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<std::int64_t>(i);
    }
    Composing composing(surface_->blockTileSurface());
    composing.prepare(raster);
    ASSERT_TRUE(composing.send(grid, pictureBlocks(grid, 0), all, 4));
    const auto first = composing.next(*app_);
    ASSERT_NE(pictureOf(first), nullptr);
    const auto before = shown(*pictureOf(first));
    const auto& view = static_cast<GlSurfaceView&>(surface_->controller().view());

    // The next update's blocks are in the texture once its picture is answered; the display may
    // still hold that picture back for the video frame it belongs to, so nothing is painted yet.
    const std::uint64_t swaps = view.swapCount();
    ASSERT_TRUE(composing.send(grid, pictureBlocks(grid, 1), all, 5));
    const auto second = composing.next(*app_);
    ASSERT_NE(pictureOf(second), nullptr);
    settle();
    runUntil(*app_, [] { return false; }, 100);
    EXPECT_EQ(view.swapCount(), swaps) << "the new blocks were painted before their picture was shown";

    // Shown, it takes one paint.
    surface_->overlayPresenter().present(*pictureOf(second));
    ASSERT_TRUE(runUntil(*app_, [&] { return view.swapCount() > swaps; }));
    EXPECT_NE(compare(before, grabbed(widget()), 1).beyond, 0) << "the new blocks did not show";
}

TEST_F(BlockComposedSurfaceTest, aContextLostUnderTheTilesFailsAsAChangedDeviceAndTheRefreshMakesThemWhole) {
    const TileGrid grid = *TileGrid::make(raster);
    if (!show(raster)) {
        GTEST_SKIP() << "this OpenGL takes no BPTC textures: only the processor path exists here";
    }
    const auto blocks = pictureBlocks(grid, 0);
    const auto later = pictureBlocks(grid, 1);
    std::vector<std::int64_t> all(static_cast<std::size_t>(grid.tileCount()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<std::int64_t>(i);
    }
    std::vector<std::uint8_t> expected;
    {
        // What the processor shows for the whole picture of the later blocks.
        Composing processor(nullptr);
        processor.prepare(raster);
        ASSERT_TRUE(processor.send(grid, later, all, 2));
        const auto composed = processor.next(*app_);
        ASSERT_NE(pictureOf(composed), nullptr);
        expected = shown(*pictureOf(composed));
    }

    Composing composing(surface_->blockTileSurface());
    composing.prepare(raster);
    ASSERT_TRUE(composing.send(grid, blocks, all, 4));
    const auto composed = composing.next(*app_);
    ASSERT_NE(pictureOf(composed), nullptr);
    shown(*pictureOf(composed));

    // Into another window: the old context goes and a new one takes its place before any upload.
    other_ = std::make_unique<QWidget>();
    other_->setWindowFlags(Qt::FramelessWindowHint);
    auto* otherLayout = new QVBoxLayout(other_.get());
    otherLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* moved = &widget();
    otherLayout->addWidget(moved);
    other_->setGeometry(0, 0, static_cast<int>(raster.width), static_cast<int>(raster.height));
    other_->show();
    window_->hide();
    ASSERT_TRUE(runUntil(*app_, [&] { return widget().isValid() && surface_->blockTileSurface()->takesBlocks(); }))
        << "the moved widget made no new context";

    // One tile changes: it alone would reach the new texture, beside none of the others.
    ASSERT_TRUE(composing.send(grid, later, {3}, 5));
    const auto afterLoss = composing.next(*app_);
    ASSERT_TRUE(afterLoss.has_value());
    const auto* failure = std::get_if<TileAssemblyFailure>(&*afterLoss);
    ASSERT_NE(failure, nullptr) << "the update after the lost context was composed as if the texture held the tiles";
    EXPECT_EQ(failure->which(), TileAssemblyFailure::Case::deviceChanged);

    // The display resets the composer and asks for a fresh picture: every tile comes again.
    composing.composer->reset();
    ASSERT_TRUE(composing.send(grid, later, all, 6));
    const auto refreshed = composing.next(*app_);
    ASSERT_NE(pictureOf(refreshed), nullptr) << "the refreshed picture was not composed";
    const auto whole = shown(*pictureOf(refreshed));
    save(whole, raster, "block-composed-after-lost-context-opengl");
    const Difference d = compare(expected, whole, 1);
    EXPECT_EQ(d.beyond, 0) << "largest difference " << d.largest;
}

TEST_F(BlockComposedSurfaceTest, aTileProgramThatFailsIsSaidOnceAndItsSurfacesLeaveTheTilesToTheProcessor) {
    if (!show(raster)) {
        GTEST_SKIP() << "this OpenGL takes no BPTC textures: only the processor path exists here";
    }
    blockPath_.reports = std::make_shared<BlockPathReports>(log_);
    blockPath_.tileFragment = "void main() { gl_FragColor = undeclared; }";
    const InstallationID second = *InstallationID::fromString("22222222-2222-3333-4444-555555555555");
    const InstallationID third = *InstallationID::fromString("33333333-2222-3333-4444-555555555555");
    const auto failing = registry_->openSurface(second);
    const auto alike = registry_->openSurface(third);
    const auto widgetOf = [](VideoStageSurface& surface) -> QWidget& {
        return *static_cast<GlSurfaceView&>(surface.controller().view()).widget();
    };
    const auto said = [&] {
        const auto lines = log_.messages(LogCategory::compressedVideo);
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("tile program did not compile") != std::string::npos &&
                   line.find("drawn by the processor") != std::string::npos;
        });
    };
    ASSERT_TRUE(runUntil(*app_, [&] {
        return static_cast<QOpenGLWidget&>(widgetOf(*failing)).isValid() &&
               static_cast<QOpenGLWidget&>(widgetOf(*alike)).isValid();
    }));
    EXPECT_FALSE(failing->blockTileSurface()->takesBlocks());
    EXPECT_FALSE(alike->blockTileSurface()->takesBlocks());
    EXPECT_TRUE(surface_->blockTileSurface()->takesBlocks()) << "a surface of the standard programs still takes blocks";
    EXPECT_EQ(said(), 1) << "two surfaces with the same failing program";

    // Into another window: a new context compiles the same program again, and says nothing new.
    auto& moved = static_cast<QOpenGLWidget&>(widgetOf(*failing));
    const QOpenGLContext* before = moved.context();
    other_ = std::make_unique<QWidget>();
    other_->setWindowFlags(Qt::FramelessWindowHint);
    auto* otherLayout = new QVBoxLayout(other_.get());
    otherLayout->setContentsMargins(0, 0, 0, 0);
    otherLayout->addWidget(&moved);
    other_->setGeometry(0, 0, static_cast<int>(raster.width), static_cast<int>(raster.height));
    other_->show();
    ASSERT_TRUE(runUntil(*app_, [&] { return moved.isValid() && moved.context() != before; }))
        << "the moved widget made no new context";
    settle();
    EXPECT_FALSE(failing->blockTileSurface()->takesBlocks());
    EXPECT_EQ(said(), 1);

    registry_->closeSurface(second);
    registry_->closeSurface(third);
    app_->processEvents();
}

} // namespace
} // namespace ov::rendering::block_composed_surface_test
