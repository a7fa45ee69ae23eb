/*
 * Declares the rule for sharpening a still picture and the decision it returns for each event. The
 * caller applies a decision by setting the bit rate, encoding a still frame and scheduling the
 * next checkDue, as far as each part is present. An instance comes from make, which returns
 * nothing when the stream has no useful refinement.
 */
#pragma once

#include "computer/core/stream/CompressedFrameAdmission.h"
#include "core/format/CodecKind.h"
#include "core/quality/QualityLevel.h"
#include "core/stream/StreamProfile.h"
#include "core/time/BitRate.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>

namespace ov {

// An empty bitRate leaves the current rate alone, and an empty checkAfter means no further check
// is needed until the picture changes.
struct SettleDecision {
    std::optional<BitRate> bitRate;
    bool encodesStillFrame = false;
    std::optional<TimeSpan> checkAfter;

    static SettleDecision idle() { return {}; }
    friend bool operator==(const SettleDecision&, const SettleDecision&) = default;
};

/// Once the picture stops changing, re-encodes it a few times at a raised bit rate so that the still
/// picture sharpens, and drops back to the base rate when it changes again or the burst is over.
class SettleRule {
public:
    // How long the picture must be unchanged before the burst starts, and how many still frames it
    // contains.
    struct Pacing {
        TimeSpan stillness;
        std::int64_t frameCount = 0;
        friend bool operator==(const Pacing&, const Pacing&) = default;
    };

    static constexpr std::int64_t bitRateMultiplier = 4;
    // At 60 frames per second the first still frame is due 50 ms after the last change, and ten
    // frames then take about 167 ms up to the closing check.
    static constexpr Pacing fullRatePacing{TimeSpan::milliseconds(std::int64_t{50}), 10};
    static constexpr Pacing fullRasterLowPacing{TimeSpan::milliseconds(std::int64_t{150}), 5};

    // Stores both rates without comparing them; make is where the boosted rate is checked to be
    // above the base.
    SettleRule(BitRate baseBitRate, BitRate boostedBitRate, TimeSpan stillness, TimeSpan frameInterval,
               std::int64_t stillFrameCount) noexcept;
    static std::optional<SettleRule> make(const CompressedEncoding& encoding) noexcept;
    static std::optional<SettleRule> make(const StreamProfile& profile) noexcept;

    static std::optional<Pacing> pacing(QualityLevel level, CompressedCodec codec, bool streamsFullRaster) noexcept;
    static std::optional<StillRefinement> refinement(QualityLevel level, CompressedCodec codec, bool streamsFullRaster,
                                                     BitRate averageBitRate, std::optional<BitRate> ceiling) noexcept;

    BitRate baseBitRate() const noexcept { return baseBitRate_; }
    BitRate boostedBitRate() const noexcept { return boostedBitRate_; }
    TimeSpan stillness() const noexcept { return stillness_; }
    TimeSpan frameInterval() const noexcept { return frameInterval_; }
    std::int64_t stillFrameCount() const noexcept { return stillFrameCount_; }
    bool isBoosted() const noexcept { return isBoosted_; }
    std::int64_t stillFramesEncoded() const noexcept { return stillFramesEncoded_; }

    SettleDecision pictureChanged(MonotonicInstant now) noexcept;
    SettleDecision checkDue(StillFrameReadiness readiness, MonotonicInstant now) noexcept;

    // Compares the running state too, so two rules with equal settings differ while only one is in
    // a burst.
    friend bool operator==(const SettleRule&, const SettleRule&) = default;

private:
    SettleDecision endStillPeriod() noexcept;

    BitRate baseBitRate_;
    BitRate boostedBitRate_;
    TimeSpan stillness_;
    TimeSpan frameInterval_;
    std::int64_t stillFrameCount_ = 1;
    bool isBoosted_ = false;
    // Counts the still frames requested since the last change; it goes back to zero when the
    // picture changes or the burst ends.
    std::int64_t stillFramesEncoded_ = 0;
    // Empty while no still period is being followed, before the first change and after a burst has
    // ended.
    std::optional<MonotonicInstant> lastChangeAt_;
};

} // namespace ov
