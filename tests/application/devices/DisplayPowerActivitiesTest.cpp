#include "application/devices/DisplayPowerActivities.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/ComputerLog.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/PowerJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::display_power_activities_test {
namespace {

using testing::FakeDisplaySleepControl;
using testing::JournalPowerService;
using Outcome = DisplayPowerRequestOutcome;

class DisplayPowerActivitiesTest : public ::testing::Test {
protected:
    std::shared_ptr<DisplayPowerActivities> makeActivities(bool withSleepControl = true) {
        return DisplayPowerActivities::make(
            step.executor(), power, withSleepControl ? sleepControl : nullptr, clock,
            [this](const AnalyticsEvent& event) { recorded.push_back(event); }, log,
            [this](InstallationID computer) -> std::optional<MonotonicInstant> {
                return computer == asker ? lastForward : std::nullopt;
            },
            [this](InstallationID computer) { return called && computer == asker; });
    }

    void TearDown() override {
        activities->stop();
        step.runReady();
    }

    /// Runs one operation to its end on the test's executor and answers its result.
    template <class Make>
    auto finish(Make make) {
        using R = typename std::invoke_result_t<Make&>::value_type;
        auto task = spawnTask(step.executor(), std::move(make));
        step.runReady();
        EXPECT_TRUE(task.isFinished());
        if constexpr (!std::is_void_v<R>) {
            std::optional<R> result;
            auto read = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { result = co_await task.result(); });
            step.runReady();
            return *result;
        }
    }

    void keep(bool keepAwake, InstallationID computer, std::optional<DisplaySleepCause> request = std::nullopt,
              bool wentSilent = false, bool computerAsleep = false) {
        finish([&]() -> asio::awaitable<void> {
            co_await activities->keepPanelAwake(keepAwake, computer, request, wentSilent, computerAsleep);
        });
    }

    void sleepAfterSession(InstallationID computer) {
        keep(true, computer);
        keep(false, computer, DisplaySleepCause::computerAsleep);
    }

    std::optional<Outcome> lastOutcome() const {
        if (recorded.empty()) {
            return std::nullopt;
        }
        return std::get<AnalyticsEvent::DisplayPowerRequestHandled>(recorded.back().value).outcome;
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant() + TimeSpan::seconds(1000));
    std::shared_ptr<JournalPowerService> power = std::make_shared<JournalPowerService>();
    std::shared_ptr<FakeDisplaySleepControl> sleepControl = std::make_shared<FakeDisplaySleepControl>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::vector<AnalyticsEvent> recorded;
    InstallationID asker = InstallationID::random();
    InstallationID other = InstallationID::random();
    std::optional<MonotonicInstant> lastForward;
    bool called = false;
    std::shared_ptr<DisplayPowerActivities> activities = makeActivities();
};

TEST_F(DisplayPowerActivitiesTest, WaitingIsHeldOnlyWhileAvailableOnMainsPower) {
    struct Case {
        std::optional<PowerSource> source;
        bool available;
        std::vector<PowerActivityKind> held;
    };
    const Case cases[] = {
        {PowerSource::external, true, {PowerActivityKind::waiting}},
        {PowerSource::battery, true, {}},
        {std::nullopt, true, {}},
        {PowerSource::external, false, {}},
    };
    for (const auto& c : cases) {
        auto power = std::make_shared<JournalPowerService>();
        auto subject = DisplayPowerActivities::make(step.executor(), power, sleepControl, clock, {}, log, {}, {});
        finish([&]() -> asio::awaitable<void> {
            if (c.source) {
                co_await subject->powerSourceChanged(*c.source);
            }
            co_await subject->setAvailable(c.available);
        });
        EXPECT_EQ(power->heldKinds(), c.held);
    }
    EXPECT_EQ(log->messages(LogCategory::power),
              std::vector<std::string>{"waiting for Computers: this display stays awake, its panel may sleep"});
}

