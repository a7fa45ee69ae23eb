/*
 * Drives RoleSettings through writes, reads, resets and diagnostics, and checks which of its five
 * outlets each one touches: the store, the settings log, the analytics events, the live effects
 * and the propagation to running sessions. The fixture builds an instance for the display role
 * over recording fakes, and its run helper takes each coroutine to its end on a step executor.
 * Tests then compare the recorded traces, usually including the ones that must stay empty. One
 * test adds an instance for the computer role over the same fakes, and another swaps in a store
 * that drops writes.
 */
#include "application/services/RoleSettings.h"
#include "core/concurrency/StepExecutor.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "ports/testing/FakeSettingsStore.h"

#include "application/services/ServiceTestFakes.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>

#include <functional>
#include <string>
#include <vector>

namespace ov::role_settings_test {
namespace {

using namespace servicetest;
using Change = RunningSessionSettingChange;

// Keeps the changes in the order they were applied, so a test can check both their content and
// that there were no others.
class RecordingPropagation final : public SettingsPropagationTarget {
public:
    // The body of an asio coroutine starts when it is awaited, so a change shows up here only if
    // the caller awaits the call and does not merely make it.
    asio::awaitable<void> apply(RunningSessionSettingChange change) override {
        applied.push_back(std::move(change));
        co_return;
    }
    std::vector<RunningSessionSettingChange> applied;
};

/// Takes every write and keeps none of it: what reads back afterwards is what was there before.
class ForgetfulSettingsStore final : public SettingsStore {
public:
    asio::awaitable<void> readValue(SettingAddress at, SettingValueReading& reading) override {
        // Hands back the inner store's awaitable without a coroutine of its own, so the reading
        // must stay alive until the caller has finished awaiting it.
        return kept.readValue(std::move(at), reading);
    }
    // Completes normally without touching the inner store, so the caller sees a successful write
    // and the next read still gives the old value.
    asio::awaitable<void> writeValue(std::optional<StoredSettingValue>, SettingAddress) override { co_return; }
    asio::awaitable<void> removeValue(SettingAddress at) override { return kept.removeValue(std::move(at)); }
    asio::awaitable<void> removeValues(std::unordered_set<SettingKey> forKeys) override {
        return kept.removeValues(std::move(forKeys));
    }
    asio::awaitable<void> removeValuesForDisplay(InstallationID display) override {
        return kept.removeValuesForDisplay(display);
    }
    AsyncQueue<SettingAddress> changes() override { return kept.changes(); }
    asio::awaitable<ApplicationState> applicationState() override { return kept.applicationState(); }
    asio::awaitable<void> setApplicationState(ApplicationState state) override {
        return kept.setApplicationState(std::move(state));
    }
    asio::awaitable<InstallationID> installationID() override { return kept.installationID(); }
    asio::awaitable<void> adoptInstallationID(InstallationID id) override { return kept.adoptInstallationID(id); }
    asio::awaitable<std::optional<DisplayAccountLocalState>> displayAccountState() override {
        return kept.displayAccountState();
    }
    asio::awaitable<void> setDisplayAccountState(std::optional<DisplayAccountLocalState> state) override {
        return kept.setDisplayAccountState(std::move(state));
    }

    // Every call except writeValue goes here, which is why reads, removals and the change queue
    // still behave like the ordinary fake.
    testing::FakeSettingsStore kept;
};

class RoleSettingsTest : public ::testing::Test {
protected:
    // Runs the work to its end and returns its result. The work must be able to finish without
    // outside help: if it is still waiting once the executor has nothing ready, the result is
    // empty and value() throws. T cannot be void, since the result is kept in an optional.
    template <class T>
    T run(asio::awaitable<T> work) {
        std::optional<T> result;
        asio::co_spawn(step.executor(), std::move(work), [&](std::exception_ptr error, T value) {
            // On failure the value passed along is meaningless, so the exception is thrown on
            // before the result is filled.
            if (error) {
                std::rethrow_exception(error);
            }
            result = std::move(value);
        });
        step.runReady();
        return std::move(result).value();
    }

