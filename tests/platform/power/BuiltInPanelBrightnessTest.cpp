/*
 * Runs BuiltInPanelBrightness against a scripted panel on a virtual clock and hand-stepped
 * executors, so no real time passes and the order of work is fixed. A test moves the panel, asks
 * for a level or pushes a power event, then advances the clock or runs the executor. It reads the
 * outcome from three places: the values published, the writes the panel recorded and the own level
 * stored in the defaults. That stored level links the tests: a request sets it, a change from
 * outside removes it, and a wake may write it back to the panel.
 */
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/power/BuiltInPanelBrightness.h"
#include "platform/store/JsonDocumentFile.h"

#include <gtest/gtest.h>

#include <asio/bind_executor.hpp>
#include <nlohmann/json.hpp>

namespace ov::built_in_panel_brightness_test {
namespace {

/// A panel whose level the test sets, recording what was written.
struct ScriptedPanel {
    // A fraction from 0 to 1, where 0.5 is published as 500'000 millionths. Without a value the
    // panel cannot be read.
    std::optional<double> level = 0.5;
    bool takesWrites = true;
    // Holds every attempt, refused ones too, so it tells what was tried and level tells what took
    // effect.
    std::vector<double> writes;
    int reads = 0;
};

class ScriptedRoute final : public BrightnessRoute {
public:
    // The control owns the route, so the state sits in a panel shared with the test, which can
    // change and inspect it while the control runs.
    ScriptedRoute(std::shared_ptr<ScriptedPanel> panel, bool keeps) : panel_(std::move(panel)), keeps_(keeps) {}
    // The name appears in the log lines that the tests look for.
    std::string name() const override { return keeps_ ? "kept" : "lost"; }
    bool keepsLevelOverPanelSleep() const override { return keeps_; }
    std::optional<double> read() override {
        ++panel_->reads;
        return panel_->level;
    }
    bool write(double level) override {
        panel_->writes.push_back(level);
        if (panel_->takesWrites) {
            panel_->level = level;
        }
        return panel_->takesWrites;
    }

private:
    std::shared_ptr<ScriptedPanel> panel_;
    bool keeps_;
};

class BrightnessFixture {
public:
    // The control is not made here, so that a test can first set the stored level and the panel's
    // level that the control finds at its start.
    BrightnessFixture()
        : clock(std::make_shared<VirtualClock>(step)),
          log(std::make_shared<RecordingLogSink>()),
          defaults(std::make_shared<JsonDocumentFile>(folder.path() / "defaults.json")),
          panel(std::make_shared<ScriptedPanel>()) {}

    ~BrightnessFixture() {
        // Let the control's loops see it gone and end before the clock and the executor go.
        updates.reset();
        control.reset();
        // A write still held back runs first, because its answer is then handled on step.
        writes.runReady();
        step.runReady();
        // Waits on the virtual clock end only when it is advanced, so the loops need this before
        // the last run can finish them.
        clock->advance(TimeSpan::seconds(5));
        step.runReady();
    }

    /// Writes run on `writes` when `heldWrites`, else with everything else on `step`.
    void make(bool keepsLevel = true, bool withRoute = true, bool heldWrites = false) {
        AsyncQueue<PowerEvent> events;
        // The feeder is taken before the queue is moved into the control. It is the test's way to
        // send power events afterwards.
        power = events.feeder();
        control = BuiltInPanelBrightness::make(
            step.executor(), clock, log,
            withRoute ? std::make_unique<ScriptedRoute>(panel, keepsLevel) : nullptr, std::move(events), defaults,
            true, heldWrites ? writes.executor() : step.executor());
        // Subscribed before the executor first runs, so the level published at the start is found
        // in the queue.
        updates.emplace(control->brightnessUpdates());
        step.runReady();
    }
    /// Everything published since the last call.
    std::vector<std::optional<std::uint32_t>> published() {
        std::vector<std::optional<std::uint32_t>> values;
        while (updates->bufferedCount() > 0) {
            // The outer optional is empty when the stream has ended, the inner one when the panel
            // has no readable level. Only the second is recorded, as nullopt.
            updates->next(asio::bind_executor(step.executor(),
                                              [&](std::error_code, std::optional<std::optional<PanelBrightness>> v) {
                                                  if (v) {
                                                      values.push_back(*v ? std::optional((*v)->millionths())
                                                                          : std::nullopt);
                                                  }
                                              }));
            // Runs the handler now: it writes to a local by reference, and the loop's condition
            // needs the value gone from the queue.
            step.runReady();
        }
        return values;
    }
    void event(PowerEvent value) {
        power.push(value);
        step.runReady();
    }