TEST_F(DisplayPowerActivitiesTest, SessionsBeginBeforeWaitingEndsAndLightThePanelWhenTheyEnd) {
    finish([&]() -> asio::awaitable<void> {
        co_await activities->powerSourceChanged(PowerSource::external);
        co_await activities->setAvailable(true);
    });
    power->clearJournal();
    keep(true, asker);
    EXPECT_EQ(power->journal(), (std::vector<std::string>{"begin session", "end waiting"}));
    // The session's hold lingers a while after it lets go.
    power->clearJournal();
    keep(false, asker);
    EXPECT_TRUE(power->journal().empty());
    clock->advance(DisplayPowerActivities::holdLinger);
    EXPECT_EQ(power->journal(), (std::vector<std::string>{"begin waiting", "light", "end session"}));
}

// What a computer's request makes the activities write goes through its session's log, so it is
// charged to the computer's source; a computer without a live session is named alike.
TEST_F(DisplayPowerActivitiesTest, AComputersLinesGoThroughItsSessionsLog) {
    auto keyed = std::make_shared<RecordingLogSink>();
    const std::array<std::uint8_t, 4> octets{192, 0, 2, 7};
    const auto address = PeerIPAddress::fromOctets(octets);
    std::shared_ptr<LogSink> session = ComputerLog::of(ComputerLog::atAddress(keyed, address, std::nullopt), asker);
    activities->computerLogs().enter(asker, session);
    keep(true, other);
    sleepAfterSession(asker);
    ASSERT_EQ(keyed->entries().size(), 1U);
    const auto key = keyed->keyOf("a Computer asked this display to sleep: otherComputerShowing");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->source, ComputerLog::nameOf(asker));
    EXPECT_EQ(key->origin, "192.0.2.7");
    // Its session ended: the next line is the computer's over this machine's log.
    session.reset();
    EXPECT_EQ(std::dynamic_pointer_cast<ComputerLog>(activities->computerLogs().of(asker))->origin(), "");
}

TEST_F(DisplayPowerActivitiesTest, ARequestWhileAnotherPictureShowsIsHeldUntilThatPictureSleeps) {
    keep(true, other);
    sleepAfterSession(asker);
    EXPECT_EQ(lastOutcome(), Outcome::otherComputerShowing);
    EXPECT_EQ(sleepControl->sleeps(), 0);
    EXPECT_TRUE(log->contains("a Computer asked this display to sleep: otherComputerShowing"));

    keep(false, other, std::nullopt, false, true);
    EXPECT_EQ(sleepControl->sleeps(), 1);
    EXPECT_TRUE(log->contains("the last picture slept under a held request: screensSlept"));
    EXPECT_TRUE(finish([&] { return activities->isSleptByComputer(); }));
    EXPECT_TRUE(finish([&] { return activities->takesWakeCall(asker); }));
    EXPECT_FALSE(finish([&] { return activities->takesWakeCall(InstallationID::random()); }));
}

TEST_F(DisplayPowerActivitiesTest, RecentLocalInputBlocksASleepUnlessItWentToTheAsker) {
    struct Case {
        std::optional<double> secondsSinceInput;
        std::optional<std::int64_t> forwardedSecondsAgo;
        Outcome outcome;
    };
    const Case cases[] = {
        {30, 31, Outcome::screensSlept},       // 31 <= 30 + 1: the input went to the asker
        {30, 32, Outcome::personActive},       // a person used this Mac
        {30, std::nullopt, Outcome::personActive},
        {60, std::nullopt, Outcome::screensSlept},  // a minute of quiet never blocks
        {std::nullopt, std::nullopt, Outcome::screensSlept},
    };
    for (const auto& c : cases) {
        activities = makeActivities();
        sleepControl->setSecondsSinceLocalInput(c.secondsSinceInput);
        lastForward.reset();
        if (c.forwardedSecondsAgo) {
            lastForward = clock->now() - TimeSpan::seconds(*c.forwardedSecondsAgo);
        }
        sleepAfterSession(asker);
        EXPECT_EQ(lastOutcome(), c.outcome);
    }
}