    // Only the messages of the settings category, so lines logged under other categories cannot
    // disturb the comparisons.
    std::vector<std::string> settingsLog() const { return log.messages(LogCategory::settings); }

    StepExecutor step;
    testing::FakeSettingsStore store;
    RecordingPropagation propagation;
    RecordingLiveSettings live;
    RecordingAnalytics recorder;
    FakeSystemInformation information;
    ProductAnalytics analytics{recorder, information, AppVersion{}, DeviceKind::computer};
    RecordingLogSink log;
    // Built from the fakes above and therefore declared last: they exist before it and are
    // destroyed after it.
    RoleSettings settings{Role::display, store, propagation, live, analytics, log};
};

TEST_F(RoleSettingsTest, ALiveDisplaySettingIsStoredLoggedReportedAndPropagated) {
    const auto& layout = SettingsCatalog::stageLayout();
    // The outcome carries the timing too: live means that the change takes hold now, in contrast
    // to the listening port, which waits for the next session.
    EXPECT_EQ(run(settings.set(StageLayout::sideBySide, layout)), SettingWriteOutcome::applied(SettingChangeTiming::live));
    EXPECT_EQ(run(settings.value(layout)), StageLayout::sideBySide);
    EXPECT_EQ(settingsLog(), std::vector<std::string>{"advanced.stageLayout set to sideBySide"});
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0], AnalyticsEvent::settingChanged({"advanced.stageLayout", "sideBySide"}));
    EXPECT_EQ(live.effects, std::vector<std::string>{"layout sideBySide"});
    // The display role's own change reaches the live target but sends nothing to the sessions.
    EXPECT_TRUE(propagation.applied.empty());

    // The same value again changes nothing and tells nobody.
    EXPECT_EQ(run(settings.set(StageLayout::sideBySide, layout)), SettingWriteOutcome::unchanged());
    EXPECT_EQ(settingsLog().size(), 1u);
    EXPECT_EQ(live.effects.size(), 1u);
    EXPECT_EQ(recorder.events.size(), 1u);
}

TEST_F(RoleSettingsTest, ASettingOfTheOtherRoleIsRefusedUntouched) {
    const auto& menuBar = SettingsCatalog::showsMenuBarItem();  // owned by the computer role
    // Negating the default makes this a real change, so the refusal can only come from the
    // ownership and not from an equal value.
    EXPECT_EQ(run(settings.set(!menuBar.defaultValue, menuBar)),
              SettingWriteOutcome::rejected(SettingRejection::notOwnedByThisRole));
    // A refusal leaves none of the five outlets touched, so the ownership must be checked before
    // the first side effect.
    EXPECT_TRUE(store.storedValues().empty());
    EXPECT_TRUE(settingsLog().empty());
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(propagation.applied.empty());
    EXPECT_TRUE(live.effects.empty());
}

TEST_F(RoleSettingsTest, DefaultsAreNeverStored) {
    const auto& overlay = SettingsCatalog::showsStatisticsOverlay();
    // False is this setting's default, so writing it to an empty store is no change and leaves no
    // entry behind.
    EXPECT_EQ(run(settings.set(false, overlay)), SettingWriteOutcome::unchanged());
    EXPECT_TRUE(store.storedValues().empty());

    // An explicitly stored default is removed, and the effective value did not change.
    store.plant(overlay.address(), *settingValueCoding::storedValue(false));
    EXPECT_EQ(run(settings.set(false, overlay)), SettingWriteOutcome::unchanged());
    EXPECT_TRUE(store.storedValues().empty());

    // An unreadable stored value counts as the default and is cleared by writing the default.
    store.plant(overlay.address(), *settingValueCoding::storedValue(std::string("garbage")));
    EXPECT_FALSE(run(settings.value(overlay)));
    EXPECT_EQ(run(settings.set(false, overlay)), SettingWriteOutcome::unchanged());
    EXPECT_TRUE(store.storedValues().empty());
    // The effective value was false throughout, so even the two writes that removed an entry
    // logged nothing.
    EXPECT_TRUE(settingsLog().empty());
}

