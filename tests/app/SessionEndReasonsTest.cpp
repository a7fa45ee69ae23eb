// The quit's origin on this machine: what logind and the desktop said of the session's end, read
// by the quit-origin monitor, and the cause the sessions are ended with for it.

#include "app/host/SessionEndReasons.h"

#include "presentation/quit/QuitOriginMonitor.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::app::session_end_reasons_test {
namespace {

using presentation::QuitOrigin;

TEST(SessionEndReasons, EachEndOfTheSessionGivesItsOriginAndItsCause) {
    struct Case {
        const char* what;
        std::optional<SessionEnding> logind;
        bool desktopEnds;
        QuitOrigin origin;
        SessionEndCause cause;
    };
    // A restart or shutdown told by logind outranks the desktop's flag: restart with the flag set
    // gives the origin restart, not logOut. The flag decides only when logind has said nothing,
    // and then the cause is signingOut.
    const std::vector<Case> cases{
        {"nothing said", std::nullopt, false, QuitOrigin::user, SessionEndCause::appQuit},
        {"logind removed the session", SessionEnding::logOut, false, QuitOrigin::logOut, SessionEndCause::signingOut},
        {"the desktop ends the session", std::nullopt, true, QuitOrigin::logOut, SessionEndCause::signingOut},
        {"both", SessionEnding::logOut, true, QuitOrigin::logOut, SessionEndCause::signingOut},
        {"a restart", SessionEnding::restart, false, QuitOrigin::restart, SessionEndCause::restarting},
        {"the desktop ends the session for a restart", SessionEnding::restart, true, QuitOrigin::restart,
         SessionEndCause::restarting},
        {"a shutdown", SessionEnding::shutDown, false, QuitOrigin::system, SessionEndCause::appQuit},
        {"the desktop ends the session for a shutdown", SessionEnding::shutDown, true, QuitOrigin::system,
         SessionEndCause::appQuit},
    };
    for (const auto& c : cases) {
        // Each row goes through the whole chain: logind's word and the desktop's flag become a
        // quit reason, the reason an origin, and the origin the cause the sessions are told.
        const auto origin = presentation::originOfQuitReason(SessionEndReasons::reasonFor(c.logind, c.desktopEnds));
        EXPECT_EQ(origin, c.origin) << c.what;
        EXPECT_EQ(presentation::sessionEnding(origin), c.cause) << c.what;
    }
}

struct MonitorScene {
    double now = 500;
    std::optional<SessionEnding> logind;
    SessionEndReasons reasons;
    // The callbacks hold this scene's address and read the time and the reasons anew at each call,
    // so a test steers the monitor by changing the fields. A copied scene would still read the
    // first one's fields. The third callback is left empty.
    presentation::QuitOriginMonitor monitor{{[this] { return now; }, [this] { return reasons.current(); }, {}}};

    MonitorScene() {
        reasons.follow([this] { return logind; });
    }
};

TEST(SessionEndReasons, TheMonitorReadsThemAfterTheUpdaterAndBeforeThePowerOffNotice) {
    MonitorScene scene;
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::user) << "before the power port runs, nothing is said";

    // logind announces a reboot: its notice and its kind reach the monitor together.
    scene.logind = SessionEnding::restart;
    scene.monitor.powerOffNoticed();
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::restart);
    // Far beyond the life of a notice: further down, 60 is enough for one to lapse. The restart
    // that remains can therefore only come from the kind logind gave.
    scene.now += 600;
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::restart) << "the kind does not expire with the notice";

    scene.monitor.setUpdaterRelaunching(true);
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::updater) << "this program's own updater comes first";
    scene.monitor.setUpdaterRelaunching(false);

    // The shutdown is cancelled: only the recent notice is left, and then nothing.
    scene.logind.reset();
    // The notice is given again at the new time of 1100, and with no kind beside it the origin is
    // system. At 1160 it has lapsed and the origin falls back to user.
    scene.monitor.powerOffNoticed();
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::system);
    scene.now += 60;
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::user);

    scene.reasons.desktopEndsSession();
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::logOut);
}

TEST(SessionEndReasons, APowerServiceThatIsGoneSaysNothing) {
    SessionEndReasons reasons;
    // An empty callback is accepted, and current answers none without calling it. A callback that
    // itself returns none gives the same answer.
    reasons.follow({});
    EXPECT_EQ(reasons.current(), std::nullopt);
    reasons.follow([] { return std::optional<SessionEnding>(); });
    EXPECT_EQ(reasons.current(), std::nullopt);
}

} // namespace
} // namespace ov::app::session_end_reasons_test
