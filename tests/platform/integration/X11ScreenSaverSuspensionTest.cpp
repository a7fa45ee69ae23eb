// The X server's screen saver suspended on an X server of the test's own (Xvfb): while a
// suspension is held the screen saver does not come on, however short its time-out; once the
// last one ends it does. And where there is no X server.

#include "platform/power/X11ScreenSaverSuspension.h"

#include "rendering/support/XvfbScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
// Xlib's macros (None among them) would break GoogleTest's headers: they come last.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace ov::x11_screen_saver_suspension_test {
namespace {

using namespace std::chrono_literals;

/// The test's own view of the server's screen saver, with a time-out of one second.
class SaverWatch {
public:
    explicit SaverWatch(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        if (x_ != nullptr) {
            XSetScreenSaver(x_, 1, 0, DontPreferBlanking, AllowExposures);
            XResetScreenSaver(x_);
            XSync(x_, False);
        }
    }
    ~SaverWatch() {
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
    }
    SaverWatch(const SaverWatch&) = delete;
    SaverWatch& operator=(const SaverWatch&) = delete;

    bool isOpen() const { return x_ != nullptr; }
    bool isSaverOn() {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        bool on = false;
        if (info != nullptr && XScreenSaverQueryInfo(x_, DefaultRootWindow(x_), info) != 0) {
            on = info->state == ScreenSaverOn;
        }
        XFree(info);
        return on;
    }
    /// Whether the saver comes on within `limit` (a real-time wait).
    bool comesOnWithin(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (isSaverOn()) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return isSaverOn();
    }
    void reset() {
        XResetScreenSaver(x_);
        XSync(x_, False);
    }

private:
    ::Display* x_;
};

TEST(X11ScreenSaverSuspension, WithoutAnXServerNothingIsSuspendedAndTheReasonIsGiven) {
    X11ScreenSaverSuspension suspension(std::string(":9972"));  // no server there
    EXPECT_EQ(suspension.suspend(), std::optional<std::string>("there is no X display"));
    EXPECT_EQ(suspension.heldCount(), 0U);
    suspension.resume();  // nothing held: nothing happens
    EXPECT_EQ(suspension.heldCount(), 0U);
}

TEST(X11ScreenSaverSuspension, TheSaverStaysOffWhileAnySuspensionIsHeld) {
    const std::string xvfb = xvfbtest::onPath("Xvfb");
    xvfbtest::VirtualScreen screen;
    if (xvfb.empty() || !screen.start(xvfb)) {
        GTEST_SKIP() << "no Xvfb could be started (package xvfb)";
    }
    SaverWatch watch(screen.display());
    ASSERT_TRUE(watch.isOpen());
    ASSERT_TRUE(watch.comesOnWithin(10s)) << "the server's screen saver does not come on by itself";
    watch.reset();

    X11ScreenSaverSuspension suspension(screen.display());
    ASSERT_EQ(suspension.suspend(), std::nullopt);
    ASSERT_EQ(suspension.suspend(), std::nullopt);
    EXPECT_EQ(suspension.heldCount(), 2U);
    EXPECT_FALSE(watch.comesOnWithin(2500ms)) << "suspended twice";
    suspension.resume();
    EXPECT_FALSE(watch.comesOnWithin(2500ms)) << "one suspension is still held";
    suspension.resume();
    EXPECT_EQ(suspension.heldCount(), 0U);
    EXPECT_TRUE(watch.comesOnWithin(10s)) << "the last suspension ended";
    suspension.resume();  // one more than held: nothing
}

} // namespace
} // namespace ov::x11_screen_saver_suspension_test
