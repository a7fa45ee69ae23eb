/*
 * Tests the path of a picture from a presenter through the main thread to a headless view and back
 * as a report, then the overlay, the cursor, and the way surfaces learn about their screen. Work
 * is queued and not done at once: a test presents, pumps the main thread, polls the pipeline's
 * queue and then looks at the recorded output, the rendered pixels or the log. Most expectations
 * depend on that order, and timed steps such as log summaries and panel readings also need the
 * manual time to be advanced.
 */
#include "SurfaceTestSupport.h"

#include "rendering/cursor/CursorLayerGeometry.h"
#include "rendering/picture/PictureGeometry.h"

#include <asio/io_context.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ov::rendering::video_surface_test {
namespace {

using test::OwnedPicture;
using test::sampleOf;

const InstallationID computerA = *InstallationID::fromString("11111111-2222-3333-4444-555555555555");

struct RecordingOutput final : FramePresenterOutput {
    std::vector<PresentedFrame> presented;
    std::vector<PresenterRecovery> recoveries;
    void framePresenterDidPresent(FramePresenter&, const PresentedFrame& frame) override { presented.push_back(frame); }
    void framePresenterNeedsFreshPicture(FramePresenter&, PresenterRecovery recovery) override {
        recoveries.push_back(recovery);
    }
};

// One open surface with its output attached. The order of the members matters: the registry takes
// the harness's services, opening the surface makes the view, and only then can the view be
// fetched from the harness.
struct OpenSurface {
    test::SurfaceHarness harness;
    asio::io_context pipeline;
    VideoSurfaceRegistry registry{harness.services(), CursorMotionPolicy{},
                                  VideoSurfacePlacement{},
                                  PresentationOptions{false, false, {}},
                                  Broadcast<std::optional<DisplayPanel>>::withLatest(std::nullopt,
                                                                                     StreamBuffering::bufferingNewest(1))};
    std::shared_ptr<VideoStageSurface> surface = registry.openSurface(computerA);
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
    HeadlessSurfaceView& view = *harness.views.back();

