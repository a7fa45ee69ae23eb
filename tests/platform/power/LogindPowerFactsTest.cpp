// The power facts folded from systemd-logind's signals: each signal's event and the console state
// it leaves, repeats giving nothing.

#include "platform/power/LogindPowerFacts.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::logind_power_facts_test {
namespace {

using S = LogindSignal;

// One row: the signal given, the event take() must return, or none, and the console state
// afterwards. Rows run in turn on one object, so each starts from the state the row above left;
// inserting or moving one changes what later rows must expect.
struct LogindFactsStep {
    const char* what;
    LogindSignal signal;
    std::optional<PowerEvent> event;
    ConsoleState after;  // on console, locked, screens asleep, system asleep
};

// The last rows pin how two sources of a lock combine: the screen counts as locked while either
// the hint or the screen saver says so, and an event comes when that combined answer flips. Saver
// on gives screenLocked, an unset hint then gives nothing, and saver off gives screenUnlocked.
// Neither a power-off announcement nor its cancellation moves the console state.
TEST(LogindPowerFacts, EachSignalGivesItsEventAndTheConsoleStateFollows) {
    const std::vector<LogindFactsStep> steps{
        {"sleep announced", {S::PrepareForSleep{true}}, PowerEvent::systemWillSleep, {true, false, false, true}},
        {"woke", {S::PrepareForSleep{false}}, PowerEvent::systemDidWake, {true, false, false, false}},
        {"locked by hint", {S::LockedHint{true}}, PowerEvent::screenLocked, {true, true, false, false}},
        {"the hint read again", {S::LockedHint{true}}, std::nullopt, {true, true, false, false}},
        {"unlocked by hint", {S::LockedHint{false}}, PowerEvent::screenUnlocked, {true, false, false, false}},
        {"still unlocked", {S::LockedHint{false}}, std::nullopt, {true, false, false, false}},
        {"another session took the seat", {S::Active{false}}, PowerEvent::sessionLeftConsole, {false, false, false, false}},
        {"still away", {S::Active{false}}, std::nullopt, {false, false, false, false}},
        {"back on the seat", {S::Active{true}}, PowerEvent::sessionReturnedToConsole, {true, false, false, false}},
        {"screens went dark", {S::ScreensAsleep{true}}, PowerEvent::screensDidSleep, {true, false, true, false}},
        {"still dark", {S::ScreensAsleep{true}}, std::nullopt, {true, false, true, false}},
        {"screens lit", {S::ScreensAsleep{false}}, PowerEvent::screensDidWake, {true, false, false, false}},
        {"power-off announced", {S::PrepareForShutdown{true}}, PowerEvent::willPowerOff, {true, false, false, false}},
        {"power-off cancelled", {S::PrepareForShutdown{false}}, std::nullopt, {true, false, false, false}},
        {"locked again", {S::LockedHint{true}}, PowerEvent::screenLocked, {true, true, false, false}},
        {"unlocked", {S::LockedHint{false}}, PowerEvent::screenUnlocked, {true, false, false, false}},
        // A locker that sets no hint, seen through the desktop's screen saver; the two together.
        {"the screen saver is active", {S::ScreenSaverActive{true}}, PowerEvent::screenLocked, {true, true, false, false}},
        {"the hint unset meanwhile", {S::LockedHint{false}}, std::nullopt, {true, true, false, false}},
        {"the screen saver ends", {S::ScreenSaverActive{false}}, PowerEvent::screenUnlocked, {true, false, false, false}},
        {"the hint set", {S::LockedHint{true}}, PowerEvent::screenLocked, {true, true, false, false}},
        {"the screen saver too", {S::ScreenSaverActive{true}}, std::nullopt, {true, true, false, false}},
        {"the hint unset, the saver still on", {S::LockedHint{false}}, std::nullopt, {true, true, false, false}},
        {"both off", {S::ScreenSaverActive{false}}, PowerEvent::screenUnlocked, {true, false, false, false}},
    };
    LogindPowerFacts facts;
    // The rows rely on this start: on console, unlocked, screens and system awake, so that the
    // first one differs from it in the sleep flag alone.
    EXPECT_EQ(facts.console(), ConsoleState{});
    for (const auto& step : steps) {
        EXPECT_EQ(facts.take(step.signal), step.event) << step.what;
        EXPECT_EQ(facts.console(), step.after) << step.what;
    }
}

TEST(LogindPowerFacts, SleepIsAnnouncedEvenWhenItRepeats) {
    // Sleep and wake are announcements: a second one is passed on, the registry ignores repeats.
    LogindPowerFacts facts;
    // The first call already left the system asleep, yet the second must give the event again,
    // unlike a repeated lock or seat signal.
    EXPECT_EQ(facts.take({S::PrepareForSleep{true}}), PowerEvent::systemWillSleep);
    EXPECT_EQ(facts.take({S::PrepareForSleep{true}}), PowerEvent::systemWillSleep);
}

// An announced shutdown outranks a closed session in ending(); once it is cancelled, the answer
// falls back to logOut if the session has ended, and to none otherwise. willPowerOff comes with
// the first of the two signals and is not repeated while either still stands.
TEST(LogindPowerFacts, TheSessionsEndIsToldOnceAndAShutdownSaysMoreThanALogOut) {
    struct Step {
        const char* what;
        LogindSignal signal;
        std::optional<PowerEvent> event;
        std::optional<SessionEnding> ending;
    };
    // Leaving out the kind plays an announcement that does not tell it: alone it reads as
    // shutDown, but it does not overwrite a kind already known.
    const auto shutdown = [](bool starting, std::optional<SessionEnding> kind = std::nullopt) {
        return LogindSignal{S::PrepareForShutdown{starting, kind}};
    };
    // The second transcript shows the event being armed again: no session has ended, so the cancel
    // leaves no ending and the next announcement gives willPowerOff once more. In the first and
    // third the session has ended, so the cancel leaves logOut.
    const std::vector<std::vector<Step>> transcripts{
        {{"restart with its kind", shutdown(true, SessionEnding::restart), PowerEvent::willPowerOff,
          SessionEnding::restart},
         {"the same announcement without it", shutdown(true), std::nullopt, SessionEnding::restart},
         {"the session closes on the way down", {S::SessionEnds{}}, std::nullopt, SessionEnding::restart},
         {"cancelled, though the session's end stays", shutdown(false), std::nullopt, SessionEnding::logOut}},
        {{"a shutdown of no kind", shutdown(true), PowerEvent::willPowerOff, SessionEnding::shutDown},
         {"its kind comes later", shutdown(true, SessionEnding::restart), std::nullopt, SessionEnding::restart},
         {"cancelled", shutdown(false), std::nullopt, std::nullopt},
         {"cancelled twice", shutdown(false), std::nullopt, std::nullopt},
         {"announced again", shutdown(true, SessionEnding::shutDown), PowerEvent::willPowerOff,
          SessionEnding::shutDown}},
        {{"log-out", {S::SessionEnds{}}, PowerEvent::willPowerOff, SessionEnding::logOut},
         {"the session is removed as well", {S::SessionEnds{}}, std::nullopt, SessionEnding::logOut},
         {"a restart follows", shutdown(true, SessionEnding::restart), std::nullopt, SessionEnding::restart},
         {"the restart is cancelled: the log-out stays", shutdown(false), std::nullopt, SessionEnding::logOut}},
    };
    for (const auto& transcript : transcripts) {
        LogindPowerFacts facts;
        EXPECT_EQ(facts.ending(), std::nullopt);
        for (const auto& step : transcript) {
            EXPECT_EQ(facts.take(step.signal), step.event) << step.what;
            EXPECT_EQ(facts.ending(), step.ending) << step.what;
            // An ending is kept apart from the console state, which must stay at its default
            // through the whole transcript.
            EXPECT_EQ(facts.console(), ConsoleState{}) << step.what;
        }
    }
}

// A dry- prefix gives the same ending as the type behind it, so dry-reboot is a restart. With
// nothing behind the prefix, or for a type such as suspend, there is no ending.
TEST(LogindPowerFacts, ShutdownTypesAsLogindNamesThem) {
    const std::vector<std::pair<const char*, std::optional<SessionEnding>>> types{
        {"reboot", SessionEnding::restart},    {"kexec", SessionEnding::restart},
        {"soft-reboot", SessionEnding::restart}, {"dry-reboot", SessionEnding::restart},
        {"poweroff", SessionEnding::shutDown}, {"halt", SessionEnding::shutDown},
        {"dry-poweroff", SessionEnding::shutDown}, {"", std::nullopt},
        {"suspend", std::nullopt},             {"dry-", std::nullopt},
    };
    for (const auto& [type, ending] : types) {
        EXPECT_EQ(sessionEndingOfShutdownType(type), ending) << type;
    }
}

// Begins locked and away from the seat. The hint then repeats what is known and gives nothing,
// where from the default state it would give screenLocked; the return to the seat is a real change
// and gives its event.
TEST(LogindPowerFacts, StartsFromTheStateReadAtConnection) {
    LogindPowerFacts facts(ConsoleState{false, true, false, false});
    EXPECT_EQ(facts.take({S::LockedHint{true}}), std::nullopt);
    EXPECT_EQ(facts.take({S::Active{true}}), PowerEvent::sessionReturnedToConsole);
}

} // namespace
} // namespace ov::logind_power_facts_test
