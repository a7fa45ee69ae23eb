/*
 * Checks when an update may be downloaded or installed without anybody present. The policy decides
 * from a set of facts and the current time alone. The follow is stateful: it is created with a
 * start time when a computer updates, and is asked again with fresh facts until it returns no
 * decision, which ends it. Both get the time as an argument, so the tests need no clock and write
 * moments as seconds after one fixed start.
 */
#include "core/updates/UpdateStatus.h"

#include <gtest/gtest.h>

namespace ov::unattended_update_test {
namespace {

// The parse result is dereferenced during static initialization without a check, so these literals
// must stay parseable.
const AppVersion offered = *AppVersion::parse("2.1", "45");
const WallClockDate start(1'000'000.0);
WallClockDate after(double seconds) { return start.addingSeconds(seconds); }

// Baseline in which nothing stands in the way: with a ready update it leads to an install. The
// last install attempt stays empty, meaning none was made.
UnattendedUpdateFacts unattended(UpdateStatus status) {
    UnattendedUpdateFacts facts;
    facts.status = std::move(status);
    facts.computers = ComputerPresence::none;
    facts.isSetupOpen = false;
    facts.isScreenAsleep = true;
    facts.installsWithoutAuthorization = true;
    return facts;
}

TEST(UpdateStatusTest, BusyAndOfferedVersion) {
    EXPECT_TRUE(UpdateStatus::checking().isBusy());
    EXPECT_TRUE(UpdateStatus::downloading(offered).isBusy());
    EXPECT_TRUE(UpdateStatus::installing(offered).isBusy());
    EXPECT_FALSE(UpdateStatus::available(offered).isBusy());
    EXPECT_FALSE(UpdateStatus::failed().offeredVersion());
    EXPECT_EQ(UpdateStatus::readyToInstall(offered).offeredVersion(), offered);
    // Only the second argument of the version differs, 45 against 46, so it must take part in
    // equality.
    EXPECT_NE(UpdateStatus::available(offered), UpdateStatus::available(*AppVersion::parse("2.1", "46")));
}

TEST(UnattendedUpdatePolicyTest, DecisionsByFactsAndStatus) {
    struct Case {
        const char* name;
        UnattendedUpdateFacts facts;
        WallClockDate now;
        UnattendedUpdateDecision expected;
    };
    auto lastAttempt = [](UnattendedUpdateFacts facts, double secondsAgo) {
        facts.lastInstallAttempt = start.addingSeconds(-secondsAgo);
        return facts;
    };
    // The facts are taken by value, so each case changes its own copy and the shared baselines
    // below stay as they were.
    auto with = [](UnattendedUpdateFacts facts, auto change) {
        change(facts);
        return facts;
    };
    const auto available = unattended(UpdateStatus::available(offered));
    const auto ready = unattended(UpdateStatus::readyToInstall(offered));
    const auto installing = unattended(UpdateStatus::installing(offered));
    const double sixHours = UnattendedUpdatePolicy::installRetryDelay;
    // Three cases flip a single fact of the ready baseline, so each of those facts must block an
    // install by itself. The retry delay counts from the last attempt and its end is inclusive: an
    // attempt one minute short of the delay waits until after(60), one exactly that old installs
    // again. An installation under way follows the same rule, so one that hangs is restarted, but
    // without a recorded attempt there is nothing to count from and the decision is none.
    const Case cases[] = {
        {"available downloads", available, start, UnattendedUpdateDecision::download()},
        {"a computer updating blocks it", with(available, [](auto& f) { f.computers = ComputerPresence::updating; }),
         start, UnattendedUpdateDecision::none()},
        {"screen awake", with(ready, [](auto& f) { f.isScreenAsleep = false; }), start, UnattendedUpdateDecision::none()},
        {"set-up open", with(ready, [](auto& f) { f.isSetupOpen = true; }), start, UnattendedUpdateDecision::none()},
        {"needs authorization", with(ready, [](auto& f) { f.installsWithoutAuthorization = false; }), start,
         UnattendedUpdateDecision::none()},
        {"ready, never attempted", ready, start, UnattendedUpdateDecision::install()},
        {"ready, attempted 5 h 59 min ago", lastAttempt(ready, sixHours - 60), start,
         UnattendedUpdateDecision::waitUntil(after(60))},
        {"ready, attempted exactly 6 h ago", lastAttempt(ready, sixHours), start, UnattendedUpdateDecision::install()},
        {"installing without an attempt", installing, start, UnattendedUpdateDecision::none()},
        {"installing for 6 h restarts", lastAttempt(installing, sixHours), start, UnattendedUpdateDecision::install()},
        {"installing for 1 h waits", lastAttempt(installing, 3600), start,
         UnattendedUpdateDecision::waitUntil(after(sixHours - 3600))},
        {"never checks", unattended(UpdateStatus::notChecked()), start, UnattendedUpdateDecision::none()},
        {"downloading", unattended(UpdateStatus::downloading(offered)), start, UnattendedUpdateDecision::none()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnattendedUpdatePolicy::decide(c.facts, c.now), c.expected) << c.name;
    }
}

// Facts under which the policy would hold back: a computer is updating and the screen is awake.
// The follow is expected to act in spite of both.
UnattendedUpdateFacts computerUpdating(UpdateStatus status) {
    auto facts = unattended(std::move(status));
    facts.computers = ComputerPresence::updating;
    facts.isScreenAsleep = false;
    return facts;
}

TEST(ComputerUpdateFollowTest, ChecksOnceAndGivesUpWhenNothingIsFound) {
    ComputerUpdateFollow follow(start);
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::notChecked()), after(1)), UnattendedUpdateDecision::check());
    // The check is requested once; afterwards the answer is to wait until the deadline 20 s after
    // the start, even if the status has not moved yet. The deadline does not shift with the later
    // calls.
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::notChecked()), after(2)),
              UnattendedUpdateDecision::waitUntil(after(20)));
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::checking()), after(3)),
              UnattendedUpdateDecision::waitUntil(after(20)));
    EXPECT_TRUE(follow.hasSeenCheck);
    // The same status leads to a check when it is met before one was seen, and ends the follow
    // when it comes after.
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::upToDate()), after(4)), std::nullopt);
}