    explicit OpenSurface(ViewRect frame = {0, 0, 320, 240}) {
        // Reports to the output run on this executor, so nothing is recorded until the io_context
        // is polled.
        surface->presenter().attach(pipeline.get_executor(), output);
        view.setFrame(frame);
    }
    // The main thread goes first, because showing a picture there is what queues the report for
    // the pipeline. Anything the pipeline sent back to the main thread would wait for the next
    // call.
    void settle() {
        harness.main.pump();
        pipeline.poll();
        // When poll runs out of work it leaves the io_context stopped, and a later poll would then
        // return at once without running anything.
        pipeline.restart();
    }
};

TEST(SurfaceFramePresenter, presentedPicturesAreShownAndReportedInOrderOnThePipelinesQueue) {
    OpenSurface s;
    auto first = std::make_shared<OwnedPicture>(PixelSize{320, 240}, PixelLayout::bgra);
    // The values are given as blue, green, red, so this picture is red and the second one is blue.
    first->fill(0, 0, 255);
    auto second = std::make_shared<OwnedPicture>(PixelSize{320, 240}, PixelLayout::bgra);
    second->fill(255, 0, 0);
    s.surface->presenter().present(sampleOf(first, 1));
    // A picture that does not stand alone is accepted here because the one before it did and was
    // shown.
    s.surface->presenter().present(sampleOf(second, 2, false));
    EXPECT_TRUE(s.output->presented.empty());  // nothing happens before the main thread runs
    s.settle();
    ASSERT_EQ(s.output->presented.size(), 2u);
    EXPECT_EQ(s.output->presented[0].sequence, FrameSequenceNumber(1));
    EXPECT_EQ(s.output->presented[1].sequence, FrameSequenceNumber(2));
    const BgraImage& shown = s.view.render();
    EXPECT_EQ(shown.pixel(160, 120)[0], 255);  // the second (blue) picture is on screen
    EXPECT_EQ(shown.pixel(160, 120)[2], 0);
}

TEST(SurfaceFramePresenter, withAViewThatPaintsLaterOnlyPaintedPicturesCountAsShownAndReplacedOnesAsUnshown) {
    OpenSurface s;
    // Switches from counting a picture as shown once the layer takes it to counting it once the
    // view has painted it.
    s.view.setReportsPaints(true);
    std::vector<std::shared_ptr<OwnedPicture>> pictures;
    // Each picture gets its own blue value, so one rendered pixel tells which of them is on
    // screen.
    for (std::uint8_t blue : {10, 20, 30, 40, 50}) {
        pictures.push_back(std::make_shared<OwnedPicture>(PixelSize{32, 24}, PixelLayout::bgra));
        pictures.back()->fill(blue, 0, 0);
    }
    const auto present = [&](std::size_t index) {
        // Sequence numbers are the index plus one, so pictures[2] is reported as sequence 3.
        s.surface->presenter().present(sampleOf(pictures[index], index + 1));
        s.settle();
    };
    // Three pictures before one paint: the paint shows the third, which counts the two it replaced.
    present(0);
    present(1);
    present(2);
    EXPECT_TRUE(s.output->presented.empty()) << "nothing is shown before a paint";
    // Rendering is the paint. It queues the report, which reaches the output only with the
    // following settle.
    EXPECT_EQ(s.view.render().pixel(16, 12)[0], 30);
    s.settle();
    ASSERT_EQ(s.output->presented.size(), 1u);
    EXPECT_EQ(s.output->presented[0].sequence, FrameSequenceNumber(3));
    EXPECT_EQ(s.output->presented[0].unshownBefore, 2);
    s.view.render();  // painting the same picture again reports nothing
    s.settle();
    EXPECT_EQ(s.output->presented.size(), 1u);

    // One picture a paint: each is shown, none unshown.
    present(3);
    s.view.render();
    s.settle();
    ASSERT_EQ(s.output->presented.size(), 2u);
    EXPECT_EQ(s.output->presented[1].sequence, FrameSequenceNumber(4));
    EXPECT_EQ(s.output->presented[1].unshownBefore, 0);

    // A picture removed before a paint drew it is counted by the next one shown.
    present(4);
    // Takes sequence 5 off the layer before any paint, so it is never reported itself. It appears
    // as the one unshown picture in the report for sequence 6.
    s.surface->presenter().flush(true);
    s.settle();
    s.view.render();
    s.settle();
    EXPECT_EQ(s.output->presented.size(), 2u) << "the removed picture was never painted";
    s.surface->presenter().present(sampleOf(pictures[0], 6));
    s.settle();
    s.view.render();
    s.settle();
    ASSERT_EQ(s.output->presented.size(), 3u);
    EXPECT_EQ(s.output->presented[2].sequence, FrameSequenceNumber(6));
    EXPECT_EQ(s.output->presented[2].unshownBefore, 1);
}

TEST(SurfaceFramePresenter, dependentFirstPictureIsRefusedAndLayerFailureAsksForAFreshPictureOnce) {
    OpenSurface s;
    auto picture = std::make_shared<OwnedPicture>(PixelSize{64, 48}, PixelLayout::bgra);
    // The layer holds nothing this picture could build on, so it is dropped. The drop asks for no
    // recovery, as the single entry expected in recoveries below shows.
    s.surface->presenter().present(sampleOf(picture, 1, false));
    s.settle();
    EXPECT_TRUE(s.output->presented.empty());

    s.surface->presenter().present(sampleOf(picture, 2));
    // A sample without a picture stands for data that was never decoded, which makes the layer
    // fail.
    DisplaySample compressed;
    compressed.sequence = FrameSequenceNumber(3);
    s.surface->presenter().present(compressed);  // the layer cannot show undecoded data
    DisplaySample compressedAgain = compressed;
    compressedAgain.sequence = FrameSequenceNumber(4);
    s.surface->presenter().present(compressedAgain);
    s.settle();
    ASSERT_EQ(s.output->presented.size(), 1u);
    // Two samples fail, but one request is made: until a fresh picture arrives, asking again would
    // gain nothing.
    EXPECT_EQ(s.output->recoveries, std::vector<PresenterRecovery>{PresenterRecovery::layerFailed});
    EXPECT_TRUE(s.harness.log.contains("The picture layer failed: the picture was not decoded"));
}

TEST(SurfaceFramePresenter, closedSurfaceDropsPicturesAndReleasedOutputsGetNothing) {
    OpenSurface s;
    auto picture = std::make_shared<OwnedPicture>(PixelSize{64, 48}, PixelLayout::bgra);
    // The registry lets go of the surface here, while the test's own pointer keeps the presenter
    // alive to be called.
    s.registry.closeSurface(computerA);
    s.surface->presenter().present(sampleOf(picture, 1));
    s.settle();
    EXPECT_TRUE(s.output->presented.empty());

    OpenSurface t;
    t.surface->presenter().present(sampleOf(picture, 1));
    // Pumps only the main thread, so the report is already waiting in the pipeline's queue when
    // the output is destroyed on the next line. The queued report must not keep the output alive
    // or reach it through a dangling pointer.
    t.harness.main.pump();
    t.output.reset();
    t.pipeline.poll();  // the report finds no output and does nothing
}

TEST(PictureLayerDriver, newFormatFlushesAndWarningsRepeatAsOneSummaryLine) {
    test::SurfaceHarness h;
    SurfaceLayers layers;
    PictureLayerDriver driver(layers.picture, h.clock, h.log, h.main);
    auto picture = std::make_shared<OwnedPicture>(PixelSize{8, 8}, PixelLayout::bgra);
    std::vector<PixelSize> sizes;
    // Called when the size changes and not for each picture: two pictures of 8×8 give one entry.
    driver.pictureSizeDidChange = [&](PixelSize size) { sizes.push_back(size); };
    EXPECT_TRUE(driver.show(sampleOf(picture, 1)));
    EXPECT_TRUE(driver.show(sampleOf(picture, 2, false)));
    EXPECT_EQ(sizes.size(), 1u);

    // The new format flushes the layer first. After that the sample has nothing to depend on, and
    // because it does not stand alone show refuses it.
    DisplaySample newFormat = sampleOf(picture, 3, false);
    newFormat.beginsNewFormat = true;
    EXPECT_FALSE(driver.show(newFormat));
    // The sample's codec is still the default, raw, which is also what was shown, so the old image
    // may stay visible until a usable picture comes.
    EXPECT_EQ(driver.gate().shownCodec, CodecKind::raw);  // same codec: flushed keeping the image
    EXPECT_TRUE(layers.picture.picture());
    newFormat.codec = CodecKind::hevc;
    EXPECT_FALSE(driver.show(newFormat));
    EXPECT_FALSE(layers.picture.picture());  // another codec: the image went too

    // Three failures within a second: one line at once, one summary about a second later.
    for (int i = 0; i < 3; ++i) {
        // A picture that stands alone is taken even after a failure and brings the layer back, so
        // the broken sample that follows counts as a new failure.
        EXPECT_TRUE(driver.show(sampleOf(picture, 10 + static_cast<std::uint64_t>(i))));
        DisplaySample broken;
        driver.show(broken);
        h.clock.advance(TimeSpan::milliseconds(100));
    }
    // The first failure is logged at once. The other two, 100 and 200 ms later, are held back and
    // counted.
    EXPECT_EQ(h.log.messages(LogCategory::rendering).size(), 1u);
    // Lets the pending summary fall due; it covers the two held failures and not the one already
    // logged.
    h.main.advance(TimeSpan::seconds(1));
    const auto lines = h.log.messages(LogCategory::rendering);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "The picture layer failed: the picture was not decoded (2 times)");

