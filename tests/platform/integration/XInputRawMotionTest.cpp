// The mouse's own motion read from an X server of the test's own (Xvfb), moved through XTest as a
// pointing device moves it: relative moves come through whole, also when the pointer stands at the
// screen's edge and does not move; warps of the pointer and XTest's placements are no motion.

#include "platform/input/XInputRawMotion.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "rendering/support/XvfbScreen.h"

// gtest before Xlib, whose None and Bool macros break gtest's own names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace ov::x_input_raw_motion_test {
namespace {

class XInputMotion : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = xvfbtest::onPath("Xvfb");
        if (xvfb.empty() || !screen.start(xvfb, "1280x800x24")) {
            GTEST_SKIP() << "no Xvfb could be started (package xvfb): the mouse's raw motion is not checked";
        }
        motion = XInputRawMotion::open(log, screen.display());
        ASSERT_NE(motion, nullptr) << "the X server offers no raw motion";
        mouse = XOpenDisplay(screen.display().c_str());
        ASSERT_NE(mouse, nullptr);
    }

    void TearDown() override {
        motion.reset();
        if (mouse != nullptr) {
            XCloseDisplay(mouse);
        }
    }

    /// What the source took after `act`, summed until nothing more comes for a while.
    std::optional<StageVector> after(const std::function<void()>& act) {
        act();
        XSync(mouse, False);
        std::optional<StageVector> sum;
        for (int quiet = 0; quiet < 5;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (const auto taken = motion->take()) {
                sum = StageVector{(sum ? sum->x : 0) + taken->x, (sum ? sum->y : 0) + taken->y};
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        return sum;
    }
    void moveBy(int dx, int dy) { XTestFakeRelativeMotionEvent(mouse, dx, dy, CurrentTime); }
    void warpTo(int x, int y) { XWarpPointer(mouse, 0, DefaultRootWindow(mouse), 0, 0, 0, 0, x, y); }
    int pointerX() {
        ::Window root = 0;
        ::Window child = 0;
        int x = 0;
        int y = 0;
        int wx = 0;
        int wy = 0;
        unsigned int mask = 0;
        XQueryPointer(mouse, DefaultRootWindow(mouse), &root, &child, &x, &y, &wx, &wy, &mask);
        return x;
    }

    xvfbtest::VirtualScreen screen;
    RecordingLogSink log;
    std::unique_ptr<XInputRawMotion> motion;
    ::Display* mouse = nullptr;
};

TEST_F(XInputMotion, RelativeMovesComeThroughAndWarpsAndPlacementsDoNot) {
    after([&] { warpTo(640, 400); });
    struct Step {
        const char* what;
        std::function<void()> act;
        std::optional<StageVector> motion;
    };
    const Step steps[] = {
        {"a move to the right", [&] { moveBy(8, 0); }, StageVector{8, 0}},
        {"a move up and left", [&] { moveBy(-3, -5); }, StageVector{-3, -5}},
        {"a warp", [&] { warpTo(100, 100); }, std::nullopt},
        {"an XTest placement", [&] { XTestFakeMotionEvent(mouse, -1, 400, 180, CurrentTime); }, std::nullopt},
        {"thirty moves at once", [&] { for (int i = 0; i < 30; ++i) moveBy(8, 0); }, StageVector{240, 0}},
        {"a warp between moves", [&] { moveBy(8, 0); warpTo(640, 400); moveBy(8, 0); }, StageVector{16, 0}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(after(step.act), step.motion) << step.what;
    }
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(XInputMotion, PushesAtTheScreensEdgeComeThroughWhileThePointerStandsThere) {
    after([&] { warpTo(1279, 400); });
    EXPECT_EQ(after([&] { moveBy(8, 0); moveBy(8, 0); }), (StageVector{16, 0}));
    EXPECT_EQ(pointerX(), 1279);
}

} // namespace
} // namespace ov::x_input_raw_motion_test
