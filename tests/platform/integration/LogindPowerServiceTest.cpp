// The power port against a private D-Bus daemon on which the test plays systemd-logind: a manager
// that names this program's session and announces sleep and power-off, and a session whose
// lock and console state change.

#include "platform/power/LogindPowerService.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/integration/FakeDesktopServices.h"
#include "platform/integration/FakeLogind.h"
#include "platform/integration/FakeScreenSaver.h"
#include "platform/integration/LogindBus.h"
#include "platform/integration/PrivateBus.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs the power service against a fake logind on a private bus: the fake changes state or sends
// signals, and the tests read back events, console state, session ending, inhibitors and log
// lines. The fake is started before the service is built, because the service reads the session's
// state and asks for its sleep delay at its start. Signals arrive some time after they are sent,
// so a test waits for the event they cause before it reads any state. To show that something was
// not told, a test sends a second signal as a marker and expects its event to come next. The tests
// near the end without the fixture need no running bus.
extern char** environ;

namespace ov::logind_power_service_test {
namespace {

using testing::connectTo;
using testing::FakeInhibitor;
using testing::FakeLogind;
using testing::fakeSessionPath;
using testing::findDbusDaemon;
using testing::PrivateBus;
using namespace testing::logind;

namespace fs = std::filesystem;


TEST_F(LogindBus, TheSessionsStateAtStartIsTheConsoleState) {
    // The two rounds are mirror images, so a service that swapped the flags, or gave the same
    // fixed state both times, fails at least one of them.
    for (const auto& [active, locked] : {std::pair{true, false}, std::pair{false, true}}) {
        FakeLogind logind(bus->address(), active, locked);
        ASSERT_TRUE(logind.isReady());
        // No signal is sent in this test, so the values checked below can only come from what the
        // service read when it was built. At the end of a round the service goes before the fake,
        // as it was declared later.
        const auto service = power();
        EXPECT_TRUE(service->followsSession());
        const auto console = logindConsole(*service);
        EXPECT_EQ(console.isOnConsole, active);
        EXPECT_EQ(console.isScreenLocked, locked);
        EXPECT_FALSE(console.isSystemAsleep);
    }
}

TEST_F(LogindBus, SignalsBecomeEventsInTheOrderLogindSentThem) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    // The stream is taken before the first signal goes out, so no event can come before there is
    // something to receive it.
    auto events = service->events();

    // The flag says which side of the sleep this is: true is sent before it and becomes
    // systemWillSleep, false is sent after it and becomes systemDidWake.
    logind.managerSignal("PrepareForSleep", true);
    logind.managerSignal("PrepareForSleep", false);
    logind.setLocked(true);
    logind.setLocked(false);
    logind.setActive(false);
    logind.setActive(true);
    logind.managerSignal("PrepareForShutdown", true);
    // One event is taken for each expected value, so a missing, doubled or swapped event shifts
    // the sequence and shows up as a mismatch in this loop.
    for (const auto expected : {PowerEvent::systemWillSleep, PowerEvent::systemDidWake, PowerEvent::screenLocked,
                                PowerEvent::screenUnlocked, PowerEvent::sessionLeftConsole,
                                PowerEvent::sessionReturnedToConsole, PowerEvent::willPowerOff}) {
        EXPECT_EQ(nextLogindEvent(events), expected) << toToken(expected);
    }
    // Sleep and wake are told at info; the rest only for a person who asked for debug lines.
    std::vector<std::string> told;
    // Only lines with the logind prefix are kept, so whatever else the service logs does not
    // matter. The level is folded into the text, which lets one comparison check wording, order
    // and level together.
    for (const auto& entry : log->entries()) {
        if (entry.message.starts_with("systemd-logind: ")) {
            told.push_back(entry.message + (entry.level == LogLevel::info ? " (info)" : ""));
        }
    }
    EXPECT_EQ(told,
              (std::vector<std::string>{"systemd-logind: systemWillSleep (info)",
                                        "systemd-logind: systemDidWake (info)", "systemd-logind: screenLocked",
                                        "systemd-logind: screenUnlocked", "systemd-logind: sessionLeftConsole",
                                        "systemd-logind: sessionReturnedToConsole", "systemd-logind: willPowerOff"}));
}

TEST_F(LogindBus, TheConsoleStateFollowsTheSession) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    auto events = service->events();
    logind.setLocked(true);
    logind.setActive(false);
    // Both events are awaited before the state is read. Reading straight after the setters would
    // race with the signals that are still on their way.
    ASSERT_EQ(nextLogindEvent(events), PowerEvent::screenLocked);
    ASSERT_EQ(nextLogindEvent(events), PowerEvent::sessionLeftConsole);
    const auto console = logindConsole(*service);
    EXPECT_FALSE(console.isOnConsole);
    EXPECT_TRUE(console.isScreenLocked);
    EXPECT_TRUE(console.hidesDesktop());
}