    driver.close();
    // Even a picture that stands alone is refused after close.
    EXPECT_FALSE(driver.show(sampleOf(picture, 20)));
}

TEST(PictureGeometry, aspectFitCentresThePicture) {
    // The width is the tighter limit: 1000 / 1920 = 0.5208, so the height is 1080 × 0.5208 =
    // 562.5, and the remaining 437.5 is split into 218.75 above and below.
    const auto fit = PictureGeometry::aspectFitRect({1920, 1080}, {0, 0, 1000, 1000});
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->x, 0, 1e-9);
    EXPECT_NEAR(fit->y, 218.75, 1e-9);
    EXPECT_NEAR(fit->width, 1000, 1e-9);
    EXPECT_NEAR(fit->height, 562.5, 1e-9);
    // A picture or an area without width gives no rectangle, which also avoids a scale made by
    // dividing by zero or a picture of no size.
    EXPECT_FALSE(PictureGeometry::aspectFitRect({0, 1080}, {0, 0, 1000, 1000}));
    EXPECT_FALSE(PictureGeometry::aspectFitRect({1920, 1080}, {0, 0, 0, 1000}));
}

/// Raw frames of ffmpeg's test source, made by the ffmpeg command line; none without it.
std::optional<std::vector<std::uint8_t>> ffmpegFrames(const std::string& arguments, const std::string& file) {
    const std::string path = ::testing::TempDir() + file;
    // The -y lets ffmpeg overwrite a file left by an earlier run instead of stopping to ask.
    const std::string command = "ffmpeg -v error -y " + arguments + " " + path + " 2>/dev/null";
    // Any failing exit counts as no frames, whether ffmpeg is absent or rejected the arguments.
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(HeadlessPresenter, ffmpegTestStreamComesOutAsBgraWithinTwoOfFfmpegsOwnConversion) {
    constexpr std::int64_t w = 320;
    constexpr std::int64_t h = 240;
    const auto nv12 = ffmpegFrames("-f lavfi -i testsrc2=s=320x240:d=1 -frames:v 3 -pix_fmt nv12 -f rawvideo",
                                   "rendering_nv12.raw");
    if (!nv12) {
        GTEST_SKIP() << "the ffmpeg command line is not installed";
    }
    // NV12 has one luma byte per pixel and, for every 2×2 block, one pair of chroma bytes: 76,800
    // + 38,400 = 115,200 bytes a frame.
    const std::size_t frameBytes = static_cast<std::size_t>(w * h * 3 / 2);
    ASSERT_EQ(nv12->size(), frameBytes * 3);
    for (const auto& [matrix, name] : {std::pair{wire::WireYCbCrMatrix::bt709, std::string("bt709")},
                                       std::pair{wire::WireYCbCrMatrix::bt601, std::string("bt601")}}) {
        // Converts the very file the first call wrote, so both sides start from the same bytes.
        // The name in these arguments must therefore match the one given above.
        const auto reference = ffmpegFrames(
            "-f rawvideo -pix_fmt nv12 -s 320x240 -i " + ::testing::TempDir() +
                "rendering_nv12.raw -vf scale=in_color_matrix=" + name +
                ":flags=neighbor+full_chroma_int+accurate_rnd -pix_fmt bgra -f rawvideo",
            "rendering_bgra_" + name + ".raw");
        // A failure here is an error and not a skip, because the first call has already shown that
        // ffmpeg runs.
        ASSERT_TRUE(reference);
        OpenSurface s;
        for (std::size_t frame = 0; frame < 3; ++frame) {
            auto picture = std::make_shared<OwnedPicture>(
                PixelSize{w, h}, PixelLayout::nv12VideoRange,
                wire::WireColourTags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::bt709, matrix,
                                     wire::WireChromaLocation::left});
            // Frames follow each other without gaps, luma before chroma. The copies below take
            // each plane in one piece, which relies on rows without padding in the picture as
            // well.
            const auto* source = nv12->data() + frame * frameBytes;
            std::copy(source, source + w * h, picture->bytes(0).begin());
            std::copy(source + w * h, source + frameBytes, picture->bytes(1).begin());
            s.surface->presenter().present(sampleOf(picture, frame + 1));
            s.settle();
            const BgraImage& shown = s.view.render();
            // The view has the picture's size, so no scaling takes part and the bytes can be
            // compared one to one.
            ASSERT_EQ(shown.size, (PixelSize{w, h}));
            // The largest difference over all four channels of all pixels; a single wrong pixel is
            // enough to fail, where an average would hide it.
            int worst = 0;
            const auto* expected = reference->data() + frame * static_cast<std::size_t>(w * h * 4);
            for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
                worst = std::max(worst, std::abs(int{shown.pixels[i]} - int{expected[i]}));
            }
            EXPECT_LE(worst, 2) << name << " frame " << frame;
        }
        EXPECT_EQ(s.output->presented.size(), 3u);
    }
}

