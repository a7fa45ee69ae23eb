#include "computer/core/stream/QualitySelection.h"

#include "core/time/Saturating.h"

#include <array>

namespace ov {

namespace {

constexpr int rank(QualityLevel level) noexcept { return static_cast<int>(level); }
constexpr std::array<QualityLevel, 4> levelsDescending{QualityLevel::highest, QualityLevel::high, QualityLevel::medium,
                                                       QualityLevel::low};

QualityAvailability losslessAvailability(const QualitySelectionFacts& facts) {
    if (facts.capabilities.offersFor(CodecKind::raw).empty()) {
        return QualityAvailability::unavailable(QualityRestriction::displayCannotDecode);
    }
    if (facts.experiments.allowsRawOnAnyLink) {
        return QualityAvailability::available();
    }
    switch (facts.raw) {
    case RawQualification::unconfirmed:
    case RawQualification::confirmed:
    case RawQualification::confirmedBelowRawRate: return QualityAvailability::available();
    case RawQualification::measuredBelowRawRate:
        return QualityAvailability::unavailable(QualityRestriction::linkTooSlowForLossless);
    case RawQualification::failedInSession:
        return QualityAvailability::unavailable(QualityRestriction::rawFailedInSession);
    case RawQualification::failedWithDisplay:
        return QualityAvailability::unavailable(QualityRestriction::rawFailedWithDisplay);
    }
    return QualityAvailability::available();
}

QualityAvailability compressedAvailability(bool compressedOk) {
    return compressedOk ? QualityAvailability::available()
                        : QualityAvailability::unavailable(QualityRestriction::displayCannotDecode);
}

} // namespace

QualityAvailability QualitySelectionPolicy::availability(QualityLevel level, const QualitySelectionFacts& facts) {
    if (level == QualityLevel::highest) {
        return losslessAvailability(facts);
    }
    return compressedAvailability(facts.capabilities.decodesCompressedVideo());
}

namespace {

/// What the display can decode and the link can carry: lossless (raw) where measured and allowed,
/// compressed where the display decodes it.
struct QualityReach {
    QualityAvailability lossless;
    bool compressedOk = false;
    bool rawAllowed = false;

