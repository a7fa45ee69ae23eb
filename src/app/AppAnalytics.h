#pragma once

#include "analytics/AnalyticsPackageConfiguration.h"
#include "analytics/AnalyticsPackageRecorder.h"
#include "analytics/LocalFileAnalyticsPackage.h"
#include "application/devices/DeviceAnalytics.h"
#include "application/services/ProductAnalytics.h"
#include "core/peer/AppVersion.h"

#include <asio/any_io_executor.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ov::app {

/// The program's analytics: the configuration document found beside the manifest, the local
/// package that keeps events in the user's state folder, the one recorder and the front every
/// service reports through.
///
/// Promises: the recorder decides once, while this is made, whether anything is recorded; without
/// a configuration, without analytics storage granted in it, or without a state folder, nothing is
/// ever written. Recording returns at once from any thread. The package, the recorder and the
/// system-information provider live as long as the front.
class AppAnalytics {
public:
    struct Setup {
        std::optional<AnalyticsPackageConfiguration> configuration;
        /// Where the events file goes; none when the user has no state folder.
        std::optional<std::filesystem::path> folder;
        std::optional<std::string> bundleIdentifier;
        AppVersion version;
    };

    /// `executor` runs the recorder's jobs; it must outlive them.
    AppAnalytics(Setup setup, LogSink& log, const asio::any_io_executor& executor,
                 std::shared_ptr<SystemInformationProvider> systemInformation,
                 AnalyticsPackageLaunch& launch = AnalyticsPackageLaunch::process());
    AppAnalytics(const AppAnalytics&) = delete;
    AppAnalytics& operator=(const AppAnalytics&) = delete;

    /// The configuration document in the manifest's folder; none when it is missing or unreadable.
    static std::optional<AnalyticsPackageConfiguration> configurationBeside(const std::filesystem::path& manifest);

    ProductAnalytics& front() noexcept { return front_; }
    /// What the display-wide services are handed: it records through the front.
    DeviceAnalytics deviceAnalytics();
    AnalyticsPackageAvailability availability() const noexcept { return recorder_.availability(); }

private:
    std::shared_ptr<LocalFileAnalyticsPackage> package_;
    std::shared_ptr<SystemInformationProvider> systemInformation_;
    AnalyticsPackageRecorder recorder_;
    ProductAnalytics front_;
};

} // namespace ov::app