// logind's Lock asks the session's screen locker to lock; only the locker's hint says it did. With
// no locker running, a lock that was asked for locks nothing.
TEST_F(LogindBus, TheScreenIsLockedWhenTheSessionsHintSaysSoNotWhenALockIsAsked) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    auto events = service->events();

    // Asked with no locker: the hint stays false, nothing is told. (Sleep marks what came before.)
    logind.sessionSignal("Lock");
    // This sleep is the marker: had the Lock request been taken for a lock, screenLocked would
    // come out of the stream before systemWillSleep.
    logind.managerSignal("PrepareForSleep", true);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::systemWillSleep) << "a lock that never happened was told";
    EXPECT_FALSE(logindConsole(*service).isScreenLocked);

    // A locker that sets the hint a moment after the request is followed.
    logind.setLocked(true);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenLocked);
    EXPECT_TRUE(logindConsole(*service).isScreenLocked);

    // Unlock asked while the locker still holds the screen: still locked.
    logind.sessionSignal("Unlock");
    // The wake serves as the marker here. An Unlock taken at its word would put screenUnlocked in
    // front of it.
    logind.managerSignal("PrepareForSleep", false);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::systemDidWake);
    EXPECT_TRUE(logindConsole(*service).isScreenLocked);

    // A request prompts a fresh reading: a hint that changed unannounced is found then.
    logind.setLocked(false, false);
    // The second argument, false, changes the hint without announcing it. The service can learn of
    // the change only by reading the hint again when this request arrives.
    logind.sessionSignal("Unlock");
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenUnlocked);
    // The same in the other direction: the hint is already true when Lock is sent, so the reading
    // that the request prompts finds the screen locked.
    logind.setLocked(true, false);
    logind.sessionSignal("Lock");
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenLocked);
    EXPECT_TRUE(logindConsole(*service).isScreenLocked);
}

TEST_F(LogindBus, SignalsFromAnyoneButLogindAreNotHeard) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    auto events = service->events();

    // Another program on the bus speaks as if it were logind.
    sd_bus* impostor = connectTo(bus->address());
    ASSERT_NE(impostor, nullptr);
    // Path, interface and member are those the service listens for, so the sender is all that sets
    // this signal apart from a real one. The 1 is the boolean for the signature "b", which sd-bus
    // takes as an int.
    sd_bus_emit_signal(impostor, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1);
    sd_bus_emit_signal(impostor, fakeSessionPath, "org.freedesktop.login1.Session", "Lock", "");
    // Emitted signals may still be queued in this process. They are written out here, before the
    // real logind sends its marker below.
    sd_bus_flush(impostor);
    sd_bus_flush_close_unref(impostor);

    // The marker from the real sender: if the false PrepareForSleep had been heard, the next event
    // would be systemWillSleep and not willPowerOff.
    logind.managerSignal("PrepareForShutdown", true);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::willPowerOff);
    EXPECT_FALSE(logindConsole(*service).isScreenLocked);
}

TEST_F(LogindBus, WithoutLogindTheSessionIsOnTheConsoleAndAwake) {
    const auto service = power();
    EXPECT_FALSE(service->followsSession());
    // The whole state is compared with a default ConsoleState, so the defaults of that type are
    // also the answer for a machine without logind. Changing a default changes what such a machine
    // reports.
    EXPECT_EQ(logindConsole(*service), ConsoleState{});
    // The lines are counted, not just searched for, so that a line repeated when the console state
    // is read would fail the test too.
    std::size_t said = 0;
    for (const auto& line : log->messages(LogCategory::power)) {
        said += line.find("sleep, lock and console facts are not followed") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(said, 1U);
    // Beginning an activity has to work even with nobody to grant the hold. The line expected
    // below says that logind could not be reached, which is kept apart from the wording for a
    // logind that refuses.
    began(*service, PowerActivityKind::session);
    const auto lines = log->messages(LogCategory::power);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "systemd-logind could not be reached for an inhibitor (idle, block): no system bus, or "
                        "systemd-logind is not running"),
              lines.end())
        << "nobody answered: nobody refused";
}