TEST_F(DisplayPowerActivitiesTest, AComputerBeingWokenOrAFailedSleepKeepsTheDisplayAwake) {
    called = true;
    sleepAfterSession(asker);
    EXPECT_EQ(lastOutcome(), Outcome::personActive);

    called = false;
    sleepControl->setSleepWorks(false);
    sleepAfterSession(asker);
    EXPECT_EQ(lastOutcome(), Outcome::failed);
    EXPECT_FALSE(finish([&] { return activities->isSleptByComputer(); }));

    auto withoutControl = makeActivities(false);
    activities = withoutControl;
    sleepAfterSession(asker);
    EXPECT_EQ(sleepControl->sleeps(), 1);  // only the failed attempt above
    EXPECT_FALSE(finish([&] { return activities->screensWoke(); }));
}

TEST_F(DisplayPowerActivitiesTest, AScreenSleepIsExplainedForFiveSecondsAfterOwnSleep) {
    sleepAfterSession(asker);
    ASSERT_EQ(lastOutcome(), Outcome::screensSlept);
    finish([&] { return activities->lightPanel(); });
    EXPECT_FALSE(finish([&] { return activities->isSleptByComputer(); }));
    clock->advance(TimeSpan::milliseconds(4900));
    EXPECT_TRUE(finish([&] { return activities->explainsScreenSleep(); }));
    clock->advance(TimeSpan::milliseconds(100));
    EXPECT_FALSE(finish([&] { return activities->explainsScreenSleep(); }));
}

TEST_F(DisplayPowerActivitiesTest, LightingSoonAfterOwnSleepRelightsAfterThePostSleepWindow) {
    sleepAfterSession(asker);
    keep(true, other);  // a session wants the panel again
    clock->advance(TimeSpan::seconds(1));
    power->clearJournal();
    finish([&] { return activities->lightPanel(); });
    EXPECT_EQ(power->journal(), std::vector<std::string>{"light"});
    clock->advance(TimeSpan::milliseconds(999));
    EXPECT_EQ(power->journal().size(), 1u);
    clock->advance(TimeSpan::milliseconds(1));  // 2 s after the sleep
    EXPECT_EQ(power->journal().size(), 2u);
    clock->advance(TimeSpan::seconds(5));
    EXPECT_EQ(power->journal().size(), 4u);
    EXPECT_TRUE(log->contains("the panel is still dark after 3 tries to light it for a session"));

    // Woken screens stop it, and lighting 2 s or more after the sleep schedules nothing.
    finish([&] { return activities->screensWoke(); });
    power->clearJournal();
    finish([&] { return activities->lightPanel(); });
    clock->advance(TimeSpan::seconds(10));
    EXPECT_EQ(power->journal(), std::vector<std::string>{"light"});
}

// A computer's wake notices, as fast as it sends them, each ask for light: the panel is lit at
// once, and once more when a second has passed, which takes in every ask meanwhile; an ask a
// second later lights at once again, as this machine's own asks always do.
TEST_F(DisplayPowerActivitiesTest, LightAskedOverAndOverIsLitOnceAndOnceMoreAfterASecond) {
    const auto lights = [&] { return std::ranges::count(power->journal(), std::string("light")); };
    for (int i = 0; i < 1'000; ++i) {
        finish([&] { return activities->lightPanelCoalesced(); });
    }
    EXPECT_EQ(lights(), 1);
    clock->advance(TimeSpan::milliseconds(999));
    EXPECT_EQ(lights(), 1);
    clock->advance(TimeSpan::milliseconds(1));
    EXPECT_EQ(lights(), 2);
    clock->advance(TimeSpan::seconds(10));
    EXPECT_EQ(lights(), 2);
    finish([&] { return activities->lightPanelCoalesced(); });
    EXPECT_EQ(lights(), 3);
    finish([&] { return activities->lightPanel(); });
    EXPECT_EQ(lights(), 4);
}