TEST(ComputerUpdateFollowTest, AFailureLeftByAnEarlierAttemptChecksOnceAsUpToDateDoes) {
    // The status the follow starts from, and the one its own check ends in.
    struct Case {
        const char* what;
        UpdateStatus leftover;
        UpdateStatus afterCheck;
    };
    // Leftover and final status may be identical, as in the first and last row, so the status
    // alone cannot tell them apart. The follow has to remember that it asked and that it saw the
    // checking status in between.
    const Case cases[] = {
        {"up to date, then up to date", UpdateStatus::upToDate(), UpdateStatus::upToDate()},
        {"a failure, then up to date", UpdateStatus::failed(), UpdateStatus::upToDate()},
        {"a failure, then a failure again", UpdateStatus::failed(), UpdateStatus::failed()},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        ComputerUpdateFollow follow(start);
        EXPECT_EQ(follow.next(computerUpdating(item.leftover), after(1)), UnattendedUpdateDecision::check());
        EXPECT_EQ(follow.next(computerUpdating(item.leftover), after(2)),
                  UnattendedUpdateDecision::waitUntil(after(20)))
            << "asked once";
        EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::checking()), after(3)),
                  UnattendedUpdateDecision::waitUntil(after(20)));
        EXPECT_EQ(follow.next(computerUpdating(item.afterCheck), after(4)), std::nullopt);
    }
    // A download that fails during the follow ends it too.
    ComputerUpdateFollow follow(start);
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::available(offered)), after(1)),
              UnattendedUpdateDecision::download());
    // No checking status was seen here, yet the failure is not taken for a leftover, because the
    // follow had already requested a download.
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::failed()), after(2)), std::nullopt);
}

TEST(ComputerUpdateFollowTest, FoundUpdateStretchesTheDeadlineToThreeMinutes) {
    ComputerUpdateFollow follow(start);
    // The policy refuses under these facts, so the download below comes from the follow's own
    // rules.
    EXPECT_EQ(UnattendedUpdatePolicy::decide(computerUpdating(UpdateStatus::available(offered)), after(1)),
              UnattendedUpdateDecision::none());
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::available(offered)), after(1)),
              UnattendedUpdateDecision::download());
    // The longer deadline also counts from the start, not from the moment the update was found:
    // the download was requested at 1 s, and the wait still ends at 180 s.
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::downloading(offered)), after(2)),
              UnattendedUpdateDecision::waitUntil(after(180)));
    // The download was already requested, so seeing the available status again must not request it
    // twice. At 25 s the first deadline of 20 s has passed, which shows that the longer one
    // replaced it.
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::available(offered)), after(25)),
              UnattendedUpdateDecision::waitUntil(after(180)));
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::readyToInstall(offered)), after(26)),
              UnattendedUpdateDecision::install());
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::installing(offered)), after(27)),
              UnattendedUpdateDecision::waitUntil(after(180)));
    // The deadline is exclusive: at exactly 180 s the follow is over, even with an installation
    // under way.
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::installing(offered)), after(180)), std::nullopt);
}

TEST(ComputerUpdateFollowTest, RecentInstallAttemptOrPresentComputerStopsIt) {
    // Each obstacle is tried with each status, so that none of these statuses can get past it.
    for (const auto& status : {UpdateStatus::available(offered), UpdateStatus::readyToInstall(offered),
                               UpdateStatus::notChecked(), UpdateStatus::checking()}) {
        ComputerUpdateFollow follow(start);
        auto facts = computerUpdating(status);
        // An attempt an hour ago ends the follow at once, where the policy would wait for the
        // retry delay to run out.
        facts.lastInstallAttempt = start.addingSeconds(-3600);
        EXPECT_EQ(follow.next(facts, after(1)), std::nullopt);
        facts.lastInstallAttempt.reset();
        facts.computers = ComputerPresence::present;
        EXPECT_EQ(follow.next(facts, after(1)), std::nullopt);
        facts.computers = ComputerPresence::none;
        facts.isSetupOpen = true;
        EXPECT_EQ(follow.next(facts, after(1)), std::nullopt);
    }
    ComputerUpdateFollow follow(start);
    // An installation that the follow did not request ends it, unlike the one above that came
    // after its own install decision.
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::installing(offered)), after(1)), std::nullopt);
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::disabled()), after(1)), std::nullopt);
    EXPECT_EQ(follow.next(computerUpdating(UpdateStatus::notChecked()), after(20)), std::nullopt) << "past 20 s";
}

} // namespace
} // namespace ov::unattended_update_test