    // The folder and the executors are declared ahead of the clock and the defaults, which are
    // built from them in the constructor. Members are initialized in this order.
    testing::TemporaryFolder folder;
    StepExecutor step;
    StepExecutor writes;
    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<RecordingLogSink> log;
    std::shared_ptr<JsonDocumentFile> defaults;
    std::shared_ptr<ScriptedPanel> panel;
    AsyncQueue<PowerEvent>::Feeder power;
    std::shared_ptr<BuiltInPanelBrightness> control;
    std::optional<AsyncQueue<std::optional<PanelBrightness>>> updates;
};

TEST(BuiltInPanelBrightness, PublishesTheLevelAndOnlyNoticeableChanges) {
    BrightnessFixture fixture;
    fixture.make();
    EXPECT_EQ(fixture.published(), (std::vector<std::optional<std::uint32_t>>{500'000}));
    EXPECT_TRUE(fixture.log->contains("Panel brightness: kept"));
    fixture.panel->level = 0.504;
    fixture.clock->advance(BuiltInPanelBrightness::readInterval);
    EXPECT_TRUE(fixture.published().empty()) << "less than half a percent";
    // Half a percent exactly is enough. The change counts from the last published level, 0.5, not
    // from the last read one, 0.504, so slow drift is noticed in the end.
    fixture.panel->level = 0.505;
    fixture.clock->advance(BuiltInPanelBrightness::readInterval);
    EXPECT_EQ(fixture.published(), (std::vector<std::optional<std::uint32_t>>{505'000}));
    fixture.panel->level.reset();
    fixture.clock->advance(BuiltInPanelBrightness::readInterval);
    fixture.clock->advance(BuiltInPanelBrightness::readInterval);
    EXPECT_EQ(fixture.published(), (std::vector<std::optional<std::uint32_t>>{std::nullopt}))
        << "an unreadable level is published once";
}

TEST(BuiltInPanelBrightness, WithoutARoutePublishesNoneAndIgnoresRequests) {
    BrightnessFixture fixture;
    fixture.make(true, false);
    // None is published once at the start, so a subscriber learns that there is no level rather
    // than waiting for one.
    EXPECT_EQ(fixture.published(), (std::vector<std::optional<std::uint32_t>>{std::nullopt}));
    EXPECT_TRUE(fixture.log->contains("Panel brightness: unavailable"));
    fixture.control->setBrightness(PanelBrightness(300'000));
    fixture.step.runReady();
    EXPECT_TRUE(fixture.published().empty());
}

TEST(BuiltInPanelBrightness, ABurstOfRequestsWritesTheNewestOnceAndKeepsIt) {
    BrightnessFixture fixture;
    fixture.make();
    // Takes the starting level out of the queue, so that later checks see just what the requests
    // bring.
    fixture.published();
    fixture.control->setBrightness(PanelBrightness(100'000));
    fixture.control->setBrightness(PanelBrightness(200'000));
    fixture.control->setBrightness(PanelBrightness(300'000));
    // The three requests are made before the executor runs, so the control finds 300'000 as the
    // newest and writes 0.3 alone. The new level is published without waiting for the next read
    // interval.
    fixture.step.runReady();
    EXPECT_EQ(fixture.panel->writes, (std::vector<double>{0.3}));
    EXPECT_EQ(fixture.published(), (std::vector<std::optional<std::uint32_t>>{300'000}));
    EXPECT_EQ(fixture.defaults->object(BuiltInPanelBrightness::ownLevelKey), nlohmann::json(300'000));
}

// A run is a row of refusals with no success between them: 90 % warns, 80 % is silent, 70 % is
// taken and ends the run, and 60 % warns again.
TEST(BuiltInPanelBrightness, RefusedWritesWarnOncePerRunAndShowTheRealLevel) {
    BrightnessFixture fixture;
    fixture.make();
    fixture.published();
    fixture.panel->takesWrites = false;
    fixture.control->setBrightness(PanelBrightness(900'000));
    fixture.step.runReady();
    fixture.control->setBrightness(PanelBrightness(800'000));
    fixture.step.runReady();
    // Counts warnings of every category, so an unexpected one from elsewhere in the control would
    // fail the test too.
    const auto warnings = [&] {
        int count = 0;
        for (const auto& entry : fixture.log->entries()) {
            count += entry.level == LogLevel::warning ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(warnings(), 1);
    EXPECT_TRUE(fixture.log->contains("Panel brightness: kept did not take 90 %"));
    fixture.panel->takesWrites = true;
    fixture.control->setBrightness(PanelBrightness(700'000));
    fixture.step.runReady();
    fixture.panel->takesWrites = false;
    fixture.control->setBrightness(PanelBrightness(600'000));
    fixture.step.runReady();
    EXPECT_EQ(warnings(), 2) << "a success in between re-arms the warning";
}

TEST(BuiltInPanelBrightness, AWriteOutHoldsUpNoReadAndTheRequestsMadeMeanwhileFollowAsOneWrite) {
    BrightnessFixture fixture;
    fixture.make(true, true, true);
    fixture.published();
    fixture.control->setBrightness(PanelBrightness(300'000));
    // This hands the write over to its own executor, which has not run yet, so the panel is still
    // untouched.
    fixture.step.runReady();
    EXPECT_TRUE(fixture.panel->writes.empty()) << "the write waits on its own executor, not on the strand";
    // Someone else moves the panel while the write is out: it is read and published meanwhile.
    fixture.panel->level = 0.6;
    fixture.clock->advance(BuiltInPanelBrightness::readInterval);
    EXPECT_EQ(fixture.published(), (std::vector<std::optional<std::uint32_t>>{600'000}));
    fixture.control->setBrightness(PanelBrightness(400'000));
    fixture.control->setBrightness(PanelBrightness(500'000));
    fixture.step.runReady();
    // The count is of handlers run. Two more requests are waiting by now, but no second write may
    // be queued before the first one's answer has been handled on step.
    EXPECT_EQ(fixture.writes.runReady(), 1u) << "one write at a time";
    EXPECT_EQ(fixture.panel->writes, (std::vector<double>{0.3}));
    fixture.step.runReady();  // its answer
    // The finished write set the panel from 0.6 to 0.3, and that level is published although newer
    // requests are waiting.
    EXPECT_EQ(fixture.published(), (std::vector<std::optional<std::uint32_t>>{300'000}));
    // The second write was queued when step handled the first answer, hence the alternation of the
    // two executors. It carries 500'000, and 400'000 is never written.
    fixture.writes.runReady();
    fixture.step.runReady();
    EXPECT_EQ(fixture.panel->writes, (std::vector<double>{0.3, 0.5})) << "the newest of those made meanwhile";
    EXPECT_EQ(fixture.published(), (std::vector<std::optional<std::uint32_t>>{500'000}));
    EXPECT_EQ(fixture.defaults->object(BuiltInPanelBrightness::ownLevelKey), nlohmann::json(500'000));
}

TEST(BuiltInPanelBrightness, AnOwnLevelFoundChangedOutsideAWakeIsForgotten) {
    struct Case {
        nlohmann::json stored;
        bool forgotten;
    };
    // 800'000 is a valid own level, but the panel shows 0.4, so someone else has set it since. The
    // other two values are no levels, are not compared and stay in the file as they are.
    const std::vector<Case> cases{{800'000, true}, {-1, false}, {"high", false}};
    for (const auto& test : cases) {
        BrightnessFixture fixture;
        fixture.defaults->setObject(std::string(BuiltInPanelBrightness::ownLevelKey), test.stored);
        fixture.panel->level = 0.4;
        fixture.make();
        EXPECT_EQ(fixture.published(), (std::vector<std::optional<std::uint32_t>>{400'000})) << test.stored;
        EXPECT_TRUE(fixture.panel->writes.empty());
        // An empty result means that the key is gone from the defaults.
        EXPECT_EQ(!fixture.defaults->object(BuiltInPanelBrightness::ownLevelKey), test.forgotten) << test.stored;
    }
}

TEST(BuiltInPanelBrightness, ARouteThatLosesTheLevelGetsItBackAfterThePanelWakes) {
    BrightnessFixture fixture;
    fixture.defaults->setObject(std::string(BuiltInPanelBrightness::ownLevelKey), 800'000);
    // The panel agrees with the stored 800'000 at the start. Any other level would make the
    // control forget its own one before the panel ever slept.
    fixture.panel->level = 0.8;
    fixture.make(false);
    fixture.published();
    fixture.event(PowerEvent::screensDidSleep);
    const int readsBefore = fixture.panel->reads;
    fixture.clock->advance(BuiltInPanelBrightness::readInterval);
    EXPECT_EQ(fixture.panel->reads, readsBefore) << "a sleeping panel is not read";
    // The panel loses its level in its sleep. Since it is not read then, 0.3 is first seen after
    // the wake, where it counts as the loss and not as a user's change.
    fixture.panel->level = 0.3;
    fixture.event(PowerEvent::screensDidWake);
    EXPECT_EQ(fixture.panel->writes, (std::vector<double>{0.8}));
    EXPECT_TRUE(fixture.log->contains("Panel brightness: lost back to 80 % from 30 % after the panel woke"));
    EXPECT_TRUE(fixture.published().empty()) << "the restored level equals the one published before";
    // Past the window a different level is someone else's doing.
    fixture.clock->advance(BuiltInPanelBrightness::restoreWindow);
    // The same kind of difference now means a change from outside: 0.2 is published, nothing is
    // written and the own level is dropped.
    fixture.panel->level = 0.2;
    fixture.clock->advance(BuiltInPanelBrightness::readInterval);
    EXPECT_EQ(fixture.panel->writes.size(), 1u);
    EXPECT_EQ(fixture.published(), (std::vector<std::optional<std::uint32_t>>{200'000}));
    EXPECT_FALSE(fixture.defaults->object(BuiltInPanelBrightness::ownLevelKey));
}

TEST(BuiltInPanelBrightness, ARouteThatKeepsTheLevelNeverRestores) {
    BrightnessFixture fixture;
    fixture.defaults->setObject(std::string(BuiltInPanelBrightness::ownLevelKey), 800'000);
    fixture.panel->level = 0.8;
    fixture.make(true);
    fixture.event(PowerEvent::screensDidSleep);
    fixture.panel->level = 0.3;
    fixture.event(PowerEvent::screensDidWake);
    EXPECT_TRUE(fixture.panel->writes.empty());
    EXPECT_FALSE(fixture.defaults->object(BuiltInPanelBrightness::ownLevelKey));
}

} // namespace
} // namespace ov::built_in_panel_brightness_test