TEST_F(LogindBus, EachHoldIsABlockInhibitorHeldUntilItsTokenEnds) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    // The service already took its sleep delay when it was built, so the list is not empty here.
    // With one entry before, the four holds begun below sit at indexes 1 to 4.
    const auto before = logind.inhibitors().size();
    const auto session = began(*service, PowerActivityKind::session);
    const auto waiting = began(*service, PowerActivityKind::waiting);
    const auto reachable = began(*service, PowerActivityKind::reachable);
    const auto streaming = began(*service, PowerActivityKind::streaming);
    const auto holds = logind.inhibitors();
    // This must stop the test on failure, because the loop below reads up to holds[before + 3].
    ASSERT_EQ(holds.size(), before + 4);
    struct Expected {
        const char* what;
        const char* why;
    };
    // The rows follow the order in which the activities were begun, since they are matched by
    // index. Only the reachable activity also covers the lid switch; the other three ask for idle
    // alone.
    const Expected expected[] = {{"idle", "Orvane session"},
                                 {"idle", "Orvane waiting for a Computer"},
                                 {"idle:handle-lid-switch", "Orvane keeping this machine reachable"},
                                 {"idle", "Orvane stream"}};
    for (std::size_t index = 0; index < 4; ++index) {
        const auto& hold = holds[before + index];
        EXPECT_EQ(hold.what, expected[index].what) << expected[index].why;
        EXPECT_EQ(hold.mode, "block") << expected[index].why;
        EXPECT_EQ(hold.who, "Orvane") << expected[index].why;
        EXPECT_EQ(hold.why, expected[index].why);
        EXPECT_TRUE(isHeld(hold)) << expected[index].why;
    }

    ended(*service, session);
    // A release may reach the fake a moment after the activity ended, so it is waited for. The
    // check on the next hold then shows that one token lets go of its own inhibitor and no other.
    EXPECT_TRUE(releasedInTime(holds[before]));
    EXPECT_TRUE(isHeld(holds[before + 1]));
    ended(*service, session);  // ending twice does nothing
    EXPECT_TRUE(isHeld(holds[before + 1]));
    for (const auto& token : {waiting, reachable, streaming}) {
        ended(*service, token);
    }
    // The loop starts at 1 because the session's hold, at index 0, was released and checked above.
    for (std::size_t index = 1; index < 4; ++index) {
        EXPECT_TRUE(releasedInTime(holds[before + index])) << expected[index].why;
    }
}

TEST_F(LogindBus, OnlyASessionHoldsTheDesktopsScreenSaverOffUntilItEnds) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    testing::FakeScreenSaver desktop(bus->address());
    ASSERT_TRUE(desktop.isReady());
    const auto service = power();
    // The wait is begun first and alone, so an empty call list shows that this kind of activity
    // never reaches the screen saver.
    const auto waiting = began(*service, PowerActivityKind::waiting);
    EXPECT_TRUE(desktop.calls().empty()) << "waiting lets the screens sleep";
    const auto session = began(*service, PowerActivityKind::session);
    ASSERT_EQ(desktop.held().size(), 1U);
    ASSERT_EQ(desktop.calls().size(), 1U);
    EXPECT_EQ(desktop.calls()[0].arguments, (std::vector<std::string>{"Orvane", "Orvane session"}));
    ended(*service, session);
    EXPECT_TRUE(desktop.held().empty());
    ended(*service, waiting);
    // One call took the hold and one let it go. Ending the wait adds no third, because the wait
    // had nothing there to release.
    EXPECT_EQ(desktop.calls().size(), 2U);
}

