#pragma once

#include "core/analytics/AnalyticsBuckets.h"
#include "core/analytics/AnalyticsPackageEvent.h"
#include "core/blockvideo/BC7DisplayClass.h"
#include "core/blockvideo/DisplayTileGuard.h"
#include "core/blockvideo/GpuClass.h"
#include "core/format/CodecKind.h"
#include "core/format/TileVocabulary.h"
#include "core/peer/Role.h"
#include "core/quality/QualityLevel.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/time/ByteCount.h"

#include <cstdint>
#include <optional>

// What analytics reports about block video: the display's decode probe, the plan that decided
// whether tiles are layered over the video, a tile stream's summary and the side a tile failure
// happened on; and the one-word picture encoding session summaries carry.
namespace ov {

struct BC7ProbeAnswer;
struct PixelSize;

enum class BC7ProbeResult { passed, failed, transient };
template <> struct EnumTokens<BC7ProbeResult> {
    static constexpr std::array<std::string_view, 3> tokens{"passed", "failed", "transient"};
};

enum class BC7FailureCause { encode, still, compose, device };
template <> struct EnumTokens<BC7FailureCause> {
    static constexpr std::array<std::string_view, 4> tokens{"encode", "still", "compose", "device"};
};

/// Encoding and still-picture failures happen on the computer; composing and device ones here.
constexpr Role role(BC7FailureCause cause) noexcept {
    return cause == BC7FailureCause::encode || cause == BC7FailureCause::still ? Role::computer : Role::display;
}

/// A raw stream is "raw" whether or not tiles ride on it.
AnalyticsEncoding analyticsEncoding(CodecKind codec, bool hasTileLayer) noexcept;

/// How the video under the tiles is decoded: not in hardware, HEVC, H.264 within 4096 × 2304 either
/// way round, or H.264 beyond it (boxed).
BC7DisplayClass bc7DisplayClass(bool videoDecodesInHardware, CodecKind videoCodec,
                                const PixelSize& captureRaster) noexcept;

struct BC7ProbeSummary {
    BC7ProbeResult result = BC7ProbeResult::failed;
    ProbeDurationBucket duration = ProbeDurationBucket::under100Milliseconds;
    std::optional<GpuClass> gpu;            ///< passed probes only
    std::optional<LinkSpeedBucket> ceiling; ///< passed probes only

    /// The span is the caller's measurement, not the figures' own duration.
    static BC7ProbeSummary make(const BC7ProbeAnswer& answer, TimeSpan duration) noexcept;
    friend bool operator==(const BC7ProbeSummary&, const BC7ProbeSummary&) = default;
};

struct BC7PlanSummary {
    TileLayerMode mode = TileLayerMode::off;
    TileLayerReason reason = TileLayerReason::adopted;
    QualityLevel level = QualityLevel::low;
    BC7DisplayClass displayClass = BC7DisplayClass::noHardwareDecode;

    /// No summary for a plan without a reason.
    static std::optional<BC7PlanSummary> make(TileLayerMode mode, std::optional<TileLayerReason> reason,
                                              QualityLevel level, BC7DisplayClass displayClass) noexcept;
    friend bool operator==(const BC7PlanSummary&, const BC7PlanSummary&) = default;
};

struct BC7SessionSummary {
    ShareBucket overlayTime = ShareBucket::none;
    FrameCountBucket settles = FrameCountBucket::none;
    LinkSpeedBucket tileRate = LinkSpeedBucket::under25Megabits;
    ShareBucket skippedVideo = ShareBucket::none;
    FrameCountBucket failures = FrameCountBucket::none;

    /// The tile rate is measured over the stream's length but at least one second.
    static BC7SessionSummary make(TimeSpan sessionLength, TimeSpan overlayTime, std::int64_t settles,
                                  ByteCount tileBytes, std::int64_t videoFrames, std::int64_t skippedVideoFrames,
                                  std::int64_t failures) noexcept;
    friend bool operator==(const BC7SessionSummary&, const BC7SessionSummary&) = default;
};

/// The "codec" parameter, or nothing without an encoding.
AnalyticsPackageParameters encodingParameters(std::optional<AnalyticsEncoding> encoding);
AnalyticsPackageParameters parametersOf(const BC7ProbeSummary& summary);
AnalyticsPackageParameters parametersOf(const BC7SessionSummary& summary);

OV_DECLARE_STORED_ENUM(BC7ProbeResult);
OV_DECLARE_STORED_ENUM(BC7FailureCause);

} // namespace ov
