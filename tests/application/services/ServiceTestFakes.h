#pragma once

#include "application/services/LiveSettings.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/analytics/AnalyticsUserProperties.h"
#include "core/identity/Identifier.h"
#include "ports/system/Diagnostics.h"
#include "ports/system/PermissionPorts.h"
#include "ports/system/SystemPorts.h"

#include <asio/awaitable.hpp>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <mutex>
#include <vector>

namespace ov::servicetest {

/// Keeps every live setting effect with the value it carried, as "effect value".
class RecordingLiveSettings final : public LiveSettingsTarget {
public:
    asio::awaitable<void> showStatisticsOverlay(bool shows) override {
        effects.push_back(std::string("overlay ") + (shows ? "true" : "false"));
        co_return;
    }
    asio::awaitable<void> layOutStage(StageLayout layout) override {
        effects.push_back("layout " + std::string(toToken(layout)));
        co_return;
    }
    asio::awaitable<void> requireEncryption(bool required) override {
        effects.push_back(std::string("encryption ") + (required ? "true" : "false"));
        co_return;
    }
    std::vector<std::string> effects;
};

/// Keeps every event and set of user properties handed to it.
class RecordingAnalytics final : public AnalyticsRecorder {
public:
    void record(const AnalyticsEvent& event) override {
        const std::lock_guard lock(mutex);
        events.push_back(event);
    }
    void setUserProperties(const AnalyticsUserProperties& given) override {
        const std::lock_guard lock(mutex);
        properties.push_back(given);
    }
    std::mutex mutex;
    std::vector<AnalyticsEvent> events;
    std::vector<AnalyticsUserProperties> properties;
};

/// Answers with fixed facts and a scripted list of process samples (the last one repeats).
class FakeSystemInformation final : public SystemInformationProvider {
public:
    asio::awaitable<SystemInformation> systemInformation() override { co_return information; }
    asio::awaitable<ProcessUsageSample> processUsage() override {
        ++samplesTaken;
        if (samples.size() > 1) {
            auto sample = samples.front();
            samples.pop_front();
            co_return sample;
        }
        co_return samples.empty() ? ProcessUsageSample{} : samples.front();
    }
    void watchMainQueue(bool watching) override { watches.push_back(watching); }

    SystemInformation information;
    std::deque<ProcessUsageSample> samples;
    int samplesTaken = 0;
    std::vector<bool> watches;
};

class RecordingSettingsOpener final : public SystemSettingsOpener {
public:
    asio::awaitable<bool> open(SystemSettingsPane pane) override {
        opened.push_back(pane);
        co_return answer;
    }
    SettingsPaneOpening opening(SystemSettingsPane) const override { return opens; }
    std::optional<std::filesystem::path> folderOf(SystemSettingsPane) const override { return folder; }
    std::vector<SystemSettingsPane> opened;
    /// The folder every pane names.
    std::optional<std::filesystem::path> folder;
    /// Whether a settings program "opened" the pane.
    bool answer = true;
    /// What this machine would open a pane with.
    SettingsPaneOpening opens = SettingsPaneOpening::settingsProgram;
};

} // namespace ov::servicetest
