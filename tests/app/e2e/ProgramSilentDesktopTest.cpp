// The program on a desktop whose services take calls and never answer, as a desktop portal with a
// hung backend does: the program's session bus is a daemon of the test's own on which the desktop
// portal, GNOME's session manager and the screen saver hold every Inhibit call unanswered. A
// computer that connects a second after the start is taken at once, its first picture comes as
// soon as it does on a desktop without those services, and its session lives on.
// Also on a desktop whose portal grants each Inhibit only 3 s after it was asked, as one that is
// still starting does (the grants hold while their activities last and are closed once they end),
// and on a machine whose logind takes every call and answers none (the start waits for it no more).

#include "app/e2e/ProgramOnLink.h"
#include "core/settings/ApplicationState.h"
#include "platform/integration/FakeDesktopServices.h"
#include "platform/integration/FakeScreenSaver.h"
#include "platform/integration/PrivateBus.h"
#include "platform/power/DesktopSleepInhibitor.h"
#include "platform/power/LatePortal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

// gcc tells a build under the address sanitizer by __SANITIZE_ADDRESS__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define OV_SILENT_DESKTOP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_SILENT_DESKTOP_SANITIZED 1
#endif
#endif

namespace ov::program_silent_desktop_test {
namespace {

#if defined(OV_SILENT_DESKTOP_SANITIZED)
constexpr bool addressSanitized = true;
#else
constexpr bool addressSanitized = false;
#endif

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// The desktop's three services, each holding back every answer.
struct SilentDesktop {
    explicit SilentDesktop(const std::string& address) : portal(address), gnome(address), screenSaver(address) {
        portal.holdAnswers();
        gnome.holdAnswers();
        screenSaver.holdAnswers();
    }
    bool isReady() const { return portal.isReady() && gnome.isReady() && screenSaver.isReady(); }
    testing::FakeDesktopPortal portal;
    testing::FakeGnomeSessionManager gnome;
    testing::FakeScreenSaver screenSaver;
};

/// What one run measured, in seconds from the computer's start.
struct Timings {
    /// From the program's start.
    double listening = -1;
    double accepted = -1;
    double firstFrame = -1;
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

/// Looks every 10 ms, finer than the sandbox's own polling, so the times it reads are close.
template <class Condition>
bool closely(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ProgramOnSilentDesktop : public e2e::ProgramOnLink {
protected:
    ProgramOnSilentDesktop() : ProgramOnLink("silent-desktop") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        daemon = testing::findDbusDaemon();
        if (!daemon) {
            GTEST_SKIP() << "dbus-daemon is not installed (package dbus): no session bus of the test's own";
        }
        startLink();
    }

    /// Starts the program on the session bus at `sessionBus`; a second after the start a computer
    /// connects straight to it and streams pictures for `seconds`. Times its acceptance and its
    /// first frame from the computer's start.
    Timings connectASecondAfterTheStart(const std::string& folder, const std::string& sessionBus, int seconds) {
        program = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / folder,
                                                    ORVANE_PROGRAM, display.busAddress());
        program->setEnvironment("DBUS_SESSION_BUS_ADDRESS", sessionBus);
        // A returning user's profile: no first run stands before the stage.
        program->writeReturningProfile();
        const auto started = Clock::now();
        program->start();
        std::string port;
        Timings run;
        closely([&] { return !(port = portFromLog()).empty(); }, 30s);
        if (port.empty()) {
            ADD_FAILURE() << "the program said no port";
            return {};
        }
        run.listening = secondsSince(started);
        std::this_thread::sleep_until(std::max(started + 1s, Clock::now()));
        constexpr int rate = 30;
        computer = std::make_unique<sandbox::ChildProcess>(sandbox::avahiTool(
            peer,
            {ORVANE_TEST_COMPUTER, sandbox::Layout::displayAddress, port, "--greet", "--raw",
             std::to_string(rate * seconds), "--size", "320x240", "--rate", std::to_string(rate)},
            std::string(sandbox::Layout::root) + "/" + folder + "-computer.out"));
        const auto connected = Clock::now();
        closely(
            [&] {
                const auto log = program->log();
                if (run.accepted < 0 && log.find(" accepted over ") != std::string::npos) {
                    run.accepted = secondsSince(connected);
                }
                if (log.find("first frame ") != std::string::npos) {
                    run.firstFrame = secondsSince(connected);
                    return true;
                }
                return false;
            },
            30s);
        return run;
    }

    std::optional<std::filesystem::path> daemon;
};

TEST_F(ProgramOnSilentDesktop, ServicesThatNeverAnswerDelayNoComputerAndEndNoSession) {
    // Without the desktop's services: nobody to ask, every call answered at once by the bus.
    Timings plain;
    {
        testing::PrivateBus bus(*daemon);
        ASSERT_FALSE(bus.address().empty()) << "the private session bus did not start";
        plain = connectASecondAfterTheStart("silent-desktop-plain", bus.address(), 3);
        ASSERT_GE(plain.firstFrame, 0) << "no picture on a desktop without the services";
        computer->stop();
        program->process().stop();
    }

    testing::PrivateBus bus(*daemon);
    ASSERT_FALSE(bus.address().empty()) << "the private session bus did not start";
    SilentDesktop desktop(bus.address());
    ASSERT_TRUE(desktop.isReady()) << "the desktop's services could not be played on the session bus";
    const Timings silent = connectASecondAfterTheStart("silent-desktop-silent", bus.address(), 20);
    std::cout << "first frame " << plain.firstFrame << " s after the computer's start without the services, "
              << silent.firstFrame << " s with services that never answer (accepted after " << plain.accepted
              << " s and " << silent.accepted << " s)\n";
    ASSERT_GE(silent.firstFrame, 0) << "no picture while the desktop's services never answer";
    EXPECT_FALSE(desktop.portal.calls().empty()) << "the portal was asked";
    if (!addressSanitized) {
        // The waiting activity's calls are under way as the computer connects: they hold up nothing.
        EXPECT_LT(silent.accepted, 1.0) << "the computer was not taken at once";
        EXPECT_LE(silent.firstFrame, plain.firstFrame + 0.5);
    }

    // The session's own holds are asked for and go unanswered meanwhile; the session lives on.
    std::this_thread::sleep_for(15s);
    EXPECT_FALSE(computer->poll()) << "the computer's session ended within 15 s:\n" << computer->output();
    const auto log = program->log();
    EXPECT_EQ(log.find("peerSilent"), std::string::npos) << "the computer was closed as silent";
    for (const char* service : {"the desktop portal", "GNOME's session manager", "the desktop's screen saver"}) {
        EXPECT_EQ(e2e::occurrences(log, std::string(service) + " did not answer within 2 s"), 1U) << service;
    }
    computer->stop();
    program->process().stop();
}

} // namespace
} // namespace ov::program_silent_desktop_test