TEST_F(LogindBus, TheDesktopIsAskedToStayAwakeAsItsOwnProgramsAskAndLetGoWhenTheActivityEnds) {
    struct Case {
        bool portal;
        bool gnome;
        bool screenSaver;
        const char* said;
    };
    // The rows spell out the order of preference: the portal comes before GNOME, so the first row
    // leaves GNOME out although it is running. The screen saver is held besides either of them,
    // and logind is held in every row.
    const Case cases[] = {
        {true, true, true,
         "Staying awake (session): held by the desktop portal, the desktop's screen saver and systemd-logind"},
        {false, true, false, "Staying awake (session): held by GNOME's session manager and systemd-logind"},
        {false, false, true, "Staying awake (session): held by the desktop's screen saver and systemd-logind"},
        {false, false, false,
         "Staying awake (session): no service of the desktop answered; held by systemd-logind alone"},
    };
    const auto daemon = findDbusDaemon();
    for (const auto& [hasPortal, hasGnome, hasScreenSaver, said] : cases) {
        SCOPED_TRACE(said);
        // A bus of each case's own: no name is left over from the case before.
        bus = std::make_unique<PrivateBus>(*daemon);
        // The log is renewed together with the bus, so that the count of exactly one line below
        // belongs to this case alone.
        log = std::make_shared<RecordingLogSink>();
        FakeLogind logind(bus->address(), true, false);
        ASSERT_TRUE(logind.isReady());
        // A service left empty here never appears on the bus, which is how a desktop without it is
        // played. All three are declared before the power service and so outlive it within the
        // round.
        std::optional<testing::FakeDesktopPortal> portal;
        std::optional<testing::FakeGnomeSessionManager> gnome;
        std::optional<testing::FakeScreenSaver> screenSaver;
        if (hasPortal) {
            portal.emplace(bus->address());
            ASSERT_TRUE(portal->isReady());
        }
        if (hasGnome) {
            gnome.emplace(bus->address());
            ASSERT_TRUE(gnome->isReady());
        }
        if (hasScreenSaver) {
            screenSaver.emplace(bus->address());
            ASSERT_TRUE(screenSaver->isReady());
        }
        const auto service = power();
        // The wait is begun before the session, so calls[0] below belongs to the wait and calls[1]
        // to the session.
        const auto waiting = began(*service, PowerActivityKind::waiting);
        const auto session = began(*service, PowerActivityKind::session);
        if (portal) {
            const auto calls = portal->calls();
            ASSERT_EQ(calls.size(), 2U);
            EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"", "4", "Orvane waiting for a Computer"}));
            // The flags are 12 = 4 + 8: a session asks for what the wait asks for, with one more
            // flag set.
            EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"", "12", "Orvane session"}));
            EXPECT_EQ(portal->held().size(), 2U);
            if (gnome) {
                EXPECT_TRUE(gnome->calls().empty()) << "GNOME is not asked where the portal holds";
            }
        } else if (gnome) {
            const auto calls = gnome->calls();
            ASSERT_EQ(calls.size(), 2U);
            // GNOME's call takes its arguments in another order than the portal's, with the
            // program's name first and the flags last, but the flag values are the same 4 and 12.
            EXPECT_EQ(calls[0].arguments,
                      (std::vector<std::string>{"Orvane", "0", "Orvane waiting for a Computer", "4"}));
            EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"Orvane", "0", "Orvane session", "12"}));
            EXPECT_EQ(gnome->held().size(), 2U);
        }
        if (screenSaver) {
            // Two activities are running, yet there is one hold, because only the session goes to
            // the screen saver.
            EXPECT_EQ(screenSaver->held().size(), 1U) << "a session only";
        }
        // The line is compared whole, so it must name exactly the services that hold and must
        // appear once. The wait that is also running must not produce a second copy of it.
        const auto lines = log->messages(LogCategory::power);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(said)), 1) << ::testing::PrintToString(lines);

        ended(*service, session);
        if (screenSaver) {
            EXPECT_TRUE(screenSaver->held().empty());
        }
        // Counts the holds where they were taken: at the portal if there is one, otherwise at
        // GNOME. In the third and fourth cases neither exists, so 0 is found and 0 is expected.
        const std::size_t waitingHeld = portal ? portal->held().size() : gnome ? gnome->held().size() : 0U;
        EXPECT_EQ(waitingHeld, portal || gnome ? 1U : 0U) << "the wait still holds the desktop";
        ended(*service, waiting);
        if (portal) {
            EXPECT_TRUE(portal->held().empty());
        }
        if (gnome) {
            EXPECT_TRUE(gnome->held().empty());
        }
    }
}

