#include "computer/core/windows/WindowRecords.h"

#include "WindowSamples.h"

#include <gtest/gtest.h>
#include <limits>

namespace ov::computer::window_records_test {
namespace {

using namespace samples;
using namespace WindowGeometry;

constexpr auto big = std::numeric_limits<std::int64_t>::max();

TEST(WindowGeometry, Closeness) {
    const auto a = frame(100, 100, 400, 300);
    EXPECT_TRUE(isClose(a, frame(102, 98, 400, 300)));
    EXPECT_TRUE(isClose(a, frame(98, 102, 404, 296)));
    EXPECT_FALSE(isClose(a, frame(103, 100, 400, 300)));
    EXPECT_FALSE(isClose(a, frame(100, 100, 403, 300)));
    EXPECT_EQ(isClose(a, frame(100, 97, 400, 300)), isClose(frame(100, 97, 400, 300), a));
    // Far edges past the 64-bit range saturate instead of wrapping into a false match.
    EXPECT_FALSE(isClose(frame(big - 1, 0, 10, 10), frame(-big, 0, 10, 10)));
    EXPECT_TRUE(isClose(frame(big - 10, 0, 100, 10), frame(big - 10, 0, 90, 10)));
}

TEST(WindowGeometry, ScreenOfAWindow) {
    const std::vector<ScreenArea> screens{ownScreen(), displayScreen()};
    struct Case {
        const char* what;
        DesktopRect window;
        std::optional<std::uint32_t> screen;
    };
    const Case cases[] = {
        {"centre inside", frame(100, 100, 400, 300), 1},
        {"centre on the shared edge goes right", frame(1820, 100, 200, 200), 2},
        {"largest overlap", frame(1000, 950, 1400, 400), 1},
        {"outside everything", frame(5000, 5000, 10, 10), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = screen(c.window, screens);
        EXPECT_EQ(found ? std::optional(found->display.rawValue) : std::nullopt, c.screen) << c.what;
    }
    // Equal overlap with two screens, centre on neither: the earlier one.
    const std::vector<ScreenArea> apart{screenArea(1, frame(0, 0, 100, 100)), screenArea(2, frame(200, 0, 100, 100))};
    EXPECT_EQ(screen(frame(50, 0, 200, 50), apart)->display, SystemDisplayID{1});
    EXPECT_FALSE(isOn(frame(0, 0, 10, 10), frame(0, 0, 0, 100)));
    EXPECT_EQ(overlapArea(frame(0, 0, 10, 10), frame(5, 5, 10, 10)), 25);
    EXPECT_EQ(overlapArea(frame(0, 0, 10, 10), frame(10, 0, 10, 10)), 0);
    EXPECT_EQ(overlapArea(frame(-big, -big, big, big), frame(-big, -big, big, big)), big) << "saturates";
}

TEST(WindowGeometry, ClampShiftAndShare) {
    EXPECT_EQ(clamp(frame(-50, 10, 3000, 200), frame(0, 25, 1920, 1055)), frame(0, 25, 1920, 200));
    EXPECT_EQ(clamp(frame(1800, 1000, 400, 300), frame(0, 25, 1920, 1055)), frame(1520, 780, 400, 300));

    EXPECT_EQ(share(0, 5, 10), 0);
    EXPECT_EQ(share(101, 5, 0), 50);
    EXPECT_EQ(share(100, 1, 3), 33);
    EXPECT_EQ(share(100, 5, 2), 100);
    EXPECT_EQ(share(100, -5, 2), 0);
    EXPECT_EQ(share(3, 1, 2), 2) << "halves round away from zero";

    const auto oldArea = frame(0, 0, 1000, 800);
    const auto newArea = frame(2000, 0, 1501, 1000);
    // Filled the old area: takes the new one whole.
    EXPECT_EQ(shifted(frame(1, 1, 999, 798), oldArea, newArea), newArea);
    // As wide as the old area but shorter: centred horizontally, truncated.
    EXPECT_EQ(shifted(frame(0, 100, 1000, 400), oldArea, newArea), frame(2250, 150, 1000, 400));
    // Keeps its share of the free room.
    EXPECT_EQ(shifted(frame(300, 0, 200, 200), oldArea, newArea), frame(2000 + 488, 0, 200, 200));
}

TEST(WindowGeometry, ReturnedPlacement) {
    const auto placement = RememberedPlacement::of(frame(2020, 100, 800, 600), frame(1920, 0, 1440, 900));
    EXPECT_EQ(placement, (RememberedPlacement{{100, 100}, {800, 600}, {1440, 900}}));
    // Same size: no scaling.
    EXPECT_EQ(returned(placement, screenArea(7, frame(-1440, 0, 1440, 900))), frame(-1340, 100, 800, 600));
    // Twice the size: offset and size scale, then the visible frame clamps.
    EXPECT_EQ(returned(placement, screenArea(7, frame(0, 0, 2880, 1800))), frame(200, 200, 1600, 1200));
    EXPECT_EQ(returned({{2000, 100}, {800, 600}, {1440, 900}}, screenArea(7, frame(0, 0, 2880, 1800))),
              frame(1280, 200, 1600, 1200));
    // A remembered screen of no size is not scaled, nor clamped.
    EXPECT_EQ(returned({{10, 10}, {5000, 50}, {0, 0}}, screenArea(7, frame(0, 0, 100, 100))), frame(10, 10, 5000, 50));
    // Scaled values beyond the 64-bit range saturate rather than overflow.
    const auto far = returned({{big, big}, {big, big}, {1, 1}}, screenArea(7, frame(0, 0, 2, 2), 0));
    EXPECT_EQ(far, frame(0, 0, 2, 2));
}

TEST(WindowIndex, FirstListingWins) {
    const std::vector<ListedWindow> windows{window(5, 10, frame(0, 0, 10, 10)), window(5, 10, frame(50, 50, 10, 10)),
                                            window(5, 11, frame(90, 90, 10, 10))};
    const auto index = currentWindows(windows);
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at(WindowIdentity{5, 10}).frame, frame(0, 0, 10, 10));
}

} // namespace
} // namespace ov::computer::window_records_test
