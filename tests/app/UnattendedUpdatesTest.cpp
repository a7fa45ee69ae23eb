/*
 * Drives UnattendedUpdates through fakes on a stepped executor and a virtual clock, so that hours
 * pass at once and nothing runs until a step. The fixture publishes facts (computer presence,
 * onboarding flow, update status, console and power state), runs the ready work, and then reads
 * what came out: install and check counts, hold requests, analytics events and log lines. The
 * tests cover two ways to an install: nobody uses the display, or its Computer is itself updating
 * and the display follows it. The rest covers what delays, ends or forbids these: a deadline, a
 * failure, a retry wait or a missing permission.
 */
#include "app/UnattendedUpdates.h"

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakePowerService.h"
#include "ports/testing/FakeUpdateService.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

namespace ov::unattended_updates_test {
namespace {

using app::UnattendedUpdates;

const AppVersion offered = *AppVersion::parse("0.1.1", "2");
// Dates count from 2001-01-01 00:00 UTC: 1,000,000 s is 11 days and 13:46:40, so every test starts
// at 2001-01-12 13:46:40. The retry line expected further down depends on this value.
const WallClockDate start(1'000'000.0);

class UnattendedUpdatesTest : public ::testing::Test {
protected:
    UnattendedUpdatesTest() {
        UnattendedUpdates::Collaborators with;
        with.updates = updates;
        with.power = power;
        with.computers = [this] { return computers.makeStream(); };
        with.onboardingFlows = [this] { return flows.makeStream(); };
        // The answer is the presence at the moment the hold is taken, which may differ from the
        // last one published. The coroutine reaches the fixture through the lambda's captured
        // pointer, so the stored lambda must outlive each call.
        with.holdComputers = [this](bool hold) -> asio::awaitable<ComputerPresence> {
            holds.push_back(hold);
            co_return presenceWhenHeld;
        };
        with.clock = clock;
        with.analytics = [this](const AnalyticsEvent& event) { events.push_back(event); };
        with.log = log;
        unattended = UnattendedUpdates::make(step.executor(), std::move(with));
    }
    // Stops first, then runs what is still ready while the fixture's members exist, since the
    // callbacks above write to them through the captured pointer.
    ~UnattendedUpdatesTest() override {
        unattended->stop();
        step.runReady();
    }

    void startWatching() {
        // The spawned coroutine runs only when the executor is stepped. Being detached, it would
        // drop an exception silently, and a failed start would show only as missing effects.
        asio::co_spawn(step.executor(), unattended->start(), asio::detached);
        step.runReady();
    }
    /// Nobody uses the display: no computer, no flow, the panel asleep, install permitted.
    void quiet(UpdateStatus status) {
        // Set before the watch starts, so the panel already counts as asleep when the status,
        // published last, completes the facts.
        power->setConsoleState(ConsoleState{.isOnConsole = true, .isMainDisplayAsleep = true});
        startWatching();
        computers.publish(ComputerPresence::none);
        flows.publish(std::nullopt);
        updates->status.publish(std::move(status));
        step.runReady();
    }
    void publish(UpdateStatus status) {
        updates->status.publish(std::move(status));
        step.runReady();
    }
    void present(ComputerPresence presence) {
        computers.publish(presence);
        step.runReady();
    }
    // Compares whole lines, so a changed word in a log message makes the count 0 rather than
    // failing in a clearer way.
    std::size_t count(const std::string& line) const {
        std::size_t n = 0;
        for (const auto& message : log->messages(LogCategory::updates)) {
            n += message == line ? 1 : 0;
        }
        return n;
    }

