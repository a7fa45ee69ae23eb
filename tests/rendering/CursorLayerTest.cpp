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
    // Put back as often as the mouse moves it, seconds on: the log said so once.
    for (int second = 0; second < 3; ++second) {
        f.h.clock.advance(TimeSpan::milliseconds(1'500));
        f.cursor.echoPointer(PointerEcho::motion(StageVector{20, 500}));
    }
    EXPECT_EQ(f.warps.size(), 5u);
    EXPECT_EQ(f.h.log.messages(LogCategory::cursor),
              std::vector<std::string>{"keyboard and mouse: the window system cannot detach the held pointer from the "
                                       "mouse; it is put back where it is parked whenever the mouse moves it"});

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

/// A stage surface showing one 1000x500 picture with a 20x20 cursor image, whose view gives
/// refreshes only when the test ticks it and only while the surface keeps its refresh link
/// running, as a display link does.
struct TickedSurface {
    struct TickedSource final : RefreshSource {
        bool paused = false;
        bool isPaused() const override { return paused; }
        void setPaused(bool p) override { paused = p; }
        void invalidate() override {}
    };
    static constexpr NormalizedSize cursorSize{0.02, 0.04};
    static constexpr NormalizedPoint hotspot{0.25, 0.5};

    test::SurfaceHarness h;
    std::function<void(RefreshSource::Refresh)> onRefresh;
    TickedSource* link = nullptr;
    std::unique_ptr<VideoStageSurface> surface;

    TickedSurface() {
        SurfaceServices services = h.services();
        services.makeView = [this](SurfaceLayers& layers) {
            auto view = std::make_unique<HeadlessSurfaceView>(layers);
            view->makeSource = [this](std::function<void(RefreshSource::Refresh)> refresh) -> std::unique_ptr<RefreshSource> {
                onRefresh = std::move(refresh);
                auto source = std::make_unique<TickedSource>();
                link = source.get();
                return source;
            };
            h.views.push_back(view.get());
            return view;
        };
        surface = std::make_unique<VideoStageSurface>(services, CursorMotionPolicy{}, PresentationOptions{},
                                                      [] { return std::nullopt; });
        h.views.back()->setFrame({0, 0, 1000, 500});
        auto picture = std::make_shared<test::OwnedPicture>(PixelSize{1000, 500}, PixelLayout::bgra);
        surface->presenter().present(test::sampleOf(picture, 1));
        surface->cursorPresenter().updateImage(
            CursorImage{test::solidPNG({20, 20}, 255, 0, 0), {20, 20}, cursorSize, hotspot});
        h.main.pump();
    }
    void arrive(const CursorSample& sample) {
        surface->cursorPresenter().updatePresence(sample);
        h.main.pump();
    }
    /// The refresh of this instant, if the link runs; answers whether it ticked.
    bool tick(TimeSpan period) {
        if (!link || link->paused || !onRefresh) {
            return false;
        }
        const double t = static_cast<double>(h.clock.now().nanoseconds()) / 1e9;
        onRefresh(RefreshSource::Refresh{t, t + period.seconds()});
        h.main.pump();
        return true;
    }
    const SurfaceLayers::CursorLayer& cursor() { return surface->controller().layers().cursor; }
    std::size_t paints() const { return h.views.back()->changeCount(); }
    static ViewRect frameAt(NormalizedPoint point) {
        return CursorLayerGeometry::make(ViewRect{0, 0, 1000, 500}, cursorSize, hotspot, point)->frame();
    }
};

TEST(CursorLayer, presenceSamplesPlayOutOnRefreshTicksThroughTheSurface) {
    TickedSurface s;
    const MonotonicInstant now = s.h.clock.now();
    s.arrive(CursorSample(CursorPresence::visible({0.5, 0.5}), now, now, std::nullopt));
    ASSERT_TRUE(s.onRefresh);
    // No refresh has ticked yet: the cursor is placed at once rather than waiting for one.
    EXPECT_FALSE(s.cursor().hidden);
    EXPECT_EQ(s.cursor().frame, (ViewRect{495, 240, 20, 20}));
    const auto tickFor = [&](int count) {
        for (int i = 0; i < count; ++i) {
            s.h.clock.advance(TimeSpan::milliseconds(std::int64_t{16}));
            s.tick(TimeSpan::milliseconds(std::int64_t{16}));
        }
    };
    tickFor(3);
    const MonotonicInstant later = s.h.clock.now();
    s.arrive(CursorSample(CursorPresence::visible({0.6, 0.5}), later, later, std::nullopt));
    tickFor(20);
    EXPECT_EQ(s.cursor().frame, (ViewRect{595, 240, 20, 20}));
}

// Positions that arrive while no picture comes (the refresh link paused for want of pictures, or
// running for the cursor alone) are drawn at the very next refresh as the playout has them for that
// refresh: nothing waits for a picture, for a second refresh, or in a queue that pictures pace. The
// mirror is a motion inbox fed the same positions and asked at the same refreshes while it plays.
TEST(CursorLayer, aPositionArrivingWhileNoPictureComesIsPaintedAtTheNextRefresh) {
    struct Case {
        const char* name;
        int positions;
        bool timed;  // placed on the display's clock through an offset, arriving 2 to 5 ms late
    };
    const TimeSpan refresh(16'666'667);
    const TimeSpan samplePeriod(8'333'333);
    for (const Case c : {Case{"one position after a rest", 1, false}, Case{"a motion at 120 a second", 30, false},
                         Case{"a timed motion at 120 a second", 30, true}}) {
        SCOPED_TRACE(c.name);
        TickedSurface s;
        CursorMotionInbox mirror(CursorMotionPolicy{});
        const TimeSpan offset = TimeSpan::seconds(std::int64_t{4});
        int sent = 0;
        const auto sampleOf = [&](NormalizedPoint point, MonotonicInstant arrived) {
            const TimeSpan late = TimeSpan::microseconds(std::int64_t{2000} + 1000 * (sent % 4));
            return c.timed ? CursorSample(CursorPresence::visible(point), arrived - late, arrived, offset)
                           : CursorSample(CursorPresence::visible(point), arrived, arrived, std::nullopt);
        };
        const auto send = [&](NormalizedPoint point) {
            const CursorSample sample = sampleOf(point, s.h.clock.now());
            mirror.receive(sample);
            s.arrive(sample);
            ++sent;
        };
        // The playout's presence at this refresh, if the surface's link gave one.
        std::optional<CursorPresence> played;
        const auto tick = [&] {
            const bool ticked = s.tick(refresh);
            if (ticked && mirror.isTicking()) {
                played = mirror.frame(RefreshTick{s.h.clock.now(), refresh}).presence;
            }
            return ticked;
        };
        send({0.2, 0.2});
        // Two seconds without a picture: the cursor comes to rest and the link stops.
        for (int i = 0; i < 120; ++i) {
            s.h.clock.advance(refresh);
            tick();
        }
        ASSERT_TRUE(s.link->paused);
        ASSERT_EQ(s.cursor().frame, TickedSurface::frameAt({0.2, 0.2}));

        // The positions arrive between refreshes, two to a refresh, 3 ms after one and 3 ms before the next.
        const NormalizedPoint last{0.2 + 0.01 * c.positions, 0.3};
        MonotonicInstant nextRefresh = s.h.clock.now() + refresh;
        s.h.clock.advance(TimeSpan::milliseconds(std::int64_t{3}));
        for (int p = 1; p <= c.positions; ++p) {
            send({0.2 + 0.01 * p, 0.3});
            const bool refreshComesNext = s.h.clock.now() + samplePeriod > nextRefresh || p == c.positions;
            if (!refreshComesNext) {
                s.h.clock.advance(samplePeriod);
                continue;
            }
            const ViewRect before = s.cursor().frame;
            const std::size_t paintsBefore = s.paints();
            s.h.clock.advance(nextRefresh - s.h.clock.now());
            played.reset();
            ASSERT_TRUE(tick()) << "no refresh came for position " << p;
            nextRefresh = nextRefresh + refresh;
            ASSERT_TRUE(played && played->point());
            EXPECT_EQ(s.cursor().frame, TickedSurface::frameAt(*played->point())) << "position " << p;
            EXPECT_NE(s.cursor().frame, before) << "position " << p << " was not drawn at the refresh after it";
            EXPECT_GT(s.paints(), paintsBefore) << "position " << p;
            s.h.clock.advance(TimeSpan::milliseconds(std::int64_t{3}));
        }
        if (c.positions == 1) {
            // After a rest the path's last point lies far back: the next refresh shows nearly all the move.
            EXPECT_GT(s.cursor().frame.x - TickedSurface::frameAt({0.2, 0.2}).x,
                      0.9 * (TickedSurface::frameAt(last).x - TickedSurface::frameAt({0.2, 0.2}).x));
        }
        // The newest position itself is drawn once its playout delay, at most a refresh, has passed.
        s.h.clock.advance(nextRefresh - s.h.clock.now());
        tick();
        s.h.clock.advance(refresh);
        tick();
        EXPECT_EQ(s.cursor().frame, TickedSurface::frameAt(last));
    }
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
