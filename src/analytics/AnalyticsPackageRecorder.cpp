/*
 * Checks whether the analytics package may run, configures it at most once per launch state, and
 * passes events and user properties to it on a strand. The recorder's constructor asks the launch
 * state for a verdict and stores it. `record` and `setUserProperties` test that verdict first,
 * then queue a job that does the mapping and the call into the package.
 */
#include "analytics/AnalyticsPackageRecorder.h"

#include "core/analytics/AnalyticsEvent.h"
#include "core/analytics/AnalyticsUserProperties.h"

#include <asio/post.hpp>

namespace ov {

// The local static is built on the first call, and the language makes that safe when several
// threads arrive together.
AnalyticsPackageLaunch& AnalyticsPackageLaunch::process() {
    static AnalyticsPackageLaunch launch;
    return launch;
}

std::optional<std::string> AnalyticsPackageLaunch::configuredAppID() const {
    std::lock_guard lock(mutex_);
    return configuredAppID_;
}

AnalyticsPackageAvailability
AnalyticsPackageLaunch::start(const std::optional<AnalyticsPackageConfiguration>& configuration,
                              const AnalyticsPackageHostFacts& host, LogSink& log, AnalyticsPackage& package) {
    if (!configuration) {
        // A build without analytics is an ordinary build: nothing is wrong.
        log.info(LogCategory::analytics,
                 "the analytics package is not configured in this build; analytics events are not recorded");
        return AnalyticsPackageAvailability::notConfigured;
    }
    // The checks come before the lock and before the look at `configuredAppID_`, so a blocked
    // configuration gives `unavailable` even when the package already runs for an earlier caller.
    const auto blockers = configuration->startBlockers(host);
    if (!blockers.empty()) {
        std::string message = "the analytics package cannot start: ";
        // With two blockers the warning reads "...cannot start: first; second; analytics events
        // are not recorded", so one log line names every reason.
        for (std::size_t index = 0; index < blockers.size(); ++index) {
            if (index > 0) {
                message += "; ";
            }
            message += reasonText(blockers[index]);
        }
        message += "; analytics events are not recorded";
        log.warning(LogCategory::analytics, std::move(message));
        return AnalyticsPackageAvailability::unavailable;
    }

    // Held through `configure` and `setConsent`, so two starts at once cannot both configure the
    // package.
    std::lock_guard lock(mutex_);
    if (configuredAppID_) {
        if (*configuredAppID_ != configuration->appID) {
            log.warning(LogCategory::analytics, "the analytics package already runs with another application ID; "
                                                "analytics events go to that application");
        }
        return AnalyticsPackageAvailability::active;
    }
    package.configure(AnalyticsPackageOptions{configuration->appID, configuration->senderID, configuration->apiKey,
                                              configuration->projectID, configuration->bundleID});
    // Only analytics storage, and only because the configuration granted it; nothing for advertising.
    package.setConsent(AnalyticsConsent{AnalyticsConsentStatus::granted, AnalyticsConsentStatus::denied,
                                        AnalyticsConsentStatus::denied, AnalyticsConsentStatus::denied});
    // Set last: if `configure` or `setConsent` throws, no ID is kept and a later start tries
    // again.
    configuredAppID_ = configuration->appID;
    log.info(LogCategory::analytics,
             "the analytics package records events for the project " + configuration->projectID);
    return AnalyticsPackageAvailability::active;
}

AnalyticsPackageRecorder::AnalyticsPackageRecorder(const std::optional<AnalyticsPackageConfiguration>& configuration,
                                                   LogSink& log, const AnalyticsPackageHostFacts& host,
                                                   std::shared_ptr<AnalyticsPackage> package,
                                                   const asio::any_io_executor& executor,
                                                   AnalyticsPackageLaunch& launch)
    : package_(std::move(package)), strand_(asio::make_strand(executor)) {
    // With a null package the launch state is not asked, so nothing is logged and the recorder
    // drops what it is given.
    availability_ =
        package_ ? launch.start(configuration, host, log, *package_) : AnalyticsPackageAvailability::notConfigured;
}

void AnalyticsPackageRecorder::record(const AnalyticsEvent& event) {
    // `availability_` is not written after construction, which is why it can be read here without
    // a lock.
    if (availability_ != AnalyticsPackageAvailability::active) {
        return;
    }
    // The job holds the package and a copy of the event but not `this`, so a queued job stays
    // valid after the recorder is gone.
    asio::post(strand_, [package = package_, event]() {
        const AnalyticsPackageEvent mapped = packageEvent(event);
        package->logEvent(mapped.name, mapped.parameterValues());
    });
}

void AnalyticsPackageRecorder::setUserProperties(const AnalyticsUserProperties& properties) {
    if (availability_ != AnalyticsPackageAvailability::active) {
        return;
    }
    asio::post(strand_, [package = package_, properties]() {
        // One job sends the whole set, so an event recorded afterwards reaches the package after
        // all these properties.
        for (const auto& property : AnalyticsPackageProperty::properties(properties)) {
            package->setUserProperty(property.value, property.name);
        }
    });
}

} // namespace ov