    // Declared before the clock, which is built from it, and so destroyed after the other members.
    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant(0), start);
    std::shared_ptr<testing::FakeUpdateService> updates = std::make_shared<testing::FakeUpdateService>();
    std::shared_ptr<testing::FakePowerService> power = std::make_shared<testing::FakePowerService>();
    Broadcast<ComputerPresence> computers{BroadcastReplay::latest(), StreamBuffering::unbounded()};
    Broadcast<std::optional<OnboardingFlow>> flows{BroadcastReplay::latest(), StreamBuffering::unbounded()};
    ComputerPresence presenceWhenHeld = ComputerPresence::none;
    // Hold requests in order: true takes the hold, false releases it, so {true, false} is one
    // complete follow.
    std::vector<bool> holds;
    std::vector<AnalyticsEvent> events;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<UnattendedUpdates> unattended;
};

TEST_F(UnattendedUpdatesTest, NothingIsDecidedBeforeEveryFactWasObservedOnce) {
    power->setConsoleState(ConsoleState{.isOnConsole = true, .isMainDisplayAsleep = true});
    startWatching();
    updates->status.publish(UpdateStatus::available(offered));
    computers.publish(ComputerPresence::none);
    step.runReady();
    EXPECT_EQ(updates->installs, 0) << "the onboarding was not observed yet";
    // An empty flow is an observation too: it says that no onboarding runs, which differs from not
    // having heard yet.
    flows.publish(std::nullopt);
    step.runReady();
    EXPECT_EQ(updates->installs, 1);
}

TEST_F(UnattendedUpdatesTest, NobodyUsingTheDisplayDownloadsThenInstallsOnce) {
    quiet(UpdateStatus::available(offered));
    EXPECT_EQ(count("Nobody uses this Display: downloading the update"), 1u);
    // The counter covers downloads as well as installs: 1 after the download starts here, 2 once
    // the ready update is installed.
    EXPECT_EQ(updates->installs, 1);
    publish(UpdateStatus::available(offered));
    EXPECT_EQ(updates->installs, 1) << "the same facts again do nothing";
    publish(UpdateStatus::readyToInstall(offered));
    EXPECT_EQ(count("Nobody uses this Display: installing the update"), 1u);
    EXPECT_EQ(updates->installs, 2);
    EXPECT_EQ(events, std::vector{AnalyticsEvent::updateInstalledUnattended(false)});
    EXPECT_EQ(updates->checks, 0) << "the quiet-time rule never checks";
}

TEST_F(UnattendedUpdatesTest, ScreensThatSleepWithTheSystemDoNotCountAsAsleep) {
    power->setConsoleState(ConsoleState{.isOnConsole = true, .isMainDisplayAsleep = false});
    startWatching();
    computers.publish(ComputerPresence::none);
    flows.publish(std::nullopt);
    updates->status.publish(UpdateStatus::available(offered));
    // The same screensDidSleep report gives opposite results depending on what precedes it: after
    // systemWillSleep it is ignored, after systemDidWake it counts.
    power->report(PowerEvent::systemWillSleep);
    power->report(PowerEvent::screensDidSleep);
    step.runReady();
    EXPECT_EQ(updates->installs, 0);
    power->report(PowerEvent::systemDidWake);
    power->report(PowerEvent::screensDidSleep);
    step.runReady();
    EXPECT_EQ(updates->installs, 1) << "the panel alone sleeps now";
}

TEST_F(UnattendedUpdatesTest, AFollowThatFindsNothingChecksOnceAndEndsByItsDeadline) {
    power->setConsoleState(ConsoleState{.isOnConsole = true, .isMainDisplayAsleep = false});
    startWatching();
    flows.publish(std::nullopt);
    updates->status.publish(UpdateStatus::upToDate());
    present(ComputerPresence::present);
    present(ComputerPresence::updating);
    EXPECT_EQ(count("A Computer quit to install its update: this Display installs its own if it can"), 1u);
    EXPECT_EQ(count("Its Computer is updating: checking for an update"), 1u);
    EXPECT_EQ(updates->checks, 1);
    EXPECT_EQ(holds, std::vector{true});
    publish(UpdateStatus::checking());
    EXPECT_EQ(holds, std::vector{true}) << "still following while the check runs";
    clock->advance(TimeSpan::seconds(21));
    EXPECT_EQ(count("No longer following the Computer's update"), 1u) << "the deadline ends it without a new fact";
    EXPECT_EQ(holds, (std::vector{true, false}));
    // The presence is still updating, yet a finished follow neither starts again nor checks a
    // second time.
    publish(UpdateStatus::upToDate());
    EXPECT_EQ(updates->checks, 1);
}

TEST_F(UnattendedUpdatesTest, AFailureLeftByAnEarlierAttemptDoesNotEndTheFollowBeforeItsCheck) {
    power->setConsoleState(ConsoleState{.isOnConsole = true, .isMainDisplayAsleep = false});
    startWatching();
    flows.publish(std::nullopt);
    updates->status.publish(UpdateStatus::failed()); // say, a feed outage hours ago
    present(ComputerPresence::present);
    present(ComputerPresence::updating);
    // This failure has the same status as the one published near the end. What separates them is
    // the follow's own check: before it a failure is stale, after it a failure ends the follow.
    EXPECT_EQ(count("No longer following the Computer's update"), 0u);
    EXPECT_EQ(count("Its Computer is updating: checking for an update"), 1u);
    EXPECT_EQ(updates->checks, 1);
    EXPECT_EQ(holds, std::vector{true});
    publish(UpdateStatus::checking());
    publish(UpdateStatus::available(offered));
    EXPECT_EQ(count("Its Computer is updating: downloading the update"), 1u);
    publish(UpdateStatus::downloading(offered));
    publish(UpdateStatus::failed()); // the feed is still down
    EXPECT_EQ(count("No longer following the Computer's update"), 1u);
    EXPECT_EQ(holds, (std::vector{true, false}));
    EXPECT_EQ(updates->checks, 1);
}

TEST_F(UnattendedUpdatesTest, AFollowThatFindsAnUpdateDownloadsAndInstallsWithThePanelAwake) {
    power->setConsoleState(ConsoleState{.isOnConsole = true, .isMainDisplayAsleep = false});
    startWatching();
    flows.publish(std::nullopt);
    updates->status.publish(UpdateStatus::upToDate());
    // The follow needs no earlier present state. With the panel awake, the quiet-time rule cannot
    // cause the installs below.
    present(ComputerPresence::updating);
    publish(UpdateStatus::checking());
    publish(UpdateStatus::available(offered));
    EXPECT_EQ(count("Its Computer is updating: downloading the update"), 1u);
    publish(UpdateStatus::downloading(offered));
    publish(UpdateStatus::readyToInstall(offered));
    EXPECT_EQ(count("Its Computer is updating: installing the update"), 1u);
    EXPECT_EQ(updates->installs, 2);
    EXPECT_EQ(events, std::vector{AnalyticsEvent::updateInstalledUnattended(true)});
    // The hold outlasts the install request, and is released only when the clock passes the limit.
    EXPECT_EQ(holds, std::vector{true});
    clock->advance(TimeSpan::seconds(181));
    EXPECT_EQ(count("No longer following the Computer's update"), 1u) << "180 s at the latest";
    EXPECT_EQ(holds, (std::vector{true, false}));
}

TEST_F(UnattendedUpdatesTest, AComputerThatConnectsWhileTheHoldIsTakenEndsTheFollow) {
    // Must be set before updating is published, because the hold is requested during that step.
    // The follow then takes the hold, learns that a Computer is present, and releases it without
    // checking.
    presenceWhenHeld = ComputerPresence::present;
    power->setConsoleState(ConsoleState{.isOnConsole = true, .isMainDisplayAsleep = false});
    startWatching();
    flows.publish(std::nullopt);
    updates->status.publish(UpdateStatus::upToDate());
    present(ComputerPresence::updating);
    EXPECT_EQ(holds, (std::vector{true, false}));
    EXPECT_EQ(updates->checks, 0);
    EXPECT_EQ(count("No longer following the Computer's update"), 1u);
}

TEST_F(UnattendedUpdatesTest, AnInstallThatDidNotRelaunchIsTriedAgainSixHoursLaterAndAnnouncedOnce) {
    quiet(UpdateStatus::readyToInstall(offered));
    EXPECT_EQ(updates->installs, 1);
    // The attempt at 13:46:40 plus 6 hours (21,600 s) gives 19:46:40 on the same day.
    const std::string retry = "The last install did not finish; the next try is at 2001-01-12 19:46:40 +0000";
    EXPECT_EQ(count(retry), 1u) << "the pass after the attempt waits until the attempt and 6 hours";
    // Going from installing back to ready is how an install that did not relaunch appears; it must
    // neither install again nor move the retry time.
    publish(UpdateStatus::installing(offered));
    publish(UpdateStatus::readyToInstall(offered));
    EXPECT_EQ(count(retry), 1u) << "the same retry time is announced once";
    EXPECT_EQ(updates->installs, 1);
    clock->advance(TimeSpan::seconds(6 * 3600 - 1));
    EXPECT_EQ(updates->installs, 1);
    // The first advance stops at 21,599 s, one second short; this one reaches 21,601 s and crosses
    // the limit.
    clock->advance(TimeSpan::seconds(2));
    EXPECT_EQ(updates->installs, 2) << "the timer's pass runs although the facts did not change";
}

TEST_F(UnattendedUpdatesTest, AComputerThatConnectsDuringTheWaitCancelsTheRetry) {
    quiet(UpdateStatus::readyToInstall(offered));
    // The one sleeper is the retry wait. Its removal below shows that the timer itself is
    // cancelled, not merely ignored when it fires.
    EXPECT_EQ(clock->sleeperCount(), 1u);
    present(ComputerPresence::present);
    EXPECT_EQ(clock->sleeperCount(), 0u);
    clock->advance(TimeSpan::seconds(7 * 3600));
    EXPECT_EQ(updates->installs, 1);
}

TEST_F(UnattendedUpdatesTest, TheAdministratorLineIsLoggedOncePerChangeToFalse) {
    const std::string line =
        "Replacing the app here needs an administrator's password, so this Display does not update by itself";
    updates->installsAlone = false;
    quiet(UpdateStatus::available(offered));
    EXPECT_EQ(count(line), 1u);
    EXPECT_EQ(updates->installs, 0) << "nothing is downloaded without the permission";
    // The status published while this is true lets the return to false count as a new change,
    // hence the second line. The last publish finds it still false and adds none.
    updates->installsAlone = true;
    publish(UpdateStatus::upToDate());
    updates->installsAlone = false;
    publish(UpdateStatus::available(offered));
    publish(UpdateStatus::upToDate());
    EXPECT_EQ(count(line), 2u);
    EXPECT_EQ(updates->installs, 0);
}

} // namespace
} // namespace ov::unattended_updates_test