TEST_F(RoleSettingsTest, OnlyTheFollowedSettingsPropagate) {
    // The number is turned into a port through an optional that is dereferenced unchecked, so it
    // has to be one that fromNumber accepts.
    EXPECT_EQ(run(settings.set(ListeningPortChoice::fixed(*ListeningPort::fromNumber(50123)), SettingsCatalog::listeningPort())),
              SettingWriteOutcome::applied(SettingChangeTiming::nextSession));
    EXPECT_EQ(run(settings.set(LogVerbosity::debug, SettingsCatalog::logVerbosity())),
              SettingWriteOutcome::applied(SettingChangeTiming::live));
    // Both writes were applied, yet neither has a live effect. Live timing alone does not bring
    // one: the log verbosity is live and still reaches nothing here.
    EXPECT_TRUE(live.effects.empty());
    EXPECT_EQ(settingsLog(), (std::vector<std::string>{"advanced.listeningPort set to fixed port 50123",
                                                       "advanced.logVerbosity set to debug"}));
    // The port number never reaches analytics.
    EXPECT_EQ(recorder.events.at(0), AnalyticsEvent::settingChanged({"advanced.listeningPort", "fixed"}));

    // True differs from the default of both settings, so each write is a real change and its
    // effect arrives in the order of the writes.
    run(settings.set(true, SettingsCatalog::encryptsConnections()));
    run(settings.set(true, SettingsCatalog::showsStatisticsOverlay()));
    EXPECT_EQ(live.effects, (std::vector<std::string>{"encryption true", "overlay true"}));
    EXPECT_TRUE(propagation.applied.empty());
}

TEST_F(RoleSettingsTest, ResetOfTheAdvancedDefaults) {
    // Two of the five settings leave their defaults first. Their traces are then cleared, so that
    // what is compared below comes from the reset alone.
    run(settings.set(StageLayout::sideBySide, SettingsCatalog::stageLayout()));
    run(settings.set(LogVerbosity::detailed, SettingsCatalog::logVerbosity()));
    live.effects.clear();
    log.clear();
    recorder.events.clear();

    const auto removed = run(settings.reset(SettingsReset::advancedDefaults));
    std::vector<std::string> keys;
    // The returned order is kept, so the comparison below fixes the sequence of the addresses as
    // well as the set.
    for (const auto& entry : removed) {
        keys.push_back(entry.key.rawValue());
    }
    // All five advanced settings come back, although only the stage layout and the log verbosity
    // had a stored value.
    EXPECT_EQ(keys, (std::vector<std::string>{"advanced.listeningPort", "advanced.showsStatisticsOverlay",
                                              "advanced.stageLayout", "advanced.logVerbosity",
                                              "advanced.encryptsConnections"}));
    EXPECT_TRUE(store.storedValues().empty());
    // The reset is logged and reported once as a whole, not once for each setting it covers.
    EXPECT_EQ(settingsLog(), std::vector<std::string>{"reset advancedDefaults"});
    EXPECT_EQ(recorder.events, std::vector<AnalyticsEvent>{AnalyticsEvent::settingChanged(SettingChange::reset(SettingsReset::advancedDefaults))});
    // Every followed setting is told its default, even those that already had it.
    EXPECT_EQ(live.effects, (std::vector<std::string>{"overlay false", "layout separate", "encryption false"}));
    EXPECT_TRUE(propagation.applied.empty());
}

TEST_F(RoleSettingsTest, ResetOfAllSettingsRemovesEveryOwnersValues) {
    const auto& menuBar = SettingsCatalog::showsMenuBarItem();
    // Planted directly, because the display role would be refused a write to this setting. The
    // reset must still remove it.
    store.plant(menuBar.address(), *settingValueCoding::storedValue(!menuBar.defaultValue));
    const auto removed = run(settings.reset(SettingsReset::allSettings));
    // The result lists the whole catalogue, though only one value was stored.
    EXPECT_EQ(removed.size(), SettingsCatalog::all().size());
    EXPECT_TRUE(store.storedValues().empty());
    // The three effects are those of the settings the display role follows: overlay, layout and
    // encryption.
    EXPECT_EQ(live.effects.size(), 3u);
    EXPECT_TRUE(propagation.applied.empty());
}

