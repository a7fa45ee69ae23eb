/*
 * Checks that settings written or reset through RoleSettings on the display arrive on the
 * StageBoard. RoleSettings stores a value and tells RegistrySettingsPropagation, which writes the
 * board's state. The coroutines run on a StepExecutor, so the test must call runReady before it
 * looks at the board.
 */
#include "app/RegistrySettingsPropagation.h"

#include "application/services/RoleSettings.h"
#include "application/services/ProductAnalytics.h"
#include "core/concurrency/StepExecutor.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "ports/testing/FakeSettingsStore.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ov::app::registry_settings_propagation_test {
namespace {

// Drops what it is given, so that ProductAnalytics can be built without recording anything.
class NoAnalytics final : public AnalyticsRecorder {
public:
    void record(const AnalyticsEvent&) override {}
    void setUserProperties(const AnalyticsUserProperties&) override {}
};

// Answers with default values at once, so no coroutine waits for the system here.
class NoSystemInformation final : public SystemInformationProvider {
public:
    asio::awaitable<SystemInformation> systemInformation() override { co_return SystemInformation{}; }
    asio::awaitable<ProcessUsageSample> processUsage() override { co_return ProcessUsageSample{}; }
    void watchMainQueue(bool) override {}
};

// The display's written settings reach the stage board as written; with the registry gone, the
// encryption rule reaches nobody and nothing fails.
TEST(RegistrySettingsPropagation, TheDisplaysLiveSettingsReachTheStageBoard) {
    StepExecutor step;
    StageBoard board;
    RegistrySettingsPropagation propagation(board, {});
    testing::FakeSettingsStore store;
    NoAnalytics recorder;
    NoSystemInformation information;
    ProductAnalytics analytics{recorder, information, AppVersion{}, DeviceKind::computer};
    RecordingLogSink log;
    // The propagation is passed twice because it fills two of the constructor's roles.
    RoleSettings settings{Role::display, store, propagation, propagation, analytics, log};
    // Runs one write to its end and expects it to be applied. The handler refers to the local
    // flag, so the work must finish within runReady, before this function returns.
    const auto write = [&](asio::awaitable<SettingWriteOutcome> work) {
        bool applied = false;
        asio::co_spawn(step.executor(), std::move(work),
                       [&](std::exception_ptr error, SettingWriteOutcome outcome) {
                           ASSERT_FALSE(error);
                           applied = outcome.isApplied();
                       });
        step.runReady();
        EXPECT_TRUE(applied);
    };

    write(settings.set(true, SettingsCatalog::showsStatisticsOverlay()));
    EXPECT_TRUE(board.states.value().showsStatistics);
    write(settings.set(StageLayout::sideBySide, SettingsCatalog::stageLayout()));
    EXPECT_EQ(board.states.value().layout, StageLayout::sideBySide);
    // The board has nothing to show for this one; the helper's check that the write was applied is
    // the whole test of it.
    write(settings.set(true, SettingsCatalog::encryptsConnections()));

    write(settings.set(false, SettingsCatalog::showsStatisticsOverlay()));
    EXPECT_FALSE(board.states.value().showsStatistics);
    EXPECT_EQ(board.states.value().layout, StageLayout::sideBySide);

    // A reset of the advanced values gives the board their defaults at once.
    write(settings.set(!SettingsCatalog::showsStatisticsOverlay().defaultValue, SettingsCatalog::showsStatisticsOverlay()));
    bool reset = false;
    asio::co_spawn(step.executor(), settings.reset(SettingsReset::advancedDefaults),
                   [&](std::exception_ptr error, const std::vector<SettingDescriptor>&) {
                       ASSERT_FALSE(error);
                       reset = true;
                   });
    step.runReady();
    ASSERT_TRUE(reset);
    EXPECT_EQ(board.states.value().showsStatistics, SettingsCatalog::showsStatisticsOverlay().defaultValue);
    EXPECT_EQ(board.states.value().layout, SettingsCatalog::stageLayout().defaultValue);
}

} // namespace
} // namespace ov::app::registry_settings_propagation_test
