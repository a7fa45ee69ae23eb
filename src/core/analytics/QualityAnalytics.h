#pragma once

#include "core/analytics/AnalyticsBuckets.h"
#include "core/analytics/AnalyticsPackageEvent.h"
#include "core/link/LinkKind.h"
#include "core/link/SpeedTest.h"
#include "core/quality/QualityLevel.h"

#include <optional>

// What analytics reports about the picture quality of a link: a speed test's outcome in buckets,
// and a move of the quality level with its cause.
namespace ov {

struct SpeedTestSummary {
    LinkKind link = LinkKind::unknown;
    SpeedTestVerdict verdict = SpeedTestVerdict::slow;
    QualityLevel recommendation = QualityLevel::low;
    std::optional<LinkSpeedBucket> sustainedRate; ///< absent when none was measured
    LinkSpeedBucket burstRate = LinkSpeedBucket::under25Megabits;
    LatencyBucket medianDelay = LatencyBucket::under8Milliseconds;
    bool hasPeriodicStalls = false;

    /// Stall counts, durations, dates and the higher delay percentiles stay out.
    static SpeedTestSummary make(const SpeedTestResult& result) noexcept;
    friend bool operator==(const SpeedTestSummary&, const SpeedTestSummary&) = default;
};

/// Six or seven parameters; "sustained_rate" only when measured.
AnalyticsPackageParameters parametersOf(const SpeedTestSummary& summary);

enum class QualityChangeCause { userChoice, followedRecommendation, acceptedSuggestion, linkLimit };
template <> struct EnumTokens<QualityChangeCause> {
    static constexpr std::array<std::string_view, 4> tokens{"userChoice", "followedRecommendation",
                                                            "acceptedSuggestion", "linkLimit"};
};
OV_DECLARE_STORED_ENUM(QualityChangeCause);

struct QualityChange {
    QualityLevel from = QualityLevel::low;
    QualityLevel to = QualityLevel::low;
    QualityChangeCause cause = QualityChangeCause::userChoice;
    friend bool operator==(const QualityChange&, const QualityChange&) = default;
};

} // namespace ov
