/*
 * Buckets a speed test result, lists the buckets as analytics parameters, and supplies the stored
 * form of the quality change cause.
 */
#include "core/analytics/QualityAnalytics.h"

#include "core/common/StoredForm.h"

namespace ov {

SpeedTestSummary SpeedTestSummary::make(const SpeedTestResult& result) noexcept {
    const LinkMeasurement& measurement = result.measurement;
    SpeedTestSummary summary;
    summary.link = measurement.link;
    summary.verdict = result.verdict();
    summary.recommendation = result.recommendation;
    // An unmeasured rate stays absent, so it can't be mistaken for a link in the slowest bucket.
    if (measurement.sustainedRate) {
        summary.sustainedRate = linkSpeedBucket(*measurement.sustainedRate);
    }
    summary.burstRate = linkSpeedBucket(measurement.burstRate);
    summary.medianDelay = latencyBucket(measurement.delay.median);
    summary.hasPeriodicStalls = measurement.hasPeriodicStalls;
    return summary;
}

AnalyticsPackageParameters parametersOf(const SpeedTestSummary& summary) {
    AnalyticsPackageParameters parameters{
        {"link", summary.link}, {"verdict", summary.verdict}, {"recommendation", summary.recommendation}};
    // Sits between the recommendation and the burst rate, so later entries move up one place when
    // it is absent.
    appendIfPresent(parameters, "sustained_rate", summary.sustainedRate);
    parameters.emplace_back("burst_rate", summary.burstRate);
    parameters.emplace_back("median_delay", summary.medianDelay);
    parameters.emplace_back("periodic_stalls", summary.hasPeriodicStalls);
    return parameters;
}

// Pairs with OV_DECLARE_STORED_ENUM in the header; both must name the same enum.
OV_DEFINE_STORED_ENUM(QualityChangeCause)

} // namespace ov
