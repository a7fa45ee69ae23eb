#pragma once

#include "analytics/AnalyticsPackage.h"
#include "analytics/AnalyticsPackageConfiguration.h"
#include "core/logging/LogSink.h"
#include "ports/system/PermissionPorts.h"

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ov {

/// Whether the recorder hands anything to the package.
enum class AnalyticsPackageAvailability { notConfigured, unavailable, active };

/// Starts the analytics package at most once per launch state (one per process in the program):
/// the first configuration that passes every check configures it; later ones reuse it.
class AnalyticsPackageLaunch {
public:
    /// The process's one launch state.
    static AnalyticsPackageLaunch& process();

    /// Decides, logging why in the "analytics" category, whether the package runs.
    AnalyticsPackageAvailability start(const std::optional<AnalyticsPackageConfiguration>& configuration,
                                       const AnalyticsPackageHostFacts& host, LogSink& log, AnalyticsPackage& package);

    /// The application ID the package was configured with, once it was.
    std::optional<std::string> configuredAppID() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> configuredAppID_;
};

/// The application's analytics recorder. Whether it records is decided once, when it is made:
/// without a configuration, or when a check fails (consent included), every event and property
/// update is dropped silently for the recorder's whole life. Otherwise `record` and
/// `setUserProperties` copy their argument into a job on the recorder's strand and return at once;
/// jobs map the event to its package form and hand it to the package in submission order. Safe to
/// call from any thread. The package must outlive the jobs the recorder submitted.
class AnalyticsPackageRecorder final : public AnalyticsRecorder {
public:
    AnalyticsPackageRecorder(const std::optional<AnalyticsPackageConfiguration>& configuration, LogSink& log,
                             const AnalyticsPackageHostFacts& host, std::shared_ptr<AnalyticsPackage> package,
                             const asio::any_io_executor& executor,
                             AnalyticsPackageLaunch& launch = AnalyticsPackageLaunch::process());

    AnalyticsPackageAvailability availability() const noexcept { return availability_; }

    void record(const AnalyticsEvent& event) override;
    void setUserProperties(const AnalyticsUserProperties& properties) override;

private:
    std::shared_ptr<AnalyticsPackage> package_;
    asio::strand<asio::any_io_executor> strand_;
    AnalyticsPackageAvailability availability_ = AnalyticsPackageAvailability::notConfigured;
};

} // namespace ov