TEST(HeadlessPresenter, overlayRegionsAndCursorAppearAtTheirGeometryAboveThePicture) {
    // The view is as large as the picture, so picture pixels and view points coincide and the
    // coordinates below hold for both.
    OpenSurface s({0, 0, 1000, 500});
    auto picture = std::make_shared<OwnedPicture>(PixelSize{1000, 500}, PixelLayout::bgra);
    picture->fill(40, 40, 40);
    s.surface->presenter().present(sampleOf(picture, 1));
    s.settle();

    auto regionPicture = std::make_shared<OwnedPicture>(PixelSize{100, 50}, PixelLayout::bgra);
    regionPicture->fill(0, 255, 0);
    OverlayPicture overlay;
    overlay.size = {1000, 500};
    overlay.content.value = OverlayContent::Regions{{OverlayRegion{3, PixelRect{100, 100, 100, 50},
                                                                   std::make_shared<FrameLease>(regionPicture)}}};
    s.surface->overlayPresenter().present(overlay);

    // The size is relative to the picture: 0.02 × 1000 and 0.04 × 500 give 20×20 points. The hot
    // spot is relative to the cursor itself.
    CursorImage cursor{test::solidPNG({20, 20}, 255, 0, 0), {20, 20}, NormalizedSize{0.02, 0.04},
                       NormalizedPoint{0.25, 0.5}};
    s.surface->cursorPresenter().updateImage(cursor);
    s.settle();
    // Placed after settle, because the image reaches the layer by way of the main thread while
    // this call goes straight to the controller.
    s.surface->controller().cursor().place(CursorPresence::visible(NormalizedPoint{0.5, 0.5}));

    const auto& layer = s.surface->controller().layers().cursor;
    EXPECT_FALSE(layer.hidden);
    // The hot spot lies 5 points in and 10 down, so the frame starts at 500 - 5 = 495 and 250 - 10
    // = 240.
    EXPECT_EQ(layer.frame, (ViewRect{495, 240, 20, 20}));  // 20×20, hot spot (0.25, 0.5) at (500, 250)
    const auto geometry = CursorLayerGeometry::make({0, 0, 1000, 500}, {0.02, 0.04}, {0.25, 0.5}, {0.5, 0.5});
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->position, (ViewPoint{500, 250}));
    EXPECT_EQ(geometry->anchorPoint, (ViewPoint{0.25, 0.5}));

    const BgraImage& shown = s.view.render();
    const auto colour = [&](std::int64_t x, std::int64_t y) {
        const auto* p = shown.pixel(x, y);
        // The image stores blue first; the result is turned round to red, green, blue for the
        // comparisons below.
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    EXPECT_EQ(colour(500, 250), (std::array<int, 3>{255, 0, 0}));    // cursor
    EXPECT_EQ(colour(150, 125), (std::array<int, 3>{0, 255, 0}));    // overlay region
    EXPECT_EQ(colour(50, 50), (std::array<int, 3>{40, 40, 40}));     // picture
    // The cursor ends at 495 + 20 = 515, so x = 520 shows the picture again.
    EXPECT_EQ(colour(520, 250), (std::array<int, 3>{40, 40, 40}));   // beside the cursor

    s.surface->cursorPresenter().reset();
    s.settle();
    EXPECT_TRUE(s.surface->controller().layers().cursor.hidden);
    s.surface->overlayPresenter().present(std::nullopt);
    s.settle();
    EXPECT_FALSE(s.surface->controller().layers().overlay);
}

