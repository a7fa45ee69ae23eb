#pragma once

#include "core/debug/ExperimentSwitches.h"
#include "core/format/PeerCapabilities.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityChoice.h"
#include "core/quality/QualityLevel.h"
#include "core/quality/QualityRecommendation.h"
#include "core/quality/RawQualification.h"
#include "core/settings/SettingValueTypes.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>

namespace ov {

struct QualitySelectionFacts {
    QualityChoice choice;
    QualityRecommendation recommendation;
    LinkKind link = LinkKind::unknown;
    RawQualification raw = RawQualification::unconfirmed;
    PeerCapabilities capabilities;
    EncoderPreference encoderPreference = EncoderPreference::automatic;
    ExperimentSwitches experiments;
    friend bool operator==(const QualitySelectionFacts&, const QualitySelectionFacts&) = default;
};

/// Why the level streamed differs from the level the user's choice stands for.
struct QualityAdjustment {
    enum class Kind { lowered, unchanged, awaitingSpeedTest, raisedForLossless, limitedToCompressed };
    Kind kind = Kind::unchanged;
    QualityRestriction because = QualityRestriction::linkTooSlowForLossless; ///< only for `lowered`

    static QualityAdjustment lowered(QualityRestriction because) noexcept { return {Kind::lowered, because}; }
    static QualityAdjustment of(Kind kind) noexcept { return {kind, QualityRestriction::linkTooSlowForLossless}; }
    friend bool operator==(const QualityAdjustment& a, const QualityAdjustment& b) noexcept {
        return a.kind == b.kind && (a.kind != Kind::lowered || a.because == b.because);
    }
};

struct ResolvedQuality {
    QualityLevel requested = QualityLevel::low;
    std::optional<QualityLevel> effective;
    QualityAdjustment adjustment;
    std::optional<QualitySuggestion> suggestion;
    QualityLevel recommended = QualityLevel::low;
    std::optional<QualityLevel> highestLimit;
    QualityAvailability losslessAvailability;
    QualityAvailability compressedAvailability;
    std::optional<QualityNote> losslessNote;

    QualityAvailability availability(QualityLevel level) const noexcept {
        return level == QualityLevel::highest ? losslessAvailability : compressedAvailability;
    }
    std::optional<QualityNote> note(QualityLevel level) const noexcept {
        return level == QualityLevel::highest ? losslessNote : std::nullopt;
    }
    bool isLowered() const noexcept { return adjustment.kind == QualityAdjustment::Kind::lowered; }
    friend bool operator==(const ResolvedQuality&, const ResolvedQuality&) = default;
};

/// Turns the user's quality choice, the recommendation, what is known of uncompressed streaming on the
/// link and what the display decodes into the level actually streamed, with notes for the user.
struct QualitySelectionPolicy {
    QualitySelectionPolicy() = delete;
    static ResolvedQuality select(const QualitySelectionFacts& facts);
    static QualityAvailability availability(QualityLevel level, const QualitySelectionFacts& facts);
};

/// The statistics of one reporting period that slowdown detection reads.
struct SlowdownSample {
    static constexpr std::int64_t sparseFrames = 20;

    std::int64_t framesSent = 0;
    std::int64_t linkBusySkips = 0;
    std::optional<TimeSpan> wireMedian;
    std::optional<TimeSpan> wirePercentile95;
    bool isIdle = false;

    bool carriesEvidence() const noexcept;
    bool carriesDelayEvidence() const noexcept;
    double linkBusyShare() const noexcept;
    friend bool operator==(const SlowdownSample&, const SlowdownSample&) = default;
};

/// Watches a running compressed stream and, after three matching readings in a row, says the link got
/// slower and suggests the next lower level.
class SlowdownDetector {
public:
    static constexpr std::int64_t sustainedReports = 3;
    static constexpr double linkBusyShareLimit = 0.1;
    static constexpr TimeSpan congestionMedianRise = TimeSpan::milliseconds(std::int64_t{10});
    static constexpr TimeSpan congestionPercentile95Rise = TimeSpan::milliseconds(std::int64_t{20});
    static constexpr TimeSpan stallPercentile95Rise = TimeSpan::milliseconds(std::int64_t{30});

    enum class Reading { calm, congested, stalled };

    SlowdownDetector(QualityLevel level, LinkKind link) noexcept : level_(level), link_(link) {}

    QualityLevel level() const noexcept { return level_; }
    LinkKind link() const noexcept { return link_; }
    bool isSlower() const noexcept { return isSlower_; }
    bool seesStalls() const noexcept { return seesStalls_; }
    std::optional<TimeSpan> calmMedian() const noexcept { return calmMedian_; }
    std::optional<TimeSpan> calmPercentile95() const noexcept { return calmPercentile95_; }
    std::int64_t readingsInARow() const noexcept { return readingsInARow_; }

    std::optional<QualitySuggestion> observe(const SlowdownSample& sample) noexcept;
    std::optional<QualitySuggestion> suggestion() const noexcept;
    bool watchesLevel() const noexcept { return level_ != QualityLevel::highest && level_ != QualityLevel::low; }

    friend bool operator==(const SlowdownDetector&, const SlowdownDetector&) = default;

private:
    std::optional<QualitySuggestion> switchDown() const noexcept;

    QualityLevel level_;
    LinkKind link_;
    bool isSlower_ = false;
    bool seesStalls_ = false;
    std::optional<TimeSpan> calmMedian_;
    std::optional<TimeSpan> calmPercentile95_;
    std::optional<Reading> lastReading_;
    std::int64_t readingsInARow_ = 0;
};

} // namespace ov
