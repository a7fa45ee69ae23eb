#include "SurfaceTestSupport.h"

#include "rendering/cursor/CursorLayerGeometry.h"
#include "rendering/cursor/CursorMotionInbox.h"

#include "rendering/qt/TimerRefreshSource.h"

#include <gtest/gtest.h>

namespace ov::rendering::cursor_layer_test {
namespace {

struct CursorFixture {
    test::SurfaceHarness h;
    SurfaceLayers layers;
    std::optional<StageVector> pointerAt = StageVector{3, 500};
    std::vector<StageVector> warps;
    std::vector<bool> associations;
    CursorLayerController cursor{layers.cursor, [] {}, h.log, h.clock, h.main,
                                 PointerAccess{[this] { return pointerAt; },
                                               [this](StageVector to) { warps.push_back(to); },
                                               [this](bool on) { associations.push_back(on); },
                                               [](StageVector) { return std::optional(StageRect{0, 0, 1920, 1080}); }}};

    CursorState stateWith(std::vector<std::uint8_t> png, PixelSize announced, std::uint64_t revision) {
        return CursorState{CursorImage{std::move(png), announced, NormalizedSize{0.02, 0.04}, NormalizedPoint{0.25, 0.5}},
                           revision};
    }
};

TEST(CursorLayer, imagesThatAreNotAPNGOfTheirAnnouncedSizeAreRefusedBeforeDecoding) {
    struct Case {
        std::vector<std::uint8_t> png;
        PixelSize announced;
        std::string warning;  // empty: decoded and shown
    };
    std::vector<std::uint8_t> headerOnly = test::solidPNG({32, 32}, 1, 2, 3);
    headerOnly.resize(33);  // the header chunk without image data
    const std::vector<Case> cases{
        {test::solidPNG({32, 32}, 255, 0, 0), {32, 32}, ""},
        {test::solidPNG({32, 32}, 255, 0, 0), {64, 64}, "A cursor image that is not a PNG of 64\u00d764 px was ignored"},
        // Larger than the wire allows: refused before the decoder sizes anything from it.
        {test::solidPNG({600, 20}, 255, 0, 0), {600, 20}, "A cursor image that is not a PNG of 600\u00d720 px was ignored"},
        {headerOnly, {32, 32}, "A cursor image of 33 bytes could not be decoded"},
    };
    for (const Case& c : cases) {
        CursorFixture f;
        f.cursor.setPictureRect(ViewRect{0, 0, 1000, 500});
        f.cursor.place(CursorPresence::visible({0.5, 0.5}));
        f.cursor.apply(f.stateWith(c.png, c.announced, 1));
        if (c.warning.empty()) {
            EXPECT_FALSE(f.layers.cursor.hidden);
            EXPECT_EQ(f.layers.cursor.frame, (ViewRect{495, 240, 20, 20}));
        } else {
            EXPECT_TRUE(f.layers.cursor.hidden) << c.warning;
            EXPECT_EQ(f.h.log.messages(LogCategory::cursor), std::vector<std::string>{c.warning});
        }
    }
}

TEST(CursorLayer, pngHeaderNeedsTheSignatureAndTheHeaderChunk) {
    const auto png = test::solidPNG({7, 9}, 0, 0, 0);
    EXPECT_EQ(PNGHeader::pixelSize(png), (PixelSize{7, 9}));
    EXPECT_FALSE(PNGHeader::pixelSize(std::span(png).first(23)));
    for (const std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{12}}) {
        auto broken = png;
        broken[at] ^= 0xFF;
        EXPECT_FALSE(PNGHeader::pixelSize(broken)) << at;
    }
}

TEST(CursorLayer, holdingParksThePointerInsideTheScreenEdgeAndPinsItBack) {
    CursorFixture f;
    f.cursor.apply(f.stateWith(test::solidPNG({8, 8}, 0, 0, 0), {8, 8}, 1));
    f.cursor.echoPointer(PointerEcho::motion(StageVector{3, 500}));
    EXPECT_TRUE(f.cursor.holdsPointer());
    ASSERT_EQ(f.warps.size(), 1u);
    EXPECT_EQ(f.warps[0], (StageVector{8, 500}));
    EXPECT_EQ(f.associations, std::vector<bool>{false});

    f.h.clock.advance(TimeSpan::milliseconds(200));
    f.cursor.echoPointer(PointerEcho::motion(StageVector{9.5, 500}));  // within 2 points: left alone
    EXPECT_EQ(f.warps.size(), 1u);
    f.cursor.echoPointer(PointerEcho::motion(StageVector{13, 500}));
    EXPECT_EQ(f.warps.size(), 2u);
    f.cursor.echoPointer(PointerEcho::motion(StageVector{13, 500}));  // again within 100 ms: not yet
    EXPECT_EQ(f.warps.size(), 2u);
    EXPECT_EQ(f.h.log.messages(LogCategory::cursor).size(), 1u);

    f.cursor.close();
    EXPECT_EQ(f.associations.back(), true);
    EXPECT_EQ(f.cursor.pointerMotion(), PointerMotion::pointsOnly);
}

TEST(CursorMotionInbox, asksForTicksOnlyWhenThePlayoutIsNotRunning) {
    CursorMotionInbox inbox(CursorMotionPolicy{});
    const MonotonicInstant t0(5'000'000'000);
    const auto sampleAt = [](MonotonicInstant at) {
        return CursorSample(CursorPresence::visible({0.5, 0.5}), at, at, std::nullopt);
    };
    EXPECT_TRUE(inbox.receive(sampleAt(t0)));
    inbox.frame(RefreshTick{t0, TimeSpan::milliseconds(std::int64_t{16})});
    EXPECT_FALSE(inbox.receive(sampleAt(t0 + TimeSpan::milliseconds(900))));
    EXPECT_TRUE(inbox.receive(sampleAt(t0 + TimeSpan::milliseconds(1100))));
    inbox.reset();
    EXPECT_FALSE(inbox.isTicking());
    EXPECT_TRUE(inbox.receive(sampleAt(t0 + TimeSpan::milliseconds(1200))));
    // A frame at rest stops the ticking; the next sample asks again.
    for (int i = 0; i < 40 && inbox.isTicking(); ++i) {
        inbox.frame(RefreshTick{t0 + TimeSpan::milliseconds(std::int64_t{1200} + 16 * i), TimeSpan::milliseconds(std::int64_t{16})});
    }
    EXPECT_FALSE(inbox.isTicking());
    EXPECT_TRUE(inbox.receive(sampleAt(t0 + TimeSpan::milliseconds(2000))));
}

TEST(CursorLayer, presenceSamplesPlayOutOnRefreshTicksThroughTheSurface) {
    test::SurfaceHarness h;
    std::vector<std::function<void(RefreshSource::Refresh)>> sources;
    struct TickedSource final : RefreshSource {
        bool paused = false;
        bool isPaused() const override { return paused; }
        void setPaused(bool p) override { paused = p; }
        void invalidate() override {}
    };
    SurfaceServices services = h.services();
    services.makeView = [&](SurfaceLayers& layers) {
        auto view = std::make_unique<HeadlessSurfaceView>(layers);
        view->makeSource = [&](std::function<void(RefreshSource::Refresh)> onRefresh) -> std::unique_ptr<RefreshSource> {
            sources.push_back(std::move(onRefresh));
            return std::make_unique<TickedSource>();
        };
        h.views.push_back(view.get());
        return view;
    };
    VideoStageSurface surface(services, CursorMotionPolicy{}, PresentationOptions{}, [] { return std::nullopt; });
    h.views.back()->setFrame({0, 0, 1000, 500});
    auto picture = std::make_shared<test::OwnedPicture>(PixelSize{1000, 500}, PixelLayout::bgra);
    surface.presenter().present(test::sampleOf(picture, 1));
    surface.cursorPresenter().updateImage(
        CursorImage{test::solidPNG({20, 20}, 255, 0, 0), {20, 20}, NormalizedSize{0.02, 0.04}, NormalizedPoint{0.25, 0.5}});
    const MonotonicInstant now = h.clock.now();
    surface.cursorPresenter().updatePresence(CursorSample(CursorPresence::visible({0.5, 0.5}), now, now, std::nullopt));
    h.main.pump();
    ASSERT_FALSE(sources.empty());
    // No refresh has ticked yet: the cursor is placed at once rather than waiting for one.
    EXPECT_FALSE(surface.controller().layers().cursor.hidden);
    EXPECT_EQ(surface.controller().layers().cursor.frame, (ViewRect{495, 240, 20, 20}));
    const auto tickFor = [&](int count) {
        for (int i = 0; i < count; ++i) {
            h.clock.advance(TimeSpan::milliseconds(std::int64_t{16}));
            const double t = static_cast<double>(h.clock.now().nanoseconds()) / 1e9;
            sources.back()(RefreshSource::Refresh{t, t + 0.016});
            h.main.pump();
        }
    };
    tickFor(3);
    const MonotonicInstant later = h.clock.now();
    surface.cursorPresenter().updatePresence(CursorSample(CursorPresence::visible({0.6, 0.5}), later, later, std::nullopt));
    h.main.pump();
    tickFor(20);
    EXPECT_EQ(surface.controller().layers().cursor.frame, (ViewRect{595, 240, 20, 20}));
}

// The timer behind the cursor's refresh ticks where the window system gives no refresh signal: run on
// a virtual clock, each tick lands at the instant it was armed for plus the event loop's lateness.
// Every tick must name the refresh just past, once: a tick naming an old or an already named
// refresh holds a new cursor position back a whole period more, pictures or none.
TEST(CursorLayer, timerTicksNameEachRefreshOnceAndJustAfterIt) {
    struct Case {
        double hertz;
        double lateness; // seconds the event loop runs a timer late
    };
    for (const Case c : {Case{60, 0}, Case{60, 0.0004}, Case{120, 0.0002}, Case{144, 0}, Case{59.94, 0.0009}}) {
        SCOPED_TRACE(c.hertz);
        const TimerTickGrid grid{1000.0, 1.0 / c.hertz};
        double now = grid.origin + 0.0003;
        double named = grid.refreshAt(now);
        for (int tick = 0; tick < 400; ++tick) {
            now += grid.millisecondsToNext(now) / 1000.0 + c.lateness;
            const double refresh = grid.refreshAt(now);
            EXPECT_NEAR(refresh - named, grid.period, 1e-9) << "tick " << tick;
            EXPECT_LT(now - refresh, 0.001 + c.lateness + 1e-9) << "tick " << tick;
            named = refresh;
        }
    }
}

} // namespace
} // namespace ov::rendering::cursor_layer_test