TEST(VideoSurfaceRegistry, openingTwiceGivesOneSurfaceAndTheStagePanelIsPublishedOnChange) {
    test::SurfaceHarness h;
    int shows = 0;
    std::optional<ScreenDescription> screen;
    // The lambdas below read this variable by reference, so assigning to it later changes what the
    // registry finds when it next asks.
    screen.emplace();
    screen->frame = {0, 0, 1920, 1080};
    screen->modes = {{{1920, 1080}, {1920, 1080}, DisplayModeDescription::nativeModeFlag}};
    auto panels = Broadcast<std::optional<DisplayPanel>>::withLatest(std::nullopt, StreamBuffering::bufferingNewest(1));
    VideoSurfaceRegistry registry(h.services(), CursorMotionPolicy{},
                                  VideoSurfacePlacement{[&](VideoSurfaceView&, InstallationID) { ++shows; },
                                                        [](VideoSurfaceView&, InstallationID) {},
                                                        [&](InstallationID) -> std::optional<VideoSurfacePlan> {
                                                            return VideoSurfacePlan{*screen, ViewRect{0, 0, 960, 540}};
                                                        },
                                                        [&] { return screen; }},
                                  PresentationOptions{}, panels);
    // Set before any surface exists; a surface opened afterwards takes the setting over.
    registry.showsLocalPointer(true);
    const auto first = registry.openSurface(computerA);
    // The second call returns the same surface and does not place its view again, hence one show.
    EXPECT_EQ(registry.openSurface(computerA), first);
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(first->controller().view().showsLocalPointer);
    h.main.pump();
    // There are two layers of optional: the outer one is empty before anything was published, the
    // inner one when there is no panel. value_or folds both into none.
    ASSERT_TRUE(panels.latest().value_or(std::nullopt));
    EXPECT_TRUE(h.log.contains("The stage's screen: 1920\u00d71080 px, native mode"));
    // Worked out from the planned 960×540 frame, since the view itself was never given one.
    EXPECT_EQ(registry.plannedPanel(computerA)->surfacePixelSize, (PixelSize{960, 540}));

    // With the screen gone the registry publishes none; the second, unchanged notice must do no
    // harm.
    screen.reset();
    registry.stageMayHaveChanged();
    registry.stageMayHaveChanged();
    h.main.pump();
    EXPECT_FALSE(panels.latest().value_or(std::nullopt));
    // Questions about a computer without a surface get a plain default or nothing, and do not open
    // one.
    EXPECT_EQ(registry.pointerMotion(InstallationID{}), PointerMotion::pointsOnly);
    EXPECT_FALSE(registry.geometry(InstallationID{}));
    registry.closeSurface(InstallationID{});  // never opened: nothing happens
    EXPECT_EQ(registry.openCount(), 1u);
}