    /// Decodable, and for lossless allowed on this link.
    bool usable(QualityLevel level) const {
        return level == QualityLevel::highest ? lossless.isAvailable() && rawAllowed : compressedOk;
    }
    bool decodable(QualityLevel level) const {
        return level == QualityLevel::highest ? lossless.isAvailable() : compressedOk;
    }
    std::optional<QualityLevel> highestUsableUpTo(QualityLevel ceiling) const {
        for (const QualityLevel level : levelsDescending) {
            if (rank(level) <= rank(ceiling) && usable(level)) {
                return level;
            }
        }
        return std::nullopt;
    }
    /// The recommendation where decodable, else the highest decodable below it, else the lowest
    /// decodable above it.
    std::optional<QualityLevel> recommended(QualityLevel recommendation) const {
        for (const QualityLevel level : levelsDescending) {
            if (rank(level) <= rank(recommendation) && decodable(level)) {
                return level;
            }
        }
        for (auto it = levelsDescending.rbegin(); it != levelsDescending.rend(); ++it) {
            if (rank(*it) > rank(recommendation) && decodable(*it)) {
                return *it;
            }
        }
        return std::nullopt;
    }
};

/// Why the effective level differs from the one requested, if it does.
QualityAdjustment adjustmentOf(const ResolvedQuality& resolved, QualityLevel target, const QualityReach& reach) {
    using Kind = QualityAdjustment::Kind;
    if (resolved.effective && *resolved.effective == resolved.requested) {
        return QualityAdjustment::of(Kind::unchanged);
    }
    if (resolved.effective && rank(*resolved.effective) > rank(resolved.requested)) {
        return QualityAdjustment::of(Kind::raisedForLossless);
    }
    if (resolved.effective && rank(target) < rank(resolved.requested) && *resolved.effective == target) {
        return QualityAdjustment::of(Kind::limitedToCompressed);
    }
    const auto targetAvailability = target == QualityLevel::highest ? reach.lossless : compressedAvailability(reach.compressedOk);
    if (const auto restriction = targetAvailability.restriction()) {
        return QualityAdjustment::lowered(*restriction);
    }
    return QualityAdjustment::of(target == QualityLevel::highest ? Kind::awaitingSpeedTest : Kind::unchanged);
}

} // namespace

ResolvedQuality QualitySelectionPolicy::select(const QualitySelectionFacts& facts) {
    const QualityReach reach{losslessAvailability(facts), facts.capabilities.decodesCompressedVideo(),
                             facts.raw == RawQualification::confirmed ||
                                 facts.raw == RawQualification::confirmedBelowRawRate ||
                                 facts.experiments.allowsRawOnAnyLink};
    const QualityAvailability& lossless = reach.lossless;
    const bool prefersCompressed = facts.encoderPreference == EncoderPreference::hevc ||
                                   facts.encoderPreference == EncoderPreference::h264 ||
                                   facts.encoderPreference == EncoderPreference::bc7;

    ResolvedQuality resolved;
    resolved.requested = facts.choice.requestedLevel(facts.recommendation.level);
    QualityLevel target = resolved.requested;
    if (facts.encoderPreference == EncoderPreference::lossless) {
        if (reach.usable(QualityLevel::highest)) {
            target = QualityLevel::highest;
        }
    } else if (prefersCompressed && rank(target) > rank(QualityLevel::high)) {
        target = QualityLevel::high;
    }
    resolved.effective = reach.highestUsableUpTo(target);
    if (!resolved.effective) {
        resolved.effective = reach.highestUsableUpTo(resolved.requested);
    }
    if (lossless.isAvailable() && prefersCompressed && reach.compressedOk) {
        resolved.highestLimit = QualityLevel::high;
    }
    resolved.recommended = reach.recommended(facts.recommendation.level).value_or(facts.recommendation.level);
    resolved.adjustment = adjustmentOf(resolved, target, reach);
    if (const auto chosen = facts.choice.chosenLevel();
        chosen && *chosen != resolved.recommended && reach.usable(resolved.recommended)) {
        resolved.suggestion = QualitySuggestion::useRecommended(resolved.recommended);
    }
    resolved.losslessAvailability = lossless;
    resolved.compressedAvailability = compressedAvailability(reach.compressedOk);
    if (lossless.isAvailable() && facts.raw == RawQualification::confirmedBelowRawRate) {
        resolved.losslessNote = QualityNote::linkMeasuredSlower;
    }
    return resolved;
}

bool SlowdownSample::carriesEvidence() const noexcept {
    return !isIdle && addingSaturating(framesSent, linkBusySkips) > sparseFrames;
}

bool SlowdownSample::carriesDelayEvidence() const noexcept {
    return !isIdle && framesSent > sparseFrames && addingSaturating(framesSent, linkBusySkips) > sparseFrames;
}

double SlowdownSample::linkBusyShare() const noexcept {
    const std::int64_t total = addingSaturating(framesSent, linkBusySkips);
    return total <= 0 ? 0.0 : static_cast<double>(linkBusySkips) / static_cast<double>(total);
}

std::optional<QualitySuggestion> SlowdownDetector::switchDown() const noexcept {
    const auto next = lower(level_);
    return next ? std::optional(QualitySuggestion::switchDown(*next)) : std::nullopt;
}

std::optional<QualitySuggestion> SlowdownDetector::suggestion() const noexcept {
    return isSlower_ ? switchDown() : std::nullopt;
}

std::optional<QualitySuggestion> SlowdownDetector::observe(const SlowdownSample& sample) noexcept {
    if (level_ == QualityLevel::highest) {
        return suggestion();
    }
    const bool wasSlower = isSlower_;
    const auto answer = [&] { return wasSlower ? switchDown() : std::nullopt; };
    if (!sample.carriesEvidence()) {
        return answer();
    }
    Reading reading = Reading::calm;
    if (sample.linkBusyShare() >= linkBusyShareLimit) {
        reading = Reading::congested;
    } else if (sample.framesSent <= SlowdownSample::sparseFrames) {
        return answer();
    } else if (sample.wireMedian && sample.wirePercentile95 && calmMedian_ && calmPercentile95_) {
        const TimeSpan medianRise = *sample.wireMedian - *calmMedian_;
        const TimeSpan percentileRise = *sample.wirePercentile95 - *calmPercentile95_;
        if (medianRise >= congestionMedianRise && percentileRise >= congestionPercentile95Rise) {
            reading = Reading::congested;
        } else if (percentileRise >= stallPercentile95Rise) {
            reading = Reading::stalled;
        }
    }
    if (reading == Reading::calm) {
        if (sample.wireMedian && (!calmMedian_ || *sample.wireMedian < *calmMedian_)) {
            calmMedian_ = sample.wireMedian;
        }
        if (sample.wirePercentile95 && (!calmPercentile95_ || *sample.wirePercentile95 < *calmPercentile95_)) {
            calmPercentile95_ = sample.wirePercentile95;
        }
    }
    if (lastReading_ == reading) {
        const std::int64_t increment = readingsInARow_ + 1;
        readingsInARow_ = std::min(increment, sustainedReports);
        if (increment >= sustainedReports) {
            switch (reading) {
            case Reading::calm:
                isSlower_ = false;
                seesStalls_ = false;
                return std::nullopt;
            case Reading::congested:
                // Only a level with one below it can be slower; the lowest level never is.
                if (const auto down = switchDown()) {
                    isSlower_ = true;
                    return down;
                }
                break;
            case Reading::stalled: seesStalls_ = true; break;
            }
        }
    } else {
        lastReading_ = reading;
        readingsInARow_ = 1;
    }
    return answer();
}

} // namespace ov