namespace ov::program_silent_desktop_test {
namespace {

bool holdsIdle(const std::vector<testing::LateGrant>& held) {
    return std::any_of(held.begin(), held.end(),
                       [](const auto& grant) { return (grant.flags & desktopInhibitIdle) != 0; });
}

TEST_F(ProgramOnSilentDesktop, APortalThatGrantsLateHoldsThePictureWhileItShowsAndNoLonger) {
    struct Case {
        const char* name;
        std::chrono::milliseconds delay;
    };
    for (const auto& [name, delay] : {Case{"at-once", 0ms}, Case{"late", 3000ms}}) {
        SCOPED_TRACE(name);
        testing::PrivateBus bus(*daemon);
        ASSERT_FALSE(bus.address().empty()) << "the private session bus did not start";
        testing::LatePortal portal(bus.address(), delay);
        ASSERT_TRUE(portal.isReady()) << "the portal could not be played on the session bus";
        // A computer streams for 8 s and leaves.
        const auto run = connectASecondAfterTheStart(std::string("late-portal-") + name, bus.address(), 8);
        ASSERT_GE(run.firstFrame, 0) << "no picture";
        bool sawPictureHeld = false;
        closely(
            [&] {
                sawPictureHeld = sawPictureHeld || holdsIdle(portal.held());
                return computer->poll().has_value();
            },
            30s);
        ASSERT_TRUE(computer->poll()) << "the computer did not leave";
        EXPECT_TRUE(sawPictureHeld) << "the picture's hold (suspend and idle) was never in effect";
        // Once the session has ended the screen may sleep and lock again: 5 s after the computer
        // left, whether its grant came in time or late, no hold that keeps the panel awake is in
        // effect, and the display waits for computers again under a hold of its own, asked anew
        // and granted (late too).
        EXPECT_TRUE(closely([&] { return program->log().find(" ended: ") != std::string::npos; }, 30s))
            << "the session did not end";
        const auto left = Clock::now();
        std::this_thread::sleep_until(left + 5s);
        const auto held = portal.held();
        EXPECT_FALSE(holdsIdle(held)) << held.size() << " holds in effect, one of them the picture's";
        EXPECT_GE(portal.closed().size(), 1U);
        const auto waits = [&] {
            const auto now = portal.held();
            return std::any_of(now.begin(), now.end(),
                               [](const auto& grant) { return grant.flags == desktopInhibitSuspend; });
        };
        EXPECT_TRUE(closely(waits, 15s)) << "the waiting hold was not granted again after the session; "
                                         << portal.asked() << " asked, " << portal.granted() << " granted";
        EXPECT_EQ(program->log().find("the desktop is not asked to stay awake"), std::string::npos)
            << program->log();
        std::cout << name << ": " << portal.asked() << " asked, " << portal.granted() << " grants, "
                  << portal.closed().size() << " closed, " << portal.held().size() << " in effect once the session "
                  << "ended\n";
        program->process().stop();
    }
}

TEST_F(ProgramOnSilentDesktop, ALogindThatNeverAnswersHoldsUpNoStart) {
    testing::PrivateBus sessionBus(*daemon);
    ASSERT_FALSE(sessionBus.address().empty()) << "the private session bus did not start";
    const Timings plain = connectASecondAfterTheStart("silent-logind-plain", sessionBus.address(), 2);
    ASSERT_GE(plain.firstFrame, 0) << "no picture with logind absent";
    computer->stop();
    program->process().stop();

    // logind's name is taken on the program's system bus, and nothing it is asked is ever read.
    sd_bus* logind = testing::connectTo(display.busAddress());
    ASSERT_NE(logind, nullptr);
    ASSERT_GE(sd_bus_request_name(logind, "org.freedesktop.login1", 0), 0) << "logind's name could not be taken";
    const Timings silent = connectASecondAfterTheStart("silent-logind", sessionBus.address(), 3);
    std::cout << "listening " << plain.listening << " s after the start with logind absent, " << silent.listening
              << " s with a logind that never answers; accepted after " << plain.accepted << " s and "
              << silent.accepted << " s\n";
    EXPECT_GE(silent.firstFrame, 0) << "no picture while logind never answers";
    if (!addressSanitized) {
        EXPECT_LE(silent.listening, plain.listening + 1.5) << "the start waited for logind";
        EXPECT_LT(silent.accepted, 1.0) << "the computer was not taken at once";
    }
    computer->stop();
    program->process().stop();
    sd_bus_flush_close_unref(logind);
}

} // namespace
} // namespace ov::program_silent_desktop_test