// Many computers' surfaces on one screen (a crowd that greets) say the panel they are on once; a
// surface on another panel says its own.
TEST(VideoSurfaceRegistry, surfacesOnOnePanelSayItOnce) {
    test::SurfaceHarness h;
    ScreenDescription screen;
    screen.frame = {0, 0, 1920, 1080};
    std::map<InstallationID, ViewRect> frames;
    VideoSurfaceRegistry registry(h.services(), CursorMotionPolicy{},
                                  VideoSurfacePlacement{[](VideoSurfaceView&, InstallationID) {},
                                                        [](VideoSurfaceView&, InstallationID) {},
                                                        [&](InstallationID computer) -> std::optional<VideoSurfacePlan> {
                                                            // at() throws for an unknown computer, so a frame
                                                            // must be entered before the surface is opened, as
                                                            // settle does.
                                                            return VideoSurfacePlan{screen, frames.at(computer)};
                                                        },
                                                        [&] { return std::optional(screen); }},
                                  PresentationOptions{}, Broadcast<std::optional<DisplayPanel>>::withLatest(
                                                             std::nullopt, StreamBuffering::bufferingNewest(1)));
    const auto settle = [&](int n, ViewRect frame) {
        const auto computer =
            *InstallationID::fromString(fmt::format("11111111-2222-3333-4444-{:012X}", static_cast<unsigned>(n)));
        frames[computer] = frame;
        registry.openSurface(computer);
        h.views.back()->setFrame(frame);
        h.main.pump();
        // Advancing by nothing runs timers that are due now, so the panel is read without time
        // passing.
        h.main.advance(TimeSpan::zero);
    };
    for (int n = 0; n < 50; ++n) {
        settle(n, ViewRect{0, 0, 1920, 1080});
    }
    settle(50, ViewRect{0, 0, 800, 600});
    const auto panelLines = std::ranges::count_if(h.log.messages(LogCategory::rendering),
                                                  [](const std::string& line) { return line.starts_with("Panel "); });
    // Fifty full-size surfaces share one line, and the surface of 800×600 adds the second.
    EXPECT_EQ(panelLines, 2);
    EXPECT_TRUE(h.log.contains("Panel 1920\u00d71080 px, desktop 1920\u00d71080 pt, surface 800\u00d7600 px"));
}

