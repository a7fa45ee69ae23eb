// The desktop's screen saver held off over a session bus of the test's own: with a desktop that
// offers org.freedesktop.ScreenSaver (played by the test), with none, and without a bus.

#include "platform/power/DesktopScreenSaverInhibitor.h"

#include "platform/integration/FakeScreenSaver.h"
#include "platform/integration/PrivateBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ov::desktop_screen_saver_inhibitor_test {
namespace {

using testing::FakeScreenSaver;

// Each test gets a message bus of its own, so a service name taken in one test cannot answer in
// another. GoogleTest leaves the test body out after a skip or a fatal failure in SetUp, so the
// bodies use `bus` without a null check.
class ScreenSaverBus : public ::testing::Test {
protected:
    void SetUp() override {
        const auto daemon = testing::findDbusDaemon();
        if (!daemon) {
            GTEST_SKIP() << "dbus-daemon is not installed (package dbus): the desktop's screen saver is not tried";
        }
        bus = std::make_unique<testing::PrivateBus>(*daemon);
        ASSERT_FALSE(bus->address().empty()) << "the private message bus did not start";
    }
    std::unique_ptr<testing::PrivateBus> bus;
};

using Calls = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Plain pairs let a test compare the whole call history at once, order and count included.
Calls callsOf(const FakeScreenSaver& desktop) {
    Calls calls;
    for (const auto& call : desktop.calls()) {
        calls.emplace_back(call.member, call.arguments);
    }
    return calls;
}

TEST_F(ScreenSaverBus, EachInhibitionGetsACookieThatIsGivenBackOnce) {
    FakeScreenSaver desktop(bus->address());
    ASSERT_TRUE(desktop.isReady());
    DesktopScreenSaverInhibitor inhibitor("Orvane", bus->address());
    const auto first = inhibitor.inhibit("Orvane session");
    const auto second = inhibitor.inhibit("Orvane session");
    ASSERT_TRUE(first.cookie) << first.failure;
    ASSERT_TRUE(second.cookie) << second.failure;
    EXPECT_NE(*first.cookie, *second.cookie);
    EXPECT_EQ(inhibitor.heldCount(), 2U);

    // uninhibit runs four times here, but the desktop may hear only two UnInhibit calls, one for
    // each cookie it gave. The repeat and the unknown number have to stop inside the inhibitor,
    // which the exact list at the end checks.
    inhibitor.uninhibit(*first.cookie);
    inhibitor.uninhibit(*first.cookie);  // given back once only
    inhibitor.uninhibit(999);            // never handed out
    EXPECT_EQ(desktop.held(), std::vector<std::uint32_t>{*second.cookie});
    inhibitor.uninhibit(*second.cookie);
    EXPECT_TRUE(desktop.held().empty());
    EXPECT_EQ(inhibitor.heldCount(), 0U);
    EXPECT_EQ(callsOf(desktop), (Calls{{"Inhibit", {"Orvane", "Orvane session"}},
                                       {"Inhibit", {"Orvane", "Orvane session"}},
                                       {"UnInhibit", {std::to_string(*first.cookie)}},
                                       {"UnInhibit", {std::to_string(*second.cookie)}}}));
}

TEST_F(ScreenSaverBus, WithoutADesktopThatOffersItThereIsNoCookieAndTheBusSaysWhy) {
    DesktopScreenSaverInhibitor inhibitor("Orvane", bus->address());
    const auto answer = inhibitor.inhibit("Orvane session");
    EXPECT_FALSE(answer.cookie);
    EXPECT_FALSE(answer.failure.empty());
    EXPECT_EQ(inhibitor.heldCount(), 0U);

    // A desktop that comes later is found at the next inhibition.
    FakeScreenSaver desktop(bus->address());
    // The inhibitor is the one that has just failed, so a failure may not be remembered as final.
    ASSERT_TRUE(desktop.isReady());
    const auto later = inhibitor.inhibit("Orvane session");
    EXPECT_TRUE(later.cookie) << later.failure;
}

// Needs no fixture: nothing is started, so it also runs where dbus-daemon is missing.
TEST(DesktopScreenSaverInhibitorWithoutBus, ANonexistentBusIsSaidAndNothingIsHeld) {
    DesktopScreenSaverInhibitor inhibitor("Orvane", "unix:path=/nonexistent/orvane/session-bus");
    const auto answer = inhibitor.inhibit("Orvane session");
    EXPECT_FALSE(answer.cookie);
    // rfind from position 0 can match only at the very start, so 0 means the failure begins with
    // this text.
    EXPECT_EQ(answer.failure.rfind("no session bus: ", 0), 0U) << answer.failure;
    // No cookie was given, so this has nothing to end and the count stays 0.
    inhibitor.uninhibit(1);
    EXPECT_EQ(inhibitor.heldCount(), 0U);
}

} // namespace
} // namespace ov::desktop_screen_saver_inhibitor_test
