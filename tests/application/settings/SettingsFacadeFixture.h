#pragma once

#include "application/services/DiagnosticsCollector.h"
#include "application/services/RunningSessionsOverviewSource.h"
#include "application/services/ServiceTestFakes.h"
#include "application/settings/SettingsController.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/StepExecutor.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "ports/testing/FakePeerRecordStore.h"
#include "ports/testing/FakeSettingsStore.h"

#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

// What the settings facades' tests share: the settings controller over an in-memory store whose
// reads of one chosen key can be held until the test lets them go, all on a step executor.
namespace ov::settingsfacadetest {

/// An in-memory store; a read of `gatedKey` takes the value stored when the read begins and then
/// waits until the test releases it, so reloads can be made to overlap and to finish in any order.
class GatedSettingsStore final : public SettingsStore {
public:
    asio::awaitable<void> readValue(SettingAddress at, SettingValueReading& reading) override {
        const bool gated = gatedKey && at.key == *gatedKey;
        co_await inner.readValue(at, reading);
        if (!gated) {
            co_return;
        }
        const auto executor = co_await asio::this_coro::executor;
        auto gate = std::make_shared<asio::steady_timer>(executor, std::chrono::steady_clock::time_point::max());
        gates.push_back(gate);
        std::error_code ignored;
        co_await gate->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    asio::awaitable<void> writeValue(std::optional<StoredSettingValue> value, SettingAddress at) override {
        co_await inner.writeValue(std::move(value), std::move(at));
    }
    asio::awaitable<void> removeValue(SettingAddress at) override { co_await inner.removeValue(std::move(at)); }
    asio::awaitable<void> removeValues(std::unordered_set<SettingKey> forKeys) override {
        co_await inner.removeValues(std::move(forKeys));
    }
    asio::awaitable<void> removeValuesForDisplay(InstallationID display) override {
        co_await inner.removeValuesForDisplay(display);
    }
    AsyncQueue<SettingAddress> changes() override { return inner.changes(); }
    asio::awaitable<ApplicationState> applicationState() override { return inner.applicationState(); }
    asio::awaitable<void> setApplicationState(ApplicationState state) override {
        return inner.setApplicationState(std::move(state));
    }
    asio::awaitable<InstallationID> installationID() override { return inner.installationID(); }
    asio::awaitable<void> adoptInstallationID(InstallationID id) override { return inner.adoptInstallationID(id); }
    asio::awaitable<std::optional<DisplayAccountLocalState>> displayAccountState() override {
        return inner.displayAccountState();
    }
    asio::awaitable<void> setDisplayAccountState(std::optional<DisplayAccountLocalState> state) override {
        return inner.setDisplayAccountState(std::move(state));
    }

    /// Lets the held read `index` (in the order the reads began) complete.
    void release(std::size_t index) { gates.at(index)->cancel(); }

    testing::FakeSettingsStore inner;
    std::optional<SettingKey> gatedKey;
    std::vector<std::shared_ptr<asio::steady_timer>> gates;
};

class NoLoginItems final : public LoginItemService {
public:
    asio::awaitable<LoginItemStatus> status() override { co_return LoginItemStatus::disabled; }
    asio::awaitable<void> setOpensAtLogin(bool opens) override {
        changes.push_back(opens);
        co_return;
    }
    std::vector<bool> changes;
};

class RecordingPropagation final : public SettingsPropagationTarget {
public:
    asio::awaitable<void> apply(RunningSessionSettingChange change) override {
        applied.push_back(std::move(change));
        co_return;
    }
    std::vector<RunningSessionSettingChange> applied;
};

/// The running sessions' overview, set by the test.
class ScriptedOverview final : public RunningSessionsOverviewSource {
public:
    AsyncQueue<RunningSessionsOverview> overviewUpdates() override { return overviews.makeStream(); }
    Broadcast<RunningSessionsOverview> overviews =
        Broadcast<RunningSessionsOverview>::withLatest(RunningSessionsOverview{}, StreamBuffering::unbounded());
};

class NoSessions final : public SessionDiagnosticsSource {
public:
    asio::awaitable<StatisticsLines> closeStatisticsWindows(MonotonicInstant, ProcessResources) override {
        co_return StatisticsLines{};
    }
    asio::awaitable<std::vector<DiagnosticsPeer>> diagnosticsPeers() override { co_return std::vector<DiagnosticsPeer>{}; }
    asio::awaitable<std::optional<SpeedTestResult>> lastSpeedTest() override { co_return std::nullopt; }
};

class ScriptedExporter final : public DiagnosticsExporter {
public:
    asio::awaitable<std::filesystem::path> exportArchive(DiagnosticsSummary, std::filesystem::path destination) override {
        ++exports;
        if (failure) {
            throw DiagnosticsExportError(*failure);
        }
        co_return destination;
    }
    std::optional<DiagnosticsExportFailure> failure;
    int exports = 0;
};

class SettingsFacadeFixture : public ::testing::Test {
protected:
    /// Runs `work` and everything it sets off until nothing is ready; the work may still be waiting.
    template <class T>
    std::optional<T> run(asio::awaitable<T> work) {
        auto result = std::make_shared<std::optional<T>>();
        asio::co_spawn(step.executor(), std::move(work), [result](std::exception_ptr error, T value) {
            if (error) {
                std::rethrow_exception(error);
            }
            *result = std::move(value);
        });
        step.runReady();
        return *result;
    }
    /// Runs `work` as above and answers whether it finished.
    bool run(asio::awaitable<void> work) {
        auto done = std::make_shared<bool>(false);
        asio::co_spawn(step.executor(), std::move(work), [done](std::exception_ptr error) {
            if (error) {
                std::rethrow_exception(error);
            }
            *done = true;
        });
        step.runReady();
        return *done;
    }

    /// `alsoResetAll`: what a reset of every setting also takes back, as the display role gives it.
    SettingsController& makeSettings(Role role, std::function<asio::awaitable<void>()> alsoResetAll = {}) {
        settings.emplace(step.executor(), role,
                         SettingsController::Ports{store(), peers, loginItems, nullptr, propagation, live, nullptr,
                                                   analytics, log, std::move(alsoResetAll)});
        return *settings;
    }

    template <class Value, class Scope>
    void plant(const SettingDefinition<Value, Scope>& definition, const Value& value) {
        store().inner.plant(definition.address(), *settingValueCoding::storedValue(value));
    }

    std::vector<AnalyticsScreen> screensAppeared() const {
        std::vector<AnalyticsScreen> screens;
        for (const auto& event : recorder.events) {
            if (const auto* appeared = std::get_if<AnalyticsEvent::ScreenAppeared>(&event.value)) {
                screens.push_back(appeared->screen);
            }
        }
        return screens;
    }

    GatedSettingsStore& store() { return *storage; }
    /// A new, empty store and no controller: whatever was made over the old ones goes first.
    void freshStore() {
        settings.reset();
        storage.emplace();
    }

    StepExecutor step;
    std::optional<GatedSettingsStore> storage{std::in_place};
    testing::FakePeerRecordStore peers;
    NoLoginItems loginItems;
    RecordingPropagation propagation;
    servicetest::RecordingLiveSettings live;
    servicetest::RecordingAnalytics recorder;
    servicetest::FakeSystemInformation information;
    ProductAnalytics analytics{recorder, information, AppVersion{}, DeviceKind::computer};
    RecordingLogSink log;
    std::optional<SettingsController> settings;
};

} // namespace ov::settingsfacadetest
