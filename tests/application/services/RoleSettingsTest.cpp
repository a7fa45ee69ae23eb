#include "application/services/RoleSettings.h"
#include "core/concurrency/StepExecutor.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "ports/testing/FakeSettingsStore.h"

#include "application/services/ServiceTestFakes.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>

namespace ov::role_settings_test {
namespace {

using namespace servicetest;
using Change = RunningSessionSettingChange;

class RecordingPropagation final : public SettingsPropagationTarget {
public:
    asio::awaitable<void> apply(RunningSessionSettingChange change) override {
        applied.push_back(std::move(change));
        co_return;
    }
    std::vector<RunningSessionSettingChange> applied;
};

class RoleSettingsTest : public ::testing::Test {
protected:
    template <class T>
    T run(asio::awaitable<T> work) {
        std::optional<T> result;
        asio::co_spawn(step.executor(), std::move(work), [&](std::exception_ptr error, T value) {
            if (error) {
                std::rethrow_exception(error);
            }
            result = std::move(value);
        });
        step.runReady();
        return std::move(result).value();
    }

    std::vector<std::string> settingsLog() const { return log.messages(LogCategory::settings); }

    StepExecutor step;
    testing::FakeSettingsStore store;
    RecordingPropagation propagation;
    RecordingAnalytics recorder;
    FakeSystemInformation information;
    ProductAnalytics analytics{recorder, information, AppVersion{}, DeviceKind::mac};
    RecordingLogSink log;
    RoleSettings settings{Role::display, store, propagation, analytics, log};
};

TEST_F(RoleSettingsTest, ALiveDisplaySettingIsStoredLoggedReportedAndPropagated) {
    const auto& layout = SettingsCatalog::stageLayout();
    EXPECT_EQ(run(settings.set(StageLayout::sideBySide, layout)), SettingWriteOutcome::applied(SettingChangeTiming::live));
    EXPECT_EQ(run(settings.value(layout)), StageLayout::sideBySide);
    EXPECT_EQ(settingsLog(), std::vector<std::string>{"advanced.stageLayout set to sideBySide"});
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0], AnalyticsEvent::settingChanged({"advanced.stageLayout", "sideBySide"}));
    EXPECT_EQ(propagation.applied, std::vector<Change>{{Change::StageLayoutChanged{StageLayout::sideBySide}}});

    // The same value again changes nothing and tells nobody.
    EXPECT_EQ(run(settings.set(StageLayout::sideBySide, layout)), SettingWriteOutcome::unchanged());
    EXPECT_EQ(settingsLog().size(), 1u);
    EXPECT_EQ(propagation.applied.size(), 1u);
    EXPECT_EQ(recorder.events.size(), 1u);
}

TEST_F(RoleSettingsTest, ASettingOfTheOtherRoleIsRefusedUntouched) {
    const auto& menuBar = SettingsCatalog::showsMenuBarItem();  // owned by the computer role
    EXPECT_EQ(run(settings.set(!menuBar.defaultValue, menuBar)),
              SettingWriteOutcome::rejected(SettingRejection::notOwnedByThisRole));
    EXPECT_TRUE(store.storedValues().empty());
    EXPECT_TRUE(settingsLog().empty());
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(propagation.applied.empty());
}

TEST_F(RoleSettingsTest, DefaultsAreNeverStored) {
    const auto& overlay = SettingsCatalog::showsStatisticsOverlay();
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
    EXPECT_TRUE(settingsLog().empty());
}

TEST_F(RoleSettingsTest, OnlyTheFollowedSettingsPropagate) {
    EXPECT_EQ(run(settings.set(ListeningPortChoice::fixed(*ListeningPort::fromNumber(50123)), SettingsCatalog::listeningPort())),
              SettingWriteOutcome::applied(SettingChangeTiming::nextSession));
    EXPECT_EQ(run(settings.set(LogVerbosity::debug, SettingsCatalog::logVerbosity())),
              SettingWriteOutcome::applied(SettingChangeTiming::live));
    EXPECT_TRUE(propagation.applied.empty());
    EXPECT_EQ(settingsLog(), (std::vector<std::string>{"advanced.listeningPort set to fixed(50123)",
                                                       "advanced.logVerbosity set to debug"}));
    // The port number never reaches analytics.
    EXPECT_EQ(recorder.events.at(0), AnalyticsEvent::settingChanged({"advanced.listeningPort", "fixed"}));

    run(settings.set(true, SettingsCatalog::encryptsConnections()));
    run(settings.set(true, SettingsCatalog::showsStatisticsOverlay()));
    EXPECT_EQ(propagation.applied, (std::vector<Change>{{Change::EncryptsConnections{true}}, {Change::ShowsStatisticsOverlay{true}}}));
}

TEST_F(RoleSettingsTest, ResetOfTheAdvancedDefaults) {
    run(settings.set(StageLayout::sideBySide, SettingsCatalog::stageLayout()));
    run(settings.set(LogVerbosity::detailed, SettingsCatalog::logVerbosity()));
    propagation.applied.clear();
    log.clear();
    recorder.events.clear();

    const auto removed = run(settings.reset(SettingsReset::advancedDefaults));
    std::vector<std::string> keys;
    for (const auto& entry : removed) {
        keys.push_back(entry.key.rawValue());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"advanced.listeningPort", "advanced.showsStatisticsOverlay",
                                              "advanced.stageLayout", "advanced.logVerbosity",
                                              "advanced.encryptsConnections"}));
    EXPECT_TRUE(store.storedValues().empty());
    EXPECT_EQ(settingsLog(), std::vector<std::string>{"reset advancedDefaults"});
    EXPECT_EQ(recorder.events, std::vector<AnalyticsEvent>{AnalyticsEvent::settingChanged(SettingChange::reset(SettingsReset::advancedDefaults))});
    // Every followed setting is told its default, even those that already had it.
    EXPECT_EQ(propagation.applied, (std::vector<Change>{{Change::ShowsStatisticsOverlay{false}},
                                                        {Change::StageLayoutChanged{StageLayout::separate}},
                                                        {Change::EncryptsConnections{false}}}));
}

TEST_F(RoleSettingsTest, ResetOfAllSettingsRemovesEveryOwnersValues) {
    const auto& menuBar = SettingsCatalog::showsMenuBarItem();
    store.plant(menuBar.address(), *settingValueCoding::storedValue(!menuBar.defaultValue));
    const auto removed = run(settings.reset(SettingsReset::allSettings));
    EXPECT_EQ(removed.size(), SettingsCatalog::all().size());
    EXPECT_TRUE(store.storedValues().empty());
    EXPECT_EQ(propagation.applied.size(), 3u);
}

TEST_F(RoleSettingsTest, DiagnosticsListTheDisplaysSettings) {
    run(settings.set(ListeningPortChoice::fixed(*ListeningPort::fromNumber(50123)), SettingsCatalog::listeningPort()));
    const auto fields = run(settings.diagnosticsFields());
    EXPECT_EQ(fields, (std::vector<DiagnosticsField>{{"general.opensAtLogin", "true"},
                                                     {"advanced.listeningPort", "fixed(50123)"},
                                                     {"advanced.showsStatisticsOverlay", "false"},
                                                     {"advanced.stageLayout", "separate"},
                                                     {"advanced.logVerbosity", "standard"}}));
}

} // namespace
} // namespace ov::role_settings_test