/// A refresh source that never refreshes: its surface's monitor holds it as silent.
class SilentSource final : public RefreshSource {
public:
    bool isPaused() const override { return paused_; }
    void setPaused(bool paused) override { paused_ = paused; }
    void invalidate() override {}

private:
    bool paused_ = false;
};

TEST(VideoSurfaceRegistry, theScreensSleepAndWakeReachEverySurfaceAndOneOpenedWhileTheySleep) {
    test::SurfaceHarness h;
    int made = 0;
    SurfaceServices services = h.services();
    // Replaces the harness's factory, so this one has to record the view itself.
    services.makeView = [&h, &made](SurfaceLayers& layers) {
        auto view = std::make_unique<HeadlessSurfaceView>(layers);
        // The callback is dropped, so these sources can never tick; the counter shows how often a
        // link was made.
        view->makeSource = [&made](std::function<void(RefreshSource::Refresh)>) -> std::unique_ptr<RefreshSource> {
            ++made;
            return std::make_unique<SilentSource>();
        };
        h.views.push_back(view.get());
        return view;
    };
    VideoSurfaceRegistry registry(services, CursorMotionPolicy{}, VideoSurfacePlacement{},
                                  PresentationOptions{false, false, {}},
                                  Broadcast<std::optional<DisplayPanel>>::withLatest(std::nullopt,
                                                                                     StreamBuffering::bufferingNewest(1)));
    const InstallationID computerB = *InstallationID::fromString("66666666-7777-8888-9999-AAAAAAAAAAAA");
    registry.openSurface(computerA)->controller().refreshMonitor().frameDidArrive();
    ASSERT_EQ(made, 1);

    registry.panelSleepChanged(true);
    // Repeating the same state must change nothing, so that one wake is enough to end the sleep.
    registry.panelSleepChanged(true);
    const auto whileAsleep = registry.openSurface(computerB);
    // Sleep does not prevent the first source from being made. It prevents the remake that 5 s of
    // silence, well past the first patience of 1 s, would otherwise bring.
    whileAsleep->controller().refreshMonitor().frameDidArrive();
    ASSERT_EQ(made, 2);
    h.clock.advance(TimeSpan::seconds(5));
    whileAsleep->controller().refreshMonitor().frameDidArrive();
    EXPECT_EQ(made, 2) << "a silent source is not made again while the screens sleep";

    registry.panelSleepChanged(false);
    // Two sources existed and neither had ticked, so the wake remakes both: 2 + 2 = 4. The second
    // surface was opened during the sleep and must have been told of it to take part.
    EXPECT_EQ(made, 4) << "at the wake each surface's silent source is made again";
    EXPECT_TRUE(h.log.contains("The panel woke: the display link made again"));
}

