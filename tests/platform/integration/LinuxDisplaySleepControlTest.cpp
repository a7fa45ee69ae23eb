// Putting the screens to sleep on an X server of the test's own (Xvfb), and where there is none;
// what counts as a person's input there.

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/RunNow.h"
#include "platform/TemporaryFolder.h"
#include "platform/power/LinuxDisplaySleepControl.h"
#include "platform/store/JsonDocumentFile.h"
#include "rendering/support/XvfbScreen.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>
// Xlib's macros (None among them) would break GoogleTest's headers: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/dpms.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace ov::linux_display_sleep_control_test {
namespace {

struct ControlFixture {
    explicit ControlFixture(std::optional<std::string> display)
        : log(std::make_shared<RecordingLogSink>()),
          control(std::make_unique<WakeCallListener>(context.get_executor(),
                                                     std::make_shared<JsonDocumentFile>(folder.path() / "d.json"),
                                                     std::make_shared<WakeCallSources>(), *log),
                  *log, WakeAddressReader(), std::move(display)) {}

    std::vector<std::string> warnings() const {
        std::vector<std::string> lines;
        for (const auto& entry : log->entries()) {
            if (entry.level == LogLevel::warning) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }

    testing::TemporaryFolder folder;
    asio::io_context context;
    std::shared_ptr<RecordingLogSink> log;
    LinuxDisplaySleepControl control;
};

TEST(LinuxDisplaySleepControl, WithoutAnXDisplayTheScreensCannotSleepAndTheLogSaysWhyOnce) {
    ControlFixture fixture(std::string(":9971"));  // no server there
    EXPECT_FALSE(testing::runNow(fixture.control.sleepScreens()));
    EXPECT_FALSE(testing::runNow(fixture.control.sleepScreens()));
    EXPECT_EQ(fixture.warnings(),
              std::vector<std::string>{"the screens could not be put to sleep: there is no X display"});
    EXPECT_FALSE(testing::runNow(fixture.control.secondsSinceLocalInput()));
}

TEST(LinuxDisplaySleepControl, SleepsTheScreensWhereTheServerHasPowerManagement) {
    const std::string xvfb = xvfbtest::onPath("Xvfb");
    xvfbtest::VirtualScreen screen;
    if (xvfb.empty() || !screen.start(xvfb)) {
        GTEST_SKIP() << "no Xvfb could be started (package xvfb)";
    }
    ControlFixture fixture(screen.display());
    ::Display* watcher = XOpenDisplay(screen.display().c_str());
    ASSERT_NE(watcher, nullptr);
    // Lighting the screens resets the server's idle time, and input posted through XTest moves the
    // pointer and types, yet neither is a person at this machine: no input is known.
    XResetScreenSaver(watcher);
    XTestFakeRelativeMotionEvent(watcher, 40, 30, 0);
    XTestFakeKeyEvent(watcher, XKeysymToKeycode(watcher, XK_space), True, 0);
    XTestFakeKeyEvent(watcher, XKeysymToKeycode(watcher, XK_space), False, 0);
    XSync(watcher, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(testing::runNow(fixture.control.secondsSinceLocalInput()));

    int eventBase = 0;
    int errorBase = 0;
    const bool capable = DPMSQueryExtension(watcher, &eventBase, &errorBase) && DPMSCapable(watcher);
    const bool slept = testing::runNow(fixture.control.sleepScreens());
    if (!capable) {
        XCloseDisplay(watcher);
        EXPECT_FALSE(slept);
        EXPECT_EQ(fixture.warnings(), std::vector<std::string>{"the screens could not be put to sleep: the X server "
                                                               "has no display power management"});
        GTEST_SKIP() << "this Xvfb has no display power management: sleeping is refused, as checked";
    }
    EXPECT_TRUE(slept);
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    ASSERT_TRUE(DPMSInfo(watcher, &level, &enabled));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(level, DPMSModeOff);
    XCloseDisplay(watcher);
}

} // namespace
} // namespace ov::linux_display_sleep_control_test