/// Waits (a generous real-time safety net, never a measure) until `holds` is true.
bool inTime(const std::function<bool()>& holds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is asked again every 5 ms and can run many times, so it must not change
    // anything. One that already holds returns without sleeping.
    while (!holds() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asked once more after the loop, so a condition that came true during the last sleep still
    // counts, and one that ran out of time gives false.
    return holds();
}

/// The desktop's services of these tests, each holding back its answers.
struct SilentDesktop {
    // The answers are held back as soon as the three fakes exist. The tests build the power
    // service after this, so none of its calls can be answered early.
    explicit SilentDesktop(const std::string& address) : portal(address), gnome(address), screenSaver(address) {
        portal.holdAnswers();
        gnome.holdAnswers();
        screenSaver.holdAnswers();
    }
    bool isReady() const { return portal.isReady() && gnome.isReady() && screenSaver.isReady(); }
    // Lets the answers go for all three at once. A test that never calls this plays a desktop that
    // stays silent.
    void answer() {
        portal.answer();
        gnome.answer();
        screenSaver.answer();
    }
    testing::FakeDesktopPortal portal;
    testing::FakeGnomeSessionManager gnome;
    testing::FakeScreenSaver screenSaver;
};

TEST_F(LogindBus, BeginningAndEndingWaitForNoDesktopServiceAndTheHoldsFollowTheirAnswers) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    SilentDesktop desktop(bus->address());
    ASSERT_TRUE(desktop.isReady());
    const auto service = power();
    const auto before = logind.inhibitors().size();
    // The activity is under way before any of the desktop's services answered.
    const auto session = logindFinish(service->beginActivity(PowerActivityKind::session));
    // The call to the portal goes out in the background after beginActivity has finished, so it is
    // waited for. Releasing the answers only after it has arrived makes the portal's answer a late
    // one.
    ASSERT_TRUE(inTime([&] { return desktop.portal.calls().size() == 1; })) << "the portal is asked";
    desktop.answer();
    // Waits until the calls to the desktop are over, so that the holds and the log lines below can
    // be checked directly.
    service->finishCalls();
    EXPECT_EQ(desktop.portal.held().size(), 1U) << "the portal's late answer is the activity's hold";
    EXPECT_EQ(desktop.screenSaver.held().size(), 1U);
    // logind's own hold does not depend on the desktop: one block inhibitor is added to those
    // taken at the start.
    ASSERT_EQ(logind.inhibitors().size(), before + 1);
    const auto lines = log->messages(LogCategory::power);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         std::string("Staying awake (session): held by the desktop portal, the desktop's screen saver "
                                     "and systemd-logind")),
              1)
        << ::testing::PrintToString(lines);
    ended(*service, session);
    EXPECT_TRUE(desktop.portal.held().empty());
    EXPECT_TRUE(desktop.screenSaver.held().empty());
    // The index is the count from before the activity, so it names the first inhibitor added after
    // the start, which is the session's.
    EXPECT_TRUE(releasedInTime(logind.inhibitors()[before]));
}

TEST_F(LogindBus, AnActivityThatEndedBeforeItsHoldsWereAnsweredLetsThemGoAsTheyAre) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    SilentDesktop desktop(bus->address());
    ASSERT_TRUE(desktop.isReady());
    const auto service = power();
    const auto first = logindFinish(service->beginActivity(PowerActivityKind::session));
    const auto second = logindFinish(service->beginActivity(PowerActivityKind::waiting));
    // Two activities have begun but only one call has arrived: the second waits its turn behind
    // the unanswered first.
    ASSERT_TRUE(inTime([&] { return desktop.portal.calls().size() == 1; })) << "the first activity's call is under way";
    // Both endings must complete while the portal is still silent. For the first, the hold to let
    // go of does not exist yet and arrives only with the answer.
    logindFinish(service->endActivity(first));
    logindFinish(service->endActivity(second));
    desktop.answer();
    service->finishCalls();
    EXPECT_TRUE(desktop.portal.held().empty()) << "the late hold is let go at once";
    EXPECT_TRUE(desktop.screenSaver.held().empty());
    std::vector<std::string> portalCalls;
    for (const auto& call : desktop.portal.calls()) {
        portalCalls.push_back(call.member);
    }
    // Inhibit and Close both belong to the first activity. A second Inhibit would mean that an
    // activity already over still took its turn.
    EXPECT_EQ(portalCalls, (std::vector<std::string>{"Inhibit", "Close"}))
        << "the second activity, ended before its turn, asks for nothing";
    EXPECT_TRUE(inTime([&] {
        const auto inhibitors = logind.inhibitors();
        // Only block holds are looked at. The service keeps its sleep delay all the while, and
        // counting that one would keep this from ever being true.
        return std::none_of(inhibitors.begin(), inhibitors.end(), [](const auto& inhibitor) {
            return inhibitor.mode == "block" && isHeld(inhibitor);
        });
    }));
}

