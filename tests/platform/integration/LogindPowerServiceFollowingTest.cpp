// The power port following systemd-logind from one process to the next, and the desktop's screen
// saver beside the session's lock hint, on a private D-Bus daemon on which the test plays both.

#include "platform/integration/FakeScreenSaver.h"
#include "platform/integration/LogindBus.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>

namespace ov::logind_power_service_following_test {
namespace {

using testing::connectTo;
using testing::FakeInhibitor;
using testing::FakeLogind;
using testing::findDbusDaemon;
using testing::PrivateBus;
using namespace testing::logind;

// A logind that restarts (a package upgrade does it) owns its name from another process: the new
// one is asked again and heard from then on.
TEST_F(LogindBus, ARestartedLogindIsReadAgainAndHeardFromThenOn) {
    auto logind = std::make_unique<FakeLogind>(bus->address(), true, false);
    ASSERT_TRUE(logind->isReady());
    const auto service = power();
    ASSERT_TRUE(service->followsSession());
    auto events = service->events();

    // The new logind finds the session locked meanwhile.
    logind.reset();
    logind = std::make_unique<FakeLogind>(bus->address(), true, true);
    ASSERT_TRUE(logind->isReady());
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenLocked) << "the session was not read again";
    const auto delays = [&] {
        const auto inhibitors = logind->inhibitors();
        return std::count_if(inhibitors.begin(), inhibitors.end(), [](const FakeInhibitor& inhibitor) {
            return inhibitor.what == "sleep:shutdown" && inhibitor.mode == "delay" && isHeld(inhibitor);
        });
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (delays() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(delays(), 1) << "the sleep delay was not held from the new logind";

    logind->managerSignal("PrepareForSleep", true);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::systemWillSleep) << "the new logind's sleep was not heard";
    logind->managerSignal("PrepareForSleep", false);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::systemDidWake);
    logind->setLocked(false);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenUnlocked) << "the new logind's lock hint was not heard";
    logind->setActive(false);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::sessionLeftConsole);

    std::size_t said = 0;
    for (const auto& line : log->messages(LogCategory::power)) {
        said += line.starts_with("systemd-logind is now run by :") ? 1 : 0;
    }
    EXPECT_EQ(said, 1U) << "the restart is said once";
}

// A locker that sets no lock hint (KDE's or Xfce's screen saver without it, light-locker) is seen
// through the desktop's screen saver on the session bus.
TEST_F(LogindBus, TheScreenIsLockedWhileTheDesktopsScreenSaverSaysItIsActive) {
    using Kind = testing::FakeScreenSaver::Kind;
    struct Case {
        const char* name;
        Kind kind;
        bool activeAtStart;
    };
    const Case cases[] = {
        {"org.freedesktop.ScreenSaver", Kind::freedesktop, false},
        {"org.freedesktop.ScreenSaver", Kind::freedesktop, true},
        {"org.gnome.ScreenSaver", Kind::gnome, false},
        {"org.gnome.ScreenSaver", Kind::gnome, true},
    };
    for (const auto& [name, kind, activeAtStart] : cases) {
        SCOPED_TRACE(std::string(name) + (activeAtStart ? ", active at the start" : ""));
        bus = std::make_unique<PrivateBus>(*findDbusDaemon());
        ASSERT_FALSE(bus->address().empty());
        log = std::make_shared<RecordingLogSink>();
        FakeLogind logind(bus->address(), true, false);
        ASSERT_TRUE(logind.isReady());
        auto saver = std::make_unique<testing::FakeScreenSaver>(bus->address(), activeAtStart, kind);
        ASSERT_TRUE(saver->isReady());
        const auto service = power();
        auto events = service->events();
        if (activeAtStart) {
            // Its answer may come before the stream opened: the console state tells it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!logindConsole(*service).isScreenLocked && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_TRUE(logindConsole(*service).isScreenLocked) << "the screen saver was not asked";
        } else {
            saver->setActive(true);
            EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenLocked) << "the screen saver's change was not heard";
        }
        EXPECT_TRUE(logindConsole(*service).isScreenLocked);
        // The hint that comes and goes meanwhile changes nothing while the screen saver is on.
        // (Sleep marks where logind's signals were heard: the screen saver tells on its own.)
        logind.setLocked(true);
        logind.setLocked(false);
        logind.managerSignal("PrepareForSleep", true);
        auto first = nextLogindEvent(events);
        if (activeAtStart && first == PowerEvent::screenLocked) {
            // The start's lock reached the stream after it opened, as it may.
            first = nextLogindEvent(events);
        }
        EXPECT_EQ(first, PowerEvent::systemWillSleep);
        logind.managerSignal("PrepareForSleep", false);
        EXPECT_EQ(nextLogindEvent(events), PowerEvent::systemDidWake);
        saver->setActive(false);
        EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenUnlocked);
        EXPECT_EQ(events.bufferedCount(), 0U);
        // A screen saver that quits while on leaves the screen unlocked.
        saver->setActive(true);
        EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenLocked);
        saver.reset();
        EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenUnlocked) << "a screen saver gone still locks";
        const auto lines = log->messages(LogCategory::power);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.starts_with(std::string("the screen lock is also what ") + name);
                                }),
                  1)
            << "the screen saver's first answer is said once";
    }
}

// A logind build without the lock hint still tells the console; the lock is the screen saver's.
TEST_F(LogindBus, ALogindWithoutTheLockHintStillTellsTheConsoleAndTheScreenSaverTheLock) {
    FakeLogind logind(bus->address(), true, false, false);
    ASSERT_TRUE(logind.isReady());
    testing::FakeScreenSaver saver(bus->address());
    ASSERT_TRUE(saver.isReady());
    const auto service = power();
    EXPECT_TRUE(service->followsSession()) << "the session was not followed without its hint";
    auto events = service->events();
    logind.setActive(false);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::sessionLeftConsole);
    logind.setActive(true);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::sessionReturnedToConsole);
    saver.setActive(true);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenLocked);
    const auto lines = log->messages(LogCategory::power);
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.starts_with("the login session has no lock hint ("); }),
        1);
}

// Only the process that owns the screen saver's name is heard.
TEST_F(LogindBus, AScreenSaversSignalFromAnyoneElseLocksNothing) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    testing::FakeScreenSaver saver(bus->address());
    ASSERT_TRUE(saver.isReady());
    const auto service = power();
    auto events = service->events();
    // Once the screen saver answered, its owner is known and followed.
    const auto answered = [&] {
        const auto lines = log->messages(LogCategory::power);
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("the screen lock is also what org.freedesktop.ScreenSaver says");
        });
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answered() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(answered());
    sd_bus* impostor = connectTo(bus->address());
    ASSERT_NE(impostor, nullptr);
    sd_bus_emit_signal(impostor, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", "b",
                       1);
    sd_bus_flush(impostor);
    sd_bus_flush_close_unref(impostor);
    logind.managerSignal("PrepareForSleep", true);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::systemWillSleep) << "an impostor's screen saver was heard";
    EXPECT_FALSE(logindConsole(*service).isScreenLocked);
}

} // namespace
} // namespace ov::logind_power_service_following_test