TEST(VideoSurfaceController, panelIsReadOnceTheSurfaceSettlesAndLoggedOnChange) {
    test::SurfaceHarness h;
    ScreenDescription screen;
    screen.frame = {0, 0, 1920, 1080};
    // Read by reference through the lambda below, so the test moves the surface to another plan by
    // assigning here.
    std::optional<VideoSurfacePlan> plan = VideoSurfacePlan{screen, ViewRect{0, 0, 800, 600}};
    auto controller = VideoSurfaceController::make(h.services(), std::make_shared<CursorMotionInbox>(CursorMotionPolicy{}),
                                                   PresentationOptions{}, [&] { return plan; });
    auto& view = *h.views.back();
    EXPECT_FALSE(controller->readPanel());  // no window yet: none, nothing published
    EXPECT_TRUE(h.log.messages(LogCategory::rendering).empty());
    view.setFrame({0, 0, 800, 600});
    // The frame change queues work on the main thread, and the advance by zero then lets the first
    // reading happen without delay.
    h.main.pump();
    h.main.advance(TimeSpan::zero);
    ASSERT_TRUE(controller->panels().latest().value_or(std::nullopt));
    EXPECT_TRUE(h.log.contains("Panel 1920\u00d71080 px, desktop 1920\u00d71080 pt, surface 800\u00d7600 px as "
                               "800\u00d7600 pt, 1.0x, native mode, 60 Hz"));
    // The plan and the view change together. Until the surface settles, the published panel keeps
    // the old size.
    plan->frame = {0, 0, 640, 480};
    view.setFrame({0, 0, 640, 480});
    view.setFrame({0, 0, 640, 480});
    // The reading waits until the frame has been still for 300 ms: after 299 ms the size is still
    // 800×600, one millisecond later it is 640×480. This spares a reading for each step of a
    // resize.
    h.main.advance(TimeSpan::milliseconds(299));
    EXPECT_EQ(controller->panels().latest().value_or(std::nullopt)->surfaceSize, (PointSize{800, 600}));
    h.main.advance(TimeSpan::milliseconds(1));
    EXPECT_EQ(controller->panels().latest().value_or(std::nullopt)->surfaceSize, (PointSize{640, 480}));
    // Without a plan the next reading finds no screen, which is logged instead of a panel line.
    plan.reset();
    view.setFrame({0, 0, 500, 400});
    h.main.advance(TimeSpan::seconds(1));
    EXPECT_TRUE(h.log.contains("The picture of this Computer is on no usable screen"));
    controller->close();
    // Closing twice is allowed, and a closed controller reads no panel.
    controller->close();
    EXPECT_FALSE(controller->readPanel());
}

} // namespace
} // namespace ov::rendering::video_surface_test

namespace ov::rendering::video_surface_test {
namespace {

TEST(VideoStageSurfaceProvider, stagePanelStreamsStartWithTheLatestPanelAndTheWatchStartsOnce) {
    test::SurfaceHarness h;
    ScreenDescription screen;
    screen.frame = {0, 0, 2560, 1440};
    int watches = 0;
    // Filled when the provider starts its watch. Calling it before that would throw, since an
    // empty std::function cannot be called.
    std::function<void()> screensChanged;
    SurfaceServices services = h.services();
    services.watchScreens = [&](std::function<void()> changed) {
        ++watches;
        screensChanged = std::move(changed);
    };
    std::optional<ScreenDescription> stageScreen = screen;
    VideoStageSurfaceProvider provider(services, CursorMotionPolicy{},
                                       VideoSurfacePlacement{{}, {}, {}, [&] { return stageScreen; }},
                                       PresentationOptions{});
    // Two streams share one watch on the screens, so the counter stays at 1.
    auto first = provider.stagePanelUpdates();
    auto second = provider.stagePanelUpdates();
    h.main.pump();
    EXPECT_EQ(watches, 1);
    stageScreen.reset();
    // Stands for the system's notice that the screens changed; the provider then asks the
    // placement for the stage's screen again and finds none.
    screensChanged();
    h.main.pump();
    EXPECT_EQ(h.log.messages(LogCategory::rendering).size(), 1u);  // the screen going away is not logged
    EXPECT_FALSE(provider.pointerSurfaces().geometry(InstallationID{}));
    // Neither stream was read, and each holds one value at most, so the later none has pushed out
    // the panel.
    EXPECT_EQ(first.bufferedCount(), 1u);  // buffers only the newest: none, after the panel
    EXPECT_EQ(second.bufferedCount(), 1u);
}

} // namespace
} // namespace ov::rendering::video_surface_test