TEST_F(LogindBus, EachDesktopServiceThatDoesNotAnswerIsSaidOnce) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    SilentDesktop desktop(bus->address());
    ASSERT_TRUE(desktop.isReady());
    const auto service = power();
    // Each service is asked by both activities and gives up after its time.
    logindFinish(service->beginActivity(PowerActivityKind::session));
    // A second session makes the service ask the same silent desktop again, which is what puts the
    // "said once" rule to the test.
    logindFinish(service->beginActivity(PowerActivityKind::session));
    // No answer is ever released here, so the calls end only when their time limit runs out, and
    // this waits for that.
    service->finishCalls();
    const auto lines = log->messages(LogCategory::power);
    // GNOME is in the list because a portal that stays silent does not hold, so the service goes
    // on to ask it as well.
    for (const char* name : {"the desktop portal", "GNOME's session manager", "the desktop's screen saver"}) {
        const auto said = std::string(name) +
                          " did not answer within 2 s: nothing waits for it, and it is asked again at the next activity";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1) << said << "\n in " << ::testing::PrintToString(lines);
    }
    // Two sessions were begun with the same outcome, and the summary still appears once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         std::string("Staying awake (session): no service of the desktop answered; held by "
                                     "systemd-logind alone")),
              1);
}

TEST_F(LogindBus, AnAnnouncedSleepWaitsUntilItMayProceedAndIsWaitedForAgainAfterTheWake) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    auto events = service->events();
    auto held = logind.inhibitors();
    // The delay is taken when the service is built, before any activity. It makes logind wait for
    // this program when a sleep or shutdown is announced.
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(held[0].what, "sleep:shutdown");
    EXPECT_EQ(held[0].mode, "delay");

    // Permission given with no sleep announced must not use up the delay, or the next sleep would
    // come without any wait.
    logindFinish(service->sleepMayProceed());
    EXPECT_TRUE(isHeld(held[0])) << "no sleep was announced";

    logind.managerSignal("PrepareForSleep", true);
    ASSERT_EQ(nextLogindEvent(events), PowerEvent::systemWillSleep);
    EXPECT_TRUE(isHeld(held[0])) << "the goodbyes are not out yet";
    logindFinish(service->sleepMayProceed());
    // Only now, with the sleep announced and then allowed, is the inhibitor let go, which lets
    // logind carry on with the sleep.
    EXPECT_TRUE(releasedInTime(held[0]));

    logind.managerSignal("PrepareForSleep", false);
    ASSERT_EQ(nextLogindEvent(events), PowerEvent::systemDidWake);
    held = logind.inhibitors();
    // The fake's list keeps released inhibitors too. Entry 0 is the one let go before the sleep
    // and entry 1 is the new one taken after the wake, so the size is 2 with a single hold in
    // force.
    ASSERT_EQ(held.size(), 2U);
    EXPECT_EQ(held[1].mode, "delay");
    EXPECT_TRUE(isHeld(held[1]));
}

TEST_F(LogindBus, AHoldLogindRefusesIsStillGrantedAndSaidOnceAndTheLidHoldEachTime) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    // Set before the service is built, so that the sleep delay it asks for at its start is refused
    // as well.
    logind.grantsInhibitors = false;
    const auto service = power();
    const auto first = began(*service, PowerActivityKind::session);
    const auto second = began(*service, PowerActivityKind::waiting);
    const auto lid = began(*service, PowerActivityKind::reachable);
    began(*service, PowerActivityKind::reachable);
    // A refused hold still gives a token of its own, so callers can begin and end activities
    // without knowing whether logind agreed.
    EXPECT_NE(first, second);
    EXPECT_NE(second, lid);
    ended(*service, first);
    ended(*service, lid);
    std::size_t delay = 0;
    std::size_t idle = 0;
    std::size_t lidClosed = 0;
    for (const auto& line : log->messages(LogCategory::power)) {
        // Traced through: the delay is refused once at the start, giving 1. Session and wait are
        // both refused (idle, block), but the line is said once, giving 1. The two reachable
        // activities each give the lid line, giving 2. Their inhibitor covers
        // idle:handle-lid-switch, so it cannot match the idle text.
        delay += line.find("systemd-logind refused an inhibitor (sleep:shutdown, delay)") != std::string::npos ? 1 : 0;
        idle += line.find("systemd-logind refused an inhibitor (idle, block)") != std::string::npos ? 1 : 0;
        lidClosed += line == "This machine could not be kept running with the lid closed (systemd-logind: "
                             "inhibitors are not granted)"
                         ? 1
                         : 0;
    }
    EXPECT_EQ(delay, 1U);
    EXPECT_EQ(idle, 1U);
    EXPECT_EQ(lidClosed, 2U);
    EXPECT_TRUE(logind.inhibitors().empty());
}