// A computer that wakes (asking for light twice, once kept for a second later) and asks for sleep
// within that second gets dark screens that stay dark: the sleep drops every light asked before
// it. Only a light asked after the sleep lights them.
TEST_F(DisplayPowerActivitiesTest, ASleepRequestDropsEveryLightAskedBeforeIt) {
    const auto lights = [&] { return std::ranges::count(power->journal(), std::string("light")); };
    const auto lightTwiceThenSleep = [&] {
        keep(true, asker);
        finish([&] { return activities->lightPanelCoalesced(); });
        keep(false, asker, std::nullopt, false, true); // its screens sleep
        clock->advance(TimeSpan::milliseconds(100));
        finish([&] { return activities->lightPanelCoalesced(); }); // awake again: kept for later
        keep(true, asker);
        clock->advance(TimeSpan::milliseconds(100));
        power->clearJournal();
        keep(false, asker, DisplaySleepCause::computerAsleep, false, true);
    };
    lightTwiceThenSleep();
    ASSERT_EQ(lastOutcome(), Outcome::screensSlept);
    EXPECT_EQ(sleepControl->sleeps(), 1);
    clock->advance(TimeSpan::seconds(4));
    EXPECT_EQ(lights(), 0) << "the screens lit by themselves after the sleep";

    // Sleep, then light: lit at once, however soon after the last light.
    lightTwiceThenSleep();
    ASSERT_EQ(lastOutcome(), Outcome::screensSlept);
    finish([&] { return activities->lightPanelCoalesced(); });
    EXPECT_EQ(lights(), 1);
    EXPECT_FALSE(finish([&] { return activities->isSleptByComputer(); }));
}

// A session that lets go of the panel and wants it again, as fast as its computer's notices come,
// begins its hold once and ends none until it has let go for a while; then the waiting activity
// begins before the session's hold ends. A computer's sleep request ends the hold at once.
TEST_F(DisplayPowerActivitiesTest, AHoldLetGoOfAndWantedInTurnIsNeitherEndedNorBegunAgain) {
    finish([&]() -> asio::awaitable<void> {
        co_await activities->powerSourceChanged(PowerSource::external);
        co_await activities->setAvailable(true);
    });
    power->clearJournal();
    for (int i = 0; i < 1'000; ++i) {
        keep(true, asker);
        keep(false, asker);
    }
    EXPECT_EQ(power->journal(), (std::vector<std::string>{"begin session", "end waiting"}));
    clock->advance(DisplayPowerActivities::holdLinger);
    EXPECT_EQ(power->journal(), (std::vector<std::string>{"begin session", "end waiting", "begin waiting", "light",
                                                          "end session"}));
    EXPECT_EQ(power->heldKinds(), std::vector<PowerActivityKind>{PowerActivityKind::waiting});
    EXPECT_EQ(log->messages(LogCategory::power).size(), 3u);

    power->clearJournal();
    keep(true, other);
    keep(false, other, DisplaySleepCause::computerAsleep);
    EXPECT_EQ(sleepControl->sleeps(), 1);
    EXPECT_EQ(std::ranges::count(power->journal(), std::string("end session")), 1);
}

TEST_F(DisplayPowerActivitiesTest, ScreensWokeTellsWhetherAPersonIsAtThisMachine) {
    sleepControl->setSecondsSinceLocalInput(4.5);
    EXPECT_TRUE(finish([&] { return activities->screensWoke(); }));
    sleepControl->setSecondsSinceLocalInput(5);
    EXPECT_FALSE(finish([&] { return activities->screensWoke(); }));
}

} // namespace
} // namespace ov::display_power_activities_test
