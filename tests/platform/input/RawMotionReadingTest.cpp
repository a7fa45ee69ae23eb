// How raw motion events become the motion a person made: relative devices as they come, absolute
// devices by the difference from their own last place, and the X server's test device told apart
// between its moves and its placements by where the pointer lands.

#include "platform/input/RawMotionReading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::raw_motion_reading_test {
namespace {

constexpr int mouse = 6;
constexpr int tablet = 9;
constexpr int xtest = 4;

RawMotionReading reading() {
    RawMotionReading r;
    RawMotionDevice absolute{RawMotionDevice::Kind::absolute, 1000, 500, 2000, 1000};
    r.setDevices({{mouse, RawMotionDevice{}}, {tablet, absolute}, {xtest, RawMotionDevice{RawMotionDevice::Kind::xtest}}});
    r.pointerIs({640, 400});
    return r;
}

struct Event {
    int device;
    RawAxes axes;
    std::optional<StageVector> pointerAfter;
    std::optional<StageVector> motion;
};

struct Transcript {
    const char* what;
    std::vector<Event> events;
};

class RawMotion : public ::testing::TestWithParam<Transcript> {};

TEST_P(RawMotion, becomesTheMotionThePersonMade) {
    RawMotionReading r = reading();
    int index = 0;
    for (const Event& event : GetParam().events) {
        EXPECT_EQ(r.motion(event.device, event.axes, event.pointerAfter), event.motion) << "event " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transcripts, RawMotion,
    ::testing::Values(
        Transcript{"aMouseAsItComes",
                   {{mouse, {3, -2}, {}, StageVector{3, -2}},
                    {mouse, {5, {}}, {}, StageVector{5, 0}},
                    {mouse, {0, 0}, {}, std::nullopt},
                    {mouse, {}, {}, std::nullopt}}},
        Transcript{"anUnknownDeviceAsAMouse", {{42, {-1, 7}, {}, StageVector{-1, 7}}}},
        Transcript{"aTabletByItsOwnLastPlaceScaledToTheScreen",
                   {{tablet, {100, 100}, {}, std::nullopt},
                    {tablet, {150, 100}, {}, StageVector{100, 0}},
                    {tablet, {160, {}}, {}, StageVector{20, 0}},
                    {tablet, {{}, 90}, {}, StageVector{0, -20}}}},
        // xdotool mousemove_relative, the pointer moving freely, held (put back between moves) or
        // stopped at the screen's right edge.
        Transcript{"theTestDevicesMoves",
                   {{xtest, {8, 0}, StageVector{648, 400}, StageVector{8, 0}},
                    {xtest, {8, 0}, StageVector{648, 400}, StageVector{8, 0}},
                    {xtest, {-8, 3}, StageVector{640, 403}, StageVector{-8, 3}},
                    {xtest, {8, 0}, StageVector{1279, 400}, StageVector{8, 0}},
                    {xtest, {8, 0}, StageVector{1279, 400}, StageVector{8, 0}}}},
        // XTestFakeMotionEvent: the pointer lands on the event's values.
        Transcript{"theTestDevicesPlacements",
                   {{xtest, {100, 100}, StageVector{100, 100}, std::nullopt},
                    {xtest, {400, 180}, StageVector{400, 180}, std::nullopt},
                    {xtest, {5, 0}, StageVector{405, 180}, StageVector{5, 0}}}},
        // Several events read at once: the pointer is read after the last of them.
        Transcript{"theTestDevicesEventsReadLate",
                   {{xtest, {300, 300}, StageVector{310, 300}, std::nullopt},
                    {xtest, {310, 300}, StageVector{310, 300}, std::nullopt},
                    {xtest, {8, 0}, StageVector{326, 300}, StageVector{8, 0}},
                    {xtest, {8, 0}, StageVector{326, 300}, StageVector{8, 0}}}},
        Transcript{"theTestDeviceWithoutThePointerAsAMouse", {{xtest, {8, 0}, {}, StageVector{8, 0}}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RawMotionReading, anAbsoluteDeviceListedAgainStartsFromItsNextPlace) {
    RawMotionReading r = reading();
    EXPECT_EQ(r.motion(tablet, {100, 100}), std::nullopt);
    r.setDevices({{mouse, RawMotionDevice{}}});
    r.setDevices({{tablet, RawMotionDevice{RawMotionDevice::Kind::absolute, 1000, 500, 2000, 1000}}});
    EXPECT_EQ(r.motion(tablet, {900, 100}), std::nullopt);
    EXPECT_EQ(r.motion(tablet, {901, 100}), (StageVector{2, 0}));
    EXPECT_TRUE(reading().needsPointer(xtest));
    EXPECT_FALSE(reading().needsPointer(mouse));
}

} // namespace
} // namespace ov::raw_motion_reading_test