/// Waits (a generous real-time safety net, never a measure) until the service says the session
/// ends as `expected`; the ending it says at the end.
std::optional<SessionEnding> endingInTime(const LogindPowerService& service, SessionEnding expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls the service because a change from one ending to another brings no event that could be
    // waited for.
    while (service.sessionEnding() != expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Read afresh, so that after a timeout the caller's check shows the ending that was really in
    // place.
    return service.sessionEnding();
}

TEST_F(LogindBus, AShutdownIsToldOnceWithTheKindLogindGaveOrScheduled) {
    struct Case {
        const char* what;
        // Each row brings its own way of announcing, so one loop covers a logind that sends the
        // kind along and an older one that does not.
        std::function<void(FakeLogind&)> announce;
        SessionEnding ending;
    };
    const std::vector<Case> cases{
        {"a reboot with its kind", [](FakeLogind& l) { l.shutdownWithMetadata(true, "reboot"); }, SessionEnding::restart},
        {"a soft reboot with its kind", [](FakeLogind& l) { l.shutdownWithMetadata(true, "soft-reboot"); },
         SessionEnding::restart},
        {"a power-off with its kind", [](FakeLogind& l) { l.shutdownWithMetadata(true, "poweroff"); },
         SessionEnding::shutDown},
        {"a scheduled reboot on an older logind",
         [](FakeLogind& l) {
             // The schedule has to be in place before the signal, because the plain signal carries
             // no kind and the service must find it in what was scheduled. Without a schedule, as
             // in the last row, the ending is taken as a shutdown.
             l.scheduleShutdown("reboot");
             l.managerSignal("PrepareForShutdown", true);
         },
         SessionEnding::restart},
        {"an older logind that says nothing", [](FakeLogind& l) { l.managerSignal("PrepareForShutdown", true); },
         SessionEnding::shutDown},
    };
    for (const auto& c : cases) {
        FakeLogind logind(bus->address(), true, false);
        ASSERT_TRUE(logind.isReady());
        const auto service = power();
        auto events = service->events();
        EXPECT_EQ(service->sessionEnding(), std::nullopt) << c.what;
        c.announce(logind);
        EXPECT_EQ(nextLogindEvent(events), PowerEvent::willPowerOff) << c.what;
        // Read straight after the event with no waiting: the ending must already be set when
        // willPowerOff is delivered, so that whoever receives the event can ask for the kind.
        EXPECT_EQ(service->sessionEnding(), c.ending) << c.what;
        // A later signal tells whether the second announcement was passed on as well.
        logind.setLocked(true);
        EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenLocked) << c.what << ": told once";
    }
}

TEST_F(LogindBus, ACancelledShutdownEndsNothingAndTheNextIsToldAgain) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    auto events = service->events();
    logind.shutdownWithMetadata(true, "reboot");
    ASSERT_EQ(nextLogindEvent(events), PowerEvent::willPowerOff);
    logind.shutdownWithMetadata(false, "");
    // Cancelling gives no event of its own. This marker shows that nothing was told, and also that
    // the cancellation was handled before the ending is read.
    logind.setLocked(true);
    ASSERT_EQ(nextLogindEvent(events), PowerEvent::screenLocked);
    EXPECT_EQ(service->sessionEnding(), std::nullopt);
    // The rule that a shutdown is told once must start over after a cancellation. Otherwise this
    // second, real shutdown would pass in silence.
    logind.shutdownWithMetadata(true, "poweroff");
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::willPowerOff);
    EXPECT_EQ(service->sessionEnding(), SessionEnding::shutDown);
}