TEST_F(RoleSettingsTest, TheComputersResetTellsTheSessionsOnceThatDisplayValuesWentBack) {
    // Shares the store and the recorders with the fixture's display instance, which stays idle
    // here, so each trace comes from this one.
    RoleSettings computer{Role::computer, store, propagation, live, analytics, log};
    run(computer.reset(SettingsReset::allSettings));
    // The sessions get a single notice for the whole reset. The display role's resets in the tests
    // above send none.
    EXPECT_EQ(propagation.applied, std::vector<Change>{{Change::DisplayValuesReset{}}});
    // The stage layout belongs to the display: only the computer's own followed settings go back.
    EXPECT_EQ(live.effects, (std::vector<std::string>{"overlay false", "encryption false"}));
}

// Each written value reaches its live effect as written, whatever the store reads back afterwards;
// a setting without a live effect reaches nothing.
TEST_F(RoleSettingsTest, EachLiveSettingCarriesTheWrittenValueToItsEffect) {
    // The write takes the instance as an argument so that each case can run against a fresh one.
    // An empty list of effects means the setting must reach nothing.
    struct Case {
        const char* name;
        std::function<asio::awaitable<SettingWriteOutcome>(RoleSettings&)> write;
        std::vector<std::string> effects;
    };
    const std::vector<Case> cases{
        {"overlay on", [](RoleSettings& s) { return s.set(true, SettingsCatalog::showsStatisticsOverlay()); },
         {"overlay true"}},
        {"side by side", [](RoleSettings& s) { return s.set(StageLayout::sideBySide, SettingsCatalog::stageLayout()); },
         {"layout sideBySide"}},
        {"encrypted", [](RoleSettings& s) { return s.set(true, SettingsCatalog::encryptsConnections()); },
         {"encryption true"}},
        {"log verbosity (live, followed by its reader)",
         [](RoleSettings& s) { return s.set(LogVerbosity::debug, SettingsCatalog::logVerbosity()); }, {}},
        {"listening port (next session)",
         [](RoleSettings& s) {
             return s.set(ListeningPortChoice::fixed(*ListeningPort::fromNumber(50123)), SettingsCatalog::listeningPort());
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes for each case keep the effects of one write out of the next comparison. The
        // log and the analytics are shared, as neither is checked here.
        ForgetfulSettingsStore forgetful;
        RecordingLiveSettings effects;
        RecordingPropagation sessions;
        RoleSettings writer{Role::display, forgetful, sessions, effects, analytics, log};
        // Reading back would still give the old value, so a write counted as applied shows that
        // the outcome does not rest on what the store returns afterwards.
        EXPECT_TRUE(run(c.write(writer)).isApplied());
        EXPECT_EQ(effects.effects, c.effects);
        EXPECT_TRUE(sessions.applied.empty());
    }
}

TEST_F(RoleSettingsTest, DiagnosticsListTheDisplaysSettings) {
    // Only the port is written. The other fields show that settings without a stored value are
    // listed with their defaults.
    run(settings.set(ListeningPortChoice::fixed(*ListeningPort::fromNumber(50123)), SettingsCatalog::listeningPort()));
    const auto fields = run(settings.diagnosticsFields());
    // The port appears here with its number, which the analytics event leaves out. Encryption is
    // not listed, although the display role can write and reset it.
    EXPECT_EQ(fields, (std::vector<DiagnosticsField>{{"general.opensAtLogin", "true"},
                                                     {"advanced.listeningPort", "fixed port 50123"},
                                                     {"advanced.showsStatisticsOverlay", "false"},
                                                     {"advanced.stageLayout", "separate"},
                                                     {"advanced.logVerbosity", "standard"}}));
}

} // namespace
} // namespace ov::role_settings_test
