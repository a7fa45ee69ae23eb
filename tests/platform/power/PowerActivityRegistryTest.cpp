// The power activities over recorded system calls: what each kind holds, in which order the holds
// are taken and let go, what is logged, and what a refusal leaves.

#include "platform/power/PowerActivityRegistry.h"

#include "core/logging/testing/RecordingLogSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ov::power_activity_registry_test {
namespace {

/// Every call the registry makes, in order, and the answers it is given.
struct RecordedCalls {
    // One line for each call, in the order they came. The tests compare whole journals, so an
    // extra call or a changed order fails just as a missing call does.
    std::vector<std::string> journal;
    bool grantsInhibitors = true;
    // Here and in the next field, none means the screen saver can be held off; a text means it
    // cannot, and is the reason the registry is given.
    std::optional<std::string> screenSaverMissing;
    std::optional<std::string> desktopScreenSaverMissing;
    /// Who of the desktop answers; none when nobody does.
    std::optional<DesktopInhibitService> desktop = DesktopInhibitService::portal;
    /// The desktop's services and its screen saver did not answer in time, and are still listened for.
    bool desktopAwaited = false;
    bool screenSaverAwaited = false;
    // The three counters start far apart and advance with each hold given, so a line of the
    // journal shows whose hold was let go: the first session gets desktop hold 1, descriptor 100
    // and cookie 7, the second 2, 101 and 8.
    std::uint64_t nextDesktopHold = 1;
    int nextDescriptor = 100;
    std::uint32_t nextCookie = 7;

    // The functions capture this object and read its fields when they are called, not when they
    // are made. A test may therefore change an answer between two activities, but the object must
    // stay in place and outlive the registry that holds the functions.
    PowerActivityCalls calls() {
        PowerActivityCalls calls;
        calls.inhibit = [this](const std::string& what, const std::string& why) {
            journal.push_back("inhibit " + what + " / " + why);
            InhibitorGrant grant;
            if (grantsInhibitors) {
                grant.descriptor = nextDescriptor++;
            } else {
                grant.failure = "Access denied";
            }
            return grant;
        };
        calls.release = [this](int descriptor) { journal.push_back("release " + std::to_string(descriptor)); };
        calls.inhibitDesktop = [this](std::uint32_t flags, const std::string& why) {
            journal.push_back("inhibit desktop " + std::to_string(flags) + " / " + why);
            DesktopInhibition answer;
            // Being awaited is looked at first and overrides `desktop`. The answer carries a hold
            // number although nobody has granted anything yet, so that the registry has something
            // to release if the activity ends before the grant comes.
            if (desktopAwaited) {
                answer.hold = nextDesktopHold++;
                answer.awaited = true;
                answer.unanswered = {DesktopInhibitService::portal, DesktopInhibitService::gnomeSessionManager};
                answer.failure = "the desktop portal: Connection timed out; GNOME's session manager: Connection timed out";
            } else if (desktop) {
                answer.hold = nextDesktopHold++;
                answer.heldBy = *desktop;
            } else {
                answer.failure = "the desktop portal: not there; GNOME's session manager: not there";
            }
            return answer;
        };
        calls.releaseDesktop = [this](std::uint64_t hold) {
            journal.push_back("release desktop " + std::to_string(hold));
        };
        calls.suspendScreenSaver = [this]() -> std::optional<std::string> {
            journal.push_back("suspend");
            return screenSaverMissing;
        };
        calls.resumeScreenSaver = [this] { journal.push_back("resume"); };
        calls.inhibitScreenSaver = [this](const std::string& why) {
            journal.push_back("inhibit screen saver / " + why);
            ScreenSaverCookie answer;
            // No cookie exists yet in this case. The number 40 identifies the outstanding call
            // instead, and is what forgetScreenSaver must later be given.
            if (screenSaverAwaited) {
                answer.unanswered = true;
                answer.awaited = 40;
                answer.failure = "Connection timed out";
            } else if (desktopScreenSaverMissing) {
                answer.failure = *desktopScreenSaverMissing;
            } else {
                answer.cookie = nextCookie++;
            }
            return answer;
        };
        calls.uninhibitScreenSaver = [this](std::uint32_t cookie) {
            journal.push_back("uninhibit screen saver " + std::to_string(cookie));
        };
        calls.forgetScreenSaver = [this](std::uint64_t awaited) {
            journal.push_back("forget screen saver " + std::to_string(awaited));
        };
        return calls;
    }
    // Empties the journal as it returns it, so each expectation covers just the calls made since
    // the last one. Tests also call it for that effect alone, to skip calls they do not check.
    std::vector<std::string> taken() { return std::exchange(journal, {}); }
};

// The registry is declared after the system and the log because members are destroyed in reverse
// order: its destructor still releases inhibitors through the recorded calls, and it holds a
// reference to the log.
struct RegistryScene {
    RecordedCalls system;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::optional<PowerActivityRegistry> registry;
    /// The calls given to the runner and not run yet, when the scene runs them itself.
    std::vector<std::function<void()>> queued;