TEST_F(LogindBus, TheEndOfThisSessionIsALogOutAndOnlyLogindMayTellIt) {
    {
        FakeLogind logind(bus->address(), true, false);
        ASSERT_TRUE(logind.isReady());
        const auto service = power();
        auto events = service->events();
        // Another session ends, and someone else claims ours did.
        logind.sessionRemoved("2", "/org/freedesktop/login1/session/_32");
        sd_bus* impostor = connectTo(bus->address());
        ASSERT_NE(impostor, nullptr);
        // This names our session's true id and path, so its content is exactly what logind would
        // send and only the sender is wrong.
        sd_bus_emit_signal(impostor, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "SessionRemoved", "so",
                           testing::fakeSessionId, fakeSessionPath);
        // In the signature "ba{sv}" the first 1 is the boolean and the second is the number of
        // dictionary entries; then come the key, the variant's type and its value.
        sd_bus_emit_signal(impostor, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "PrepareForShutdownWithMetadata", "ba{sv}", 1, 1, "type", "s", "reboot");
        sd_bus_flush(impostor);
        sd_bus_flush_close_unref(impostor);
        logind.setLocked(true);
        // If the other session's end or either false signal had counted, willPowerOff would come
        // before this event.
        ASSERT_EQ(nextLogindEvent(events), PowerEvent::screenLocked);
        EXPECT_EQ(service->sessionEnding(), std::nullopt);

        logind.sessionRemoved(testing::fakeSessionId, fakeSessionPath);
        // A log-out comes as the same event as a power-off, and only sessionEnding tells the two
        // apart.
        EXPECT_EQ(nextLogindEvent(events), PowerEvent::willPowerOff);
        EXPECT_EQ(service->sessionEnding(), SessionEnding::logOut);
        // The machine restarts after the log-out: the restart says more of the ending.
        logind.shutdownWithMetadata(true, "reboot");
        // The restart replaces the log-out without a second event, so the new ending is polled for
        // and not awaited on the stream.
        EXPECT_EQ(endingInTime(*service, SessionEnding::restart), SessionEnding::restart);
        logind.setLocked(false);
        EXPECT_EQ(nextLogindEvent(events), PowerEvent::screenUnlocked) << "the session's end was told once";
    }
    {
        // A new service is needed, because the one above has already told its session's end and
        // would not tell it again.
        FakeLogind logind(bus->address(), true, false);
        ASSERT_TRUE(logind.isReady());
        const auto service = power();
        auto events = service->events();
        logind.setState("online");
        // Here the end shows only in the session's state, with no SessionRemoved signal, and it
        // must lead to the same event and the same ending.
        logind.setState("closing");
        EXPECT_EQ(nextLogindEvent(events), PowerEvent::willPowerOff);
        EXPECT_EQ(service->sessionEnding(), SessionEnding::logOut);
    }
}

TEST(LogindPowerServiceWithoutBus, ANonexistentBusIsSaidOnceAndNeverFails) {
    auto log = std::make_shared<RecordingLogSink>();
    LogindOptions options;
    options.busAddress = "unix:path=/nonexistent/orvane/bus";
    // The log is expected to hold a single power line in all, so the other watchers are switched
    // off to keep them from adding lines of their own.
    options.watchesScreens = false;
    // The system bus alone: the desktop's screen saver, on the session bus, is not looked for.
    options.watchesScreenSaverLock = false;
    const auto service = LogindPowerService::make(*log, options);
    // A usable service comes back even though the connection failed, and it reports the same
    // default state as a bus without logind.
    EXPECT_EQ(logindConsole(*service), ConsoleState{});
    EXPECT_EQ(log->messages(LogCategory::power).size(), 1U);
}

// Each fact is named by the source that told it: the screens' sleep comes from the X server's
// power management (DPMS), never from logind.
TEST(LogindPowerServiceLog, AnEventLineNamesTheSourceThatToldIt) {
    // screenLocked is listed twice with different prefixes, once from the locked hint and once
    // from the screen saver. The source must therefore be chosen from the signal, as the event
    // alone cannot tell them apart.
    const std::vector<std::tuple<LogindSignal, PowerEvent, std::string>> cases{
        {{LogindSignal::ScreensAsleep{true}}, PowerEvent::screensDidSleep, "X server DPMS: screensDidSleep"},
        {{LogindSignal::ScreensAsleep{false}}, PowerEvent::screensDidWake, "X server DPMS: screensDidWake"},
        {{LogindSignal::PrepareForSleep{true}}, PowerEvent::systemWillSleep, "systemd-logind: systemWillSleep"},
        {{LogindSignal::LockedHint{true}}, PowerEvent::screenLocked, "systemd-logind: screenLocked"},
        {{LogindSignal::ScreenSaverActive{true}}, PowerEvent::screenLocked, "the desktop's screen saver: screenLocked"},
    };
    for (const auto& [signal, event, line] : cases) {
        // The line is built from its two arguments without any service object, so the wording can
        // be checked without a bus or an X server.
        EXPECT_EQ(LogindPowerService::eventLine(signal, event), line);
    }
}

} // namespace
} // namespace ov::logind_power_service_test
