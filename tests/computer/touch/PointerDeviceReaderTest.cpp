/*
 * Drives a PointerDeviceReader with touch contacts, wheel steps, coasts and pinch scales, and
 * compares the LocalInput values it returns. The reader keeps held buttons, the last pinch scale
 * and a running coast between calls, so the order of calls within a test matters. Time comes in as
 * made-up instants, which makes coasts exactly repeatable. The last test checks the release
 * velocity that ScrollMomentum works out from recent touch locations.
 */
#include "computer/touch/PointerDeviceReader.h"
#include "computer/touch/ScrollMomentum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ov::pointer_device_reader_test {
namespace {

using Reader = PointerDeviceReader;
const Reader::Place readerPlace{100, 200, {}};
MonotonicInstant readerAt(double milliseconds) { return MonotonicInstant(0) + TimeSpan::milliseconds(milliseconds); }

LocalInput readerMoved() { return LocalInput(LocalInput::Moved{}, 100, 200); }
LocalInput readerDown(DesktopPointerButton b) { return LocalInput(LocalInput::ButtonDown{b}, 100, 200); }
LocalInput readerUp(DesktopPointerButton b) { return LocalInput(LocalInput::ButtonUp{b}, 100, 200); }
// dx is in thousandths of a pixel, so 9901 means 9.901 pixels.
LocalInput coastScroll(std::int32_t dx, MomentumPhase momentum) {
    return LocalInput(LocalInput::Scroll{DesktopScroll{DesktopScrollUnit::pixel, dx, 0, std::nullopt, momentum}}, 100, 200);
}

constexpr auto kLeft = DesktopPointerButton::left;
constexpr auto kRight = DesktopPointerButton::right;

TEST(PointerDeviceReaderTest, ButtonsAndThousandths) {
    EXPECT_EQ(Reader::button(0), std::nullopt);
    EXPECT_EQ(Reader::button(6), std::nullopt);
    EXPECT_EQ(Reader::button(3), DesktopPointerButton::middle);
    // Halves round away from zero, and huge finite amounts clamp to 10,000,000 either way. NaN and
    // infinity give 0 instead of clamping.
    const std::pair<double, std::int32_t> amounts[] = {
        {0.0005, 1}, {-0.0005, -1}, {0.0004, 0}, {20'000, 10'000'000}, {-1e300, -10'000'000},
        {std::nan(""), 0}, {INFINITY, 0},
    };
    for (const auto& [amount, expected] : amounts) {
        EXPECT_EQ(Reader::thousandths(amount), expected) << amount;
    }
    const auto wheel = Reader::wheel(25, 0, readerPlace);
    const auto& scroll = std::get<LocalInput::Scroll>(wheel.action).scroll;
    EXPECT_EQ(scroll.unit, DesktopScrollUnit::line);
    EXPECT_EQ(scroll.dx, 2500);
    EXPECT_EQ(scroll.phase, std::nullopt);
}

TEST(PointerDeviceReaderTest, ContactsPressAndReleaseTheDifference) {
    Reader reader;
    // The move comes before the press, so the button goes down at the new place.
    EXPECT_EQ(reader.contact(TouchStage::began, {kLeft}, readerPlace),
              (std::vector<LocalInput>{readerMoved(), readerDown(kLeft)}));
    EXPECT_EQ(reader.held, std::vector<DesktopPointerButton>{kLeft});

    reader = Reader{};
    reader.held = {kRight};
    // Right is already held, so just left is pressed. It joins the end of held, which keeps press
    // order and not the order of the contact's list.
    EXPECT_EQ(reader.contact(TouchStage::moved, {kLeft, kRight}, readerPlace),
              (std::vector<LocalInput>{readerMoved(), readerDown(kLeft)}));
    EXPECT_EQ(reader.held, (std::vector<DesktopPointerButton>{kRight, kLeft}));

    reader = Reader{};
    reader.held = {kLeft};
    reader.coast(1000, 0, readerPlace, readerAt(0));
    // This tick sends the began scroll. Without it the later contact would have no ended scroll to
    // send.
    reader.advance(readerAt(10));
    // An ended contact releases the buttons it still lists.
    EXPECT_EQ(reader.contact(TouchStage::ended, {kLeft}, readerPlace),
              (std::vector<LocalInput>{readerMoved(), readerUp(kLeft)}));
    EXPECT_TRUE(reader.held.empty());
    EXPECT_TRUE(reader.isCoasting()) << "lifting does not stop a coast";
    EXPECT_EQ(reader.contact(TouchStage::began, {}, readerPlace),
              (std::vector<LocalInput>{coastScroll(0, MomentumPhase::ended), readerMoved()}))
        << "touching again cuts the coast short";
    EXPECT_FALSE(reader.isCoasting());
}

TEST(PointerDeviceReaderTest, ACoastBeginsChangesAndEnds) {
    Reader reader;
    // 50 per second is the least speed that coasts, yet a slower call still stores its place.
    reader.coast(49.9, 0, readerPlace, readerAt(0));
    EXPECT_FALSE(reader.isCoasting());
    EXPECT_EQ(reader.coastPlace, readerPlace);
    reader.coast(50, 0, readerPlace, readerAt(0));
    EXPECT_TRUE(reader.isCoasting());
    EXPECT_TRUE(reader.stopCoasting().empty()) << "no ended scroll before a began one";
    EXPECT_FALSE(reader.isCoasting());

    reader.coast(1000, 0, readerPlace, readerAt(0));
    // No time has passed, so nothing is sent and the began phase is kept for the next tick.
    EXPECT_TRUE(reader.advance(readerAt(0)).empty());
    // 1000 per second is 1 per millisecond. Decaying by 0.998 each millisecond leaves 0.998^10 =
    // 0.98018 after 10 ms, and the distance covered is about 9.901.
    EXPECT_EQ(reader.advance(readerAt(10)), std::vector<LocalInput>{coastScroll(9901, MomentumPhase::began)});
    EXPECT_DOUBLE_EQ(reader.momentum->velocity.x, 0.9801790433519494);
    const auto next = reader.advance(readerAt(20));
    ASSERT_EQ(next.size(), 1U);
    EXPECT_EQ(std::get<LocalInput::Scroll>(next[0].action).scroll.momentum, MomentumPhase::changed);

    // Played on, the coast ends with one ended scroll after about 1.5 s of played time.
    double now = 20;
    std::vector<LocalInput> last;
    // The 5000 bound keeps a coast that never ends from hanging the test.
    while (reader.isCoasting() && now < 5000) {
        now += 16;
        last = reader.advance(readerAt(now));
    }
    EXPECT_GT(now, 1400);
    EXPECT_LT(now, 1600);
    ASSERT_EQ(last.size(), 2U);
    EXPECT_EQ(last[1], coastScroll(0, MomentumPhase::ended));
}

TEST(PointerDeviceReaderTest, PinchDeltasFollowThePreviousScale) {
    Reader reader;
    const auto delta = [&](GesturePhase phase, double scale) {
        return std::get<LocalInput::Magnify>(reader.pinch(phase, scale, readerPlace).action).delta;
    };
    // The delta is the new scale over the previous one, minus 1: 1.2 / 1 gives 0.2, then 1.32 /
    // 1.2 gives 0.1.
    EXPECT_NEAR(delta(GesturePhase::began, 1.2), 0.2, 1e-12);
    EXPECT_NEAR(delta(GesturePhase::changed, 1.32), 0.1, 1e-12);
    EXPECT_EQ(delta(GesturePhase::changed, 0), -1);
    // A previous scale of 0 cannot be divided by, so the delta is 0 and 0.5 becomes the new base.
    EXPECT_EQ(delta(GesturePhase::changed, 0.5), 0);
    EXPECT_EQ(reader.scale, 0.5);
    // Tripling would give 2, but a delta stops at 1.
    EXPECT_EQ(delta(GesturePhase::began, 3), 1);
    reader.release();
    EXPECT_EQ(reader, Reader{});
}

TEST(ScrollMomentumTest, ReleaseVelocityLooksBackFiftyMilliseconds) {
    const auto location = [](double x, double ms) { return TouchLocation{x, 0, readerAt(ms)}; };
    const std::vector<TouchLocation> one{location(0, 0)};
    EXPECT_EQ(ScrollMomentum::releaseVelocity(one, readerAt(0)), (StageVector{0, 0}));
    EXPECT_EQ(ScrollMomentum::releaseVelocity({}, readerAt(0)), (StageVector{0, 0}));
    // 10 points in the 20 ms between the locations is 0.5 per millisecond; the wait until the lift
    // is not counted.
    const std::vector<TouchLocation> quick{location(0, 0), location(10, 20)};
    EXPECT_EQ(ScrollMomentum::releaseVelocity(quick, readerAt(30)), (StageVector{0.5, 0}));
    EXPECT_EQ(ScrollMomentum::releaseVelocity(quick, readerAt(71)), (StageVector{0, 0})) << "rested before lifting";
    // The first location is 60 ms old and drops out, and one location alone gives no velocity.
    const std::vector<TouchLocation> slow{location(0, 0), location(10, 60)};
    EXPECT_EQ(ScrollMomentum::releaseVelocity(slow, readerAt(60)), (StageVector{0, 0}));
    const std::vector<TouchLocation> edge{location(0, 10), location(10, 60)};
    EXPECT_EQ(ScrollMomentum::releaseVelocity(edge, readerAt(60)), (StageVector{0.2, 0})) << "exactly 50 ms back counts";
}

} // namespace
} // namespace ov::pointer_device_reader_test