    // Without a runner the calls are made inside begin() and end() themselves, so a test can look
    // at the journal right after either one.
    RegistryScene& make() {
        registry.emplace("Orvane", *log, system.calls());
        return *this;
    }
    /// A registry whose calls wait until `runQueued`, as they wait on the power service's thread.
    RegistryScene& makeDeferred() {
        registry.emplace("Orvane", *log, system.calls(),
                         [this](std::function<void()> work) { queued.push_back(std::move(work)); });
        return *this;
    }
    void runQueued() {
        // Walks by index and reads the size anew each time, since a running call may queue another
        // and make the vector reallocate. For the same reason each call is moved out before it
        // runs, so it is not relocated under its own feet.
        for (std::size_t index = 0; index < queued.size(); ++index) {
            auto work = std::move(queued[index]);
            work();
        }
        queued.clear();
    }
    // Keeps the messages of one level in the power category, in the order they were logged, so
    // debug, info and warning lines can be checked apart from each other.
    std::vector<std::string> lines(LogLevel level) const {
        std::vector<std::string> said;
        for (const auto& entry : log->entries()) {
            if (entry.level == level && entry.category == LogCategory::power) {
                said.push_back(entry.message);
            }
        }
        return said;
    }
};

using Lines = std::vector<std::string>;

// A session takes four holds: logind's inhibitor, the desktop's, the X screen saver and the
// desktop's screen saver. Letting go must run backwards, from cookie 7 through resume and desktop
// hold 1 to descriptor 100. Its desktop flags are 12, the 4 of the other kinds with 8 added.
TEST(PowerActivityRegistry, ASessionKeepsTheMachineAndItsScreensAwakeAndLetsGoInTheReverseOrder) {
    RegistryScene scene;
    scene.make();
    const auto token = scene.registry->begin(PowerActivityKind::session);
    EXPECT_EQ(scene.system.taken(), (Lines{"inhibit idle / Orvane session", "inhibit desktop 12 / Orvane session",
                                           "suspend", "inhibit screen saver / Orvane session"}));
    scene.registry->end(token);
    EXPECT_EQ(scene.system.taken(), (Lines{"uninhibit screen saver 7", "resume", "release desktop 1", "release 100"}));
    scene.registry->end(token);
    EXPECT_TRUE(scene.system.taken().empty()) << "ending twice lets go of nothing more";
    EXPECT_EQ(scene.lines(LogLevel::debug), (Lines{"Activity began: session; 1 held", "Activity ended; 0 held"}));
    EXPECT_TRUE(scene.lines(LogLevel::warning).empty());
}

// The other kinds leave both screen savers alone, so their journals have two lines instead of
// four. Reachable differs from the rest by adding the lid switch to what it asks of logind.
TEST(PowerActivityRegistry, EachKindHoldsWhatItNeedsListedWithItsReason) {
    const std::vector<std::pair<PowerActivityKind, Lines>> kinds{
        {PowerActivityKind::waiting,
         {"inhibit idle / Orvane waiting for a Computer", "inhibit desktop 4 / Orvane waiting for a Computer"}},
        {PowerActivityKind::reachable,
         {"inhibit idle:handle-lid-switch / Orvane keeping this machine reachable",
          "inhibit desktop 4 / Orvane keeping this machine reachable"}},
        {PowerActivityKind::streaming, {"inhibit idle / Orvane stream", "inhibit desktop 4 / Orvane stream"}},
    };
    for (const auto& [kind, calls] : kinds) {
        // A new scene for each kind starts the counters afresh, which is why the same release line
        // fits them all.
        RegistryScene scene;
        scene.make();
        const auto token = scene.registry->begin(kind);
        EXPECT_EQ(scene.system.taken(), calls) << toToken(kind);
        scene.registry->end(token);
        EXPECT_EQ(scene.system.taken(), (Lines{"release desktop 1", "release 100"})) << toToken(kind);
        EXPECT_EQ(scene.lines(LogLevel::debug),
                  (Lines{"Activity began: " + std::string(toToken(kind)) + "; 1 held", "Activity ended; 0 held"}));
    }
}

// The count in each line is the one after the change. Ending the first of two sessions gives 1,
// the unknown token adds neither a line nor a change, and the waiting activity then brings it to
// 2.
TEST(PowerActivityRegistry, HoldsAreCountedAsTheyBeginAndEnd) {
    RegistryScene scene;
    scene.make();
    const auto first = scene.registry->begin(PowerActivityKind::session);
    const auto second = scene.registry->begin(PowerActivityKind::session);
    EXPECT_NE(first, second);
    scene.registry->end(first);
    scene.registry->end(PowerActivityToken(Uuid::random()));  // never issued: nothing
    const auto waiting = scene.registry->begin(PowerActivityKind::waiting);
    EXPECT_EQ(scene.registry->heldCount(), 2U);
    EXPECT_EQ(scene.lines(LogLevel::debug), (Lines{"Activity began: session; 1 held", "Activity began: session; 2 held",
                                                   "Activity ended; 1 held", "Activity began: waiting; 2 held"}));
    scene.system.taken();
    // The first session had cookie 7, desktop hold 1 and descriptor 100, and gave them back at its
    // own end. The second must return 8, 2 and 101, whatever began or ended in between.
    scene.registry->end(second);
    EXPECT_EQ(scene.system.taken(), (Lines{"uninhibit screen saver 8", "resume", "release desktop 2", "release 101"}))
        << "the second session lets go of its own holds";
    scene.registry->end(waiting);
}

// For this kind the inhibitor is essential: when it is refused, the activity takes no other hold
// and does not count as held. The caller still gets a token of its own, and may end it like any
// other.
TEST(PowerActivityRegistry, ARefusedLidHoldIsWarnedEachTimeAndItsTokenHoldsNothing) {
    RegistryScene scene;
    scene.system.grantsInhibitors = false;
    scene.make();
    const auto first = scene.registry->begin(PowerActivityKind::reachable);
    const auto second = scene.registry->begin(PowerActivityKind::reachable);
    EXPECT_NE(first, second);
    EXPECT_EQ(scene.registry->heldCount(), 0U);
    const std::string lid = "inhibit idle:handle-lid-switch / Orvane keeping this machine reachable";
    EXPECT_EQ(scene.system.taken(), (Lines{lid, lid})) << "a token that holds nothing asks the desktop nothing";
    scene.registry->end(first);
    EXPECT_TRUE(scene.system.taken().empty());
    const std::string refused = "This machine could not be kept running with the lid closed (systemd-logind: Access denied)";
    EXPECT_EQ(scene.lines(LogLevel::warning), (Lines{refused, refused}));
    EXPECT_EQ(scene.lines(LogLevel::debug), (Lines{"Activity began: reachable; 0 held", "Activity began: reachable; 0 held"}))
        << "the begin line with the unchanged count; the end of an empty token says nothing";
}

// Unlike the reachable kind, these activities count as held even when each service refuses, so
// three begins give a count of 3. The reasons are not repeated: two sessions and a waiting
// activity meet the same refusal from logind, and one warning comes of it.
TEST(PowerActivityRegistry, AnyOtherKindIsHeldWithWhateverCouldBeHadAndEachLackIsSaidOnce) {
    RegistryScene scene;
    scene.system.grantsInhibitors = false;
    scene.system.screenSaverMissing = "there is no X display";
    scene.system.desktopScreenSaverMissing = "The name is not activatable";
    scene.system.desktop.reset();
    scene.make();
    const auto first = scene.registry->begin(PowerActivityKind::session);
    const auto second = scene.registry->begin(PowerActivityKind::session);
    scene.registry->begin(PowerActivityKind::waiting);
    EXPECT_EQ(scene.registry->heldCount(), 3U);
    scene.system.taken();
    scene.registry->end(first);
    EXPECT_TRUE(scene.system.taken().empty()) << "nothing was had, so nothing is let go";
    // The refusal is a warning, while the lacks of the desktop and the X server are at info level.
    // The last two info lines come once for each kind, because who holds a session and who holds a
    // waiting activity are told separately.
    EXPECT_EQ(scene.lines(LogLevel::warning), Lines{"systemd-logind refused an inhibitor (idle, block): Access denied"});
    EXPECT_EQ(scene.lines(LogLevel::info),
              (Lines{"the desktop is not asked to stay awake (the desktop portal: not there; GNOME's session manager: "
                     "not there)",
                     "the X screen saver and display power management are not held off during sessions: there is no "
                     "X display",
                     "the desktop's screen saver is not held off during sessions (org.freedesktop.ScreenSaver: The "
                     "name is not activatable)",
                     "Staying awake (session): no service of the desktop answered; nothing holds it",
                     "Staying awake (waiting): no service of the desktop answered; nothing holds it"}));
    EXPECT_EQ(scene.lines(LogLevel::debug),
              (Lines{"Activity began: session; 1 held", "Activity began: session; 2 held", "Activity began: waiting; 3 held",
                     "Activity ended; 2 held"}));

    // The X server may come later: a session then holds it off and lets it go.
    scene.system.screenSaverMissing.reset();
    // The lack was met by the two earlier sessions but must not be remembered as final. Only the X
    // server can be had now, so the end of this session consists of a single resume.
    const auto third = scene.registry->begin(PowerActivityKind::session);
    scene.system.taken();
    scene.registry->end(third);
    EXPECT_EQ(scene.system.taken(), Lines{"resume"});
    scene.registry->end(second);
}

// The sentence follows from who granted what. The desktop's screen saver counts as a service of
// the desktop, so the third row does not say that none answered although neither portal nor GNOME
// did. The word alone closes the sentence when none of them did and something else holds. Waiting
// rows leave the screen savers out even when they could be had, as that kind does not ask them.
TEST(PowerActivityRegistry, WhoHoldsAKindIsSaidInOneLine) {
    struct Case {
        PowerActivityKind kind;
        std::optional<DesktopInhibitService> desktop;
        bool desktopScreenSaver;
        bool xScreenSaver;
        bool logind;
        std::string said;
    };
    const auto portal = DesktopInhibitService::portal;
    const auto gnome = DesktopInhibitService::gnomeSessionManager;
    const Case cases[] = {
        {PowerActivityKind::session, portal, true, true, true,
         "Staying awake (session): held by the desktop portal, the desktop's screen saver, the X server's screen "
         "saver and systemd-logind"},
        {PowerActivityKind::session, gnome, false, false, true,
         "Staying awake (session): held by GNOME's session manager and systemd-logind"},
        {PowerActivityKind::session, std::nullopt, true, false, true,
         "Staying awake (session): held by the desktop's screen saver and systemd-logind"},
        {PowerActivityKind::session, std::nullopt, false, true, true,
         "Staying awake (session): no service of the desktop answered; held by the X server's screen saver and "
         "systemd-logind alone"},
        {PowerActivityKind::waiting, gnome, true, true, false,
         "Staying awake (waiting): held by GNOME's session manager"},
        {PowerActivityKind::waiting, std::nullopt, true, true, true,
         "Staying awake (waiting): no service of the desktop answered; held by systemd-logind alone"},
    };
    for (const auto& [kind, desktop, desktopScreenSaver, xScreenSaver, logind, said] : cases) {
        RegistryScene scene;
        scene.system.desktop = desktop;
        if (!desktopScreenSaver) {
            scene.system.desktopScreenSaverMissing = "not there";
        }
        if (!xScreenSaver) {
            scene.system.screenSaverMissing = "not there";
        }
        scene.system.grantsInhibitors = logind;
        scene.make();
        scene.registry->begin(kind);
        const auto lines = scene.lines(LogLevel::info);
        // Other info lines may stand beside it, such as the reasons for what is lacking, so the
        // line is counted rather than the whole log compared.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1)
            << said << "\n in " << ::testing::PrintToString(lines);
    }
}

// The last line said is remembered for each kind. The second session and the first waiting
// activity do not disturb each other; the change to GNOME makes the waiting line new, and the last
// begin finds it unchanged and stays silent.
TEST(PowerActivityRegistry, WhoHoldsAKindIsSaidAgainOnlyWhenItChanges) {
    RegistryScene scene;
    scene.make();
    const auto first = scene.registry->begin(PowerActivityKind::session);
    scene.registry->begin(PowerActivityKind::session);
    scene.registry->begin(PowerActivityKind::waiting);
    scene.system.desktop = DesktopInhibitService::gnomeSessionManager;
    scene.registry->begin(PowerActivityKind::waiting);
    // Ending an activity says nothing about who holds, at info level, and must not make the next
    // begin repeat the line.
    scene.registry->end(first);
    scene.registry->begin(PowerActivityKind::waiting);
    EXPECT_EQ(scene.lines(LogLevel::info),
              (Lines{"Staying awake (session): held by the desktop portal, the desktop's screen saver, the X server's "
                     "screen saver and systemd-logind",
                     "Staying awake (waiting): held by the desktop portal and systemd-logind",
                     "Staying awake (waiting): held by GNOME's session manager and systemd-logind"}));
}

// A token is given out at once, but the holds and the count wait for the runner. Between begin()
// and runQueued() the journal is therefore empty and the count still 0; after end() the count
// likewise stays at 2 until the runner has let go.
TEST(PowerActivityRegistry, BeginAndEndReturnAtOnceAndTheRunnerTakesAndLetsGoInTheirOrder) {
    RegistryScene scene;
    scene.makeDeferred();
    const auto waiting = scene.registry->begin(PowerActivityKind::waiting);
    const auto session = scene.registry->begin(PowerActivityKind::session);
    EXPECT_TRUE(scene.system.taken().empty()) << "nothing is asked on the caller's thread";
    EXPECT_EQ(scene.registry->heldCount(), 0U);
    scene.runQueued();
    EXPECT_EQ(scene.system.taken(),
              (Lines{"inhibit idle / Orvane waiting for a Computer", "inhibit desktop 4 / Orvane waiting for a Computer",
                     "inhibit idle / Orvane session", "inhibit desktop 12 / Orvane session", "suspend",
                     "inhibit screen saver / Orvane session"}));
    // Ended in the opposite order to their begin on purpose of the check: the session's 101 and 2
    // must go before the waiting activity's 100 and 1. Within each activity the holds still go in
    // reverse.
    scene.registry->end(session);
    scene.registry->end(waiting);
    EXPECT_TRUE(scene.system.taken().empty());
    EXPECT_EQ(scene.registry->heldCount(), 2U) << "let go by the runner, not by the caller";
    scene.runQueued();
    EXPECT_EQ(scene.system.taken(), (Lines{"uninhibit screen saver 7", "resume", "release desktop 2", "release 101",
                                           "release desktop 1", "release 100"}))
        << "in the order the activities ended";
    EXPECT_EQ(scene.registry->heldCount(), 0U);
}

// By the time the session's begin is run its token has already been ended, so no hold is taken for
// it. It does not enter the count either: the waiting activity that follows is logged as the first
// one held.
TEST(PowerActivityRegistry, AnActivityEndedBeforeItsTurnTakesNothingAndLogsNothing) {
    RegistryScene scene;
    scene.makeDeferred();
    const auto ended = scene.registry->begin(PowerActivityKind::session);
    const auto kept = scene.registry->begin(PowerActivityKind::waiting);
    scene.registry->end(ended);
    scene.runQueued();
    EXPECT_EQ(scene.system.taken(),
              (Lines{"inhibit idle / Orvane waiting for a Computer", "inhibit desktop 4 / Orvane waiting for a Computer"}));
    EXPECT_EQ(scene.lines(LogLevel::debug), Lines{"Activity began: waiting; 1 held"});
    scene.registry->end(kept);
    scene.runQueued();
}

// Silence is remembered for each service by itself. The first silent session gives one line for
// each of the three and the second adds none; an answer clears the memory of the service that gave
// it, so its next silence is told again.
TEST(PowerActivityRegistry, EachDesktopServiceThatDidNotAnswerIsSaidOnceWhileItStaysSilent) {
    RegistryScene scene;
    bool silent = true;
    // Two of the calls are replaced by ones that read `silent` through a reference, so flipping it
    // changes the answers of a registry already made. The rest still go to the recorded system.
    auto calls = scene.system.calls();
    calls.inhibitDesktop = [&silent](std::uint32_t, const std::string&) {
        DesktopInhibition answer;
        if (silent) {
            answer.failure = "the desktop portal: Connection timed out; GNOME's session manager: Connection timed out";
            answer.unanswered = {DesktopInhibitService::portal, DesktopInhibitService::gnomeSessionManager};
        } else {
            answer.hold = 1;
        }
        return answer;
    };
    calls.inhibitScreenSaver = [&silent](const std::string&) {
        ScreenSaverCookie answer;
        if (silent) {
            answer.failure = "Connection timed out";
            answer.unanswered = true;
        } else {
            answer.cookie = 3;
        }
        return answer;
    };
    PowerActivityRegistry registry("Orvane", *scene.log, calls);
    // The 2 s are part of the expected text. Nothing is timed here: the replaced calls return
    // their timeouts at once.
    const auto said = [&scene](const std::string& service) {
        const auto lines = scene.lines(LogLevel::info);
        return std::count(lines.begin(), lines.end(),
                          service + " did not answer within 2 s: nothing waits for it, and it is asked again at the "
                                    "next activity");
    };
    registry.begin(PowerActivityKind::session);
    registry.begin(PowerActivityKind::session);
    for (const char* service : {"the desktop portal", "GNOME's session manager", "the desktop's screen saver"}) {
        EXPECT_EQ(said(service), 1) << service;
    }
    // The portal and the screen saver answer, then fall silent again: said once more.
    silent = false;
    registry.begin(PowerActivityKind::session);
    silent = true;
    registry.begin(PowerActivityKind::session);
    EXPECT_EQ(said("the desktop portal"), 2);
    EXPECT_EQ(said("the desktop's screen saver"), 2);
    // The answering round returned a hold and named nobody as unanswered, which tells nothing
    // about GNOME's session manager. It still counts as silent from before, so the last round adds
    // no second line for it.
    EXPECT_EQ(said("GNOME's session manager"), 1) << "not asked where the portal held, so not heard from";
}

// An awaited hold is neither held nor lacking. It is left out of the line that says who holds, yet
// no line may claim that the desktop is not asked or its screen saver not held off, since the
// answer can still arrive.
TEST(PowerActivityRegistry, HoldsStillAwaitedAreSaidAsHeldByNobodyAndLetGoWithTheirActivity) {
    RegistryScene scene;
    scene.system.desktopAwaited = true;
    scene.system.screenSaverAwaited = true;
    scene.make();
    const auto token = scene.registry->begin(PowerActivityKind::session);
    scene.system.taken();
    EXPECT_EQ(scene.registry->heldCount(), 1U);
    const auto info = scene.lines(LogLevel::info);
    EXPECT_NE(std::find(info.begin(), info.end(),
                        "Staying awake (session): no service of the desktop answered; held by the X server's screen "
                        "saver and systemd-logind alone"),
              info.end())
        << ::testing::PrintToString(info);
    for (const auto& line : info) {
        EXPECT_EQ(line.find("not asked to stay awake"), std::string::npos) << "its grant may still come: " << line;
        EXPECT_EQ(line.find("not held off"), std::string::npos) << "its cookie may still come: " << line;
    }
    // Ended before the late answers came: the services are told to give them back as they come.
    scene.registry->end(token);
    // With no cookie to give back, the screen saver's call is forgotten by its number 40 where an
    // uninhibit would otherwise stand. The desktop's hold is released as usual, because its number
    // was given before any grant. The order stays the reverse of taking.
    EXPECT_EQ(scene.system.taken(),
              (Lines{"forget screen saver 40", "resume", "release desktop 1", "release 100"}));
}

// Destroying the registry lets go of descriptor 100, which belongs to the waiting activity still
// held. Descriptor 101 went with the reachable one's end and must not be released twice. No
// release of desktop hold 1 is expected at this point.
TEST(PowerActivityRegistry, ReleasedItLetsGoOfTheInhibitorsStillHeld) {
    RegistryScene scene;
    scene.make();
    scene.registry->begin(PowerActivityKind::waiting);
    const auto ended = scene.registry->begin(PowerActivityKind::reachable);
    scene.registry->end(ended);
    scene.system.taken();
    scene.registry.reset();
    EXPECT_EQ(scene.system.taken(), Lines{"release 100"});
}

// Refused only when logind answered; not reached when it could not be asked.
TEST(PowerActivityRegistry, AnInhibitorNotGrantedIsSaidRefusedOnlyWhenLogindAnswered) {
    // The last field of the grant tells whether logind answered. It alone chooses between the two
    // wordings, as the descriptor is missing in both rows; the failure text is put at the end
    // unchanged.
    const std::vector<std::pair<InhibitorGrant, std::string>> cases{
        {{std::nullopt, "Access denied", true}, "systemd-logind refused an inhibitor (idle, block): Access denied"},
        {{std::nullopt, "no system bus", false},
         "systemd-logind could not be reached for an inhibitor (idle, block): no system bus"},
    };
    for (const auto& [grant, line] : cases) {
        EXPECT_EQ(inhibitorFailureLine(grant, "idle", "block"), line);
    }
}

} // namespace
} // namespace ov::power_activity_registry_test
