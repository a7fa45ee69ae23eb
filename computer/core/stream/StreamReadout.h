/*
 * Declares the values behind the statistics overlay and the rules that turn measurements into
 * them. Loss samples hold fractional rates, the watch decides over time whether a loss is stated,
 * and the readout holds the result beside codec, rates and latency. Empty optionals mark figures
 * that are unknown or do not apply. The watch depends on successive calls with advancing instants,
 * and the digest collects windows until its medians are asked for.
 */
#pragma once

#include "computer/core/stream/ComputerStatistics.h"
#include "core/common/EnumTokens.h"
#include "core/format/CodecKind.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/statistics/StatisticsFormat.h"
#include "core/stream/StreamProfile.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

/// Frames lost per second, from the computer's count, the display's report or both.
struct FrameLossSample {
    // Kept as a fraction so that the watch can compare it with 0.5 and 1.0 before it becomes a
    // whole number.
    double droppedPerSecond = 0.0;

    static std::optional<FrameLossSample> computer(std::int64_t framesLost, TimeSpan over) noexcept;
    static std::optional<FrameLossSample> display(const DisplayReportWindow& window) noexcept;
    static std::optional<FrameLossSample> combined(std::optional<FrameLossSample> computer,
                                                   std::optional<FrameLossSample> display) noexcept;
    friend bool operator==(const FrameLossSample&, const FrameLossSample&) = default;
};

/// What the statistics overlay shows of one stream.
struct StreamReadout {
    // Both make functions return a value only from 1 upwards, so no loss is an empty optional and
    // not a zero. Filling the field directly bypasses that rule.
    struct FrameLoss {
        std::int64_t droppedFramesPerSecond = 1;

        static std::optional<FrameLoss> make(std::int64_t droppedFramesPerSecond) noexcept;
        static std::optional<FrameLoss> make(FrameLossSample sample) noexcept;
        friend bool operator==(const FrameLoss&, const FrameLoss&) = default;
    };

    static constexpr std::int64_t stillBelowFramesPerSecond = 5;
    // Shared by isMoving and contentRateOf. Being above zero, it also keeps a zero span from
    // becoming their divisor.
    static constexpr TimeSpan shortestCountedSpan = TimeSpan::seconds(std::int64_t{1});
    static constexpr TimeSpan latencyLifetime = TimeSpan::seconds(std::int64_t{10});

    CodecKind codec = CodecKind::raw;
    std::optional<FrameRate> frameRate;
    // Zero is a meaningful value here: frames may be sent while the content stands still.
    std::optional<std::int64_t> contentRate;
    std::optional<FrameLoss> loss;
    std::optional<TimeSpan> latency;
    std::optional<BitRate> bitRate;
    bool hasTileLayer = false;

    // Build readouts through this function, since direct initialisation skips the clearing of
    // values that do not fit the codec.
    static StreamReadout make(CodecKind codec, std::optional<FrameRate> frameRate, std::optional<std::int64_t> contentRate,
                              std::optional<FrameLoss> loss, std::optional<TimeSpan> latency,
                              std::optional<BitRate> bitRate, bool hasTileLayer) noexcept;
    AnalyticsEncoding encoding() const noexcept;

    static std::optional<bool> isMoving(std::int64_t newPictures, TimeSpan over) noexcept;
    static std::optional<std::int64_t> contentRateOf(std::int64_t newPictures, TimeSpan over) noexcept;
    static std::optional<TimeSpan> latencyOf(std::optional<TimeSpan> latency, std::optional<MonotonicInstant> measuredAt,
                                             MonotonicInstant now) noexcept;
    static FrameRate normalFrameRate(const StreamProfile& profile) noexcept;

    friend bool operator==(const StreamReadout&, const StreamReadout&) = default;
};

/// Decides when a loss of frames is shown and when it is gone: a loss starts above one frame per second,
/// stays while at least half a frame per second is lost, and ends after 3 s of calm.
struct FrameLossWatch {
    // Samples need a span longer than this, so a single lost frame in a very short window cannot
    // look like a high rate.
    static constexpr TimeSpan countedSpan = TimeSpan::seconds(std::int64_t{2});
    static constexpr double startsAbovePerSecond = 1.0;
    // Must stay below the starting threshold; the gap between them stops a rate hovering around 1
    // from switching the loss on and off.
    static constexpr double endsBelowPerSecond = 0.5;
    // Serves twice in judge and calm: as the calm needed to end a loss and as the longest gap
    // between judgements that keeps one.
    static constexpr TimeSpan calmSpan = TimeSpan::seconds(std::int64_t{3});
    // Derived from the reporting interval, so it follows any change to that interval.
    static constexpr TimeSpan reportLifetime = StatisticsReporting::interval * 2;

    std::optional<StreamReadout::FrameLoss> stated;
    // Set only while a stated loss is in a calm stretch; judge clears it as soon as frames are
    // lost again.
    std::optional<MonotonicInstant> calmSince;
    // Updated by each judgement, including those without a sample.
    std::optional<MonotonicInstant> judgedAt;

    // Call it with instants in time order and at most 3 s apart, even when there is no sample, or
    // a stated loss is dropped early.
    std::optional<StreamReadout::FrameLoss> judge(std::optional<FrameLossSample> sample, MonotonicInstant now) noexcept;

    friend bool operator==(const FrameLossWatch&, const FrameLossWatch&) = default;

private:
    // Expects stated to hold a loss, which judge checks before each call.
    std::optional<StreamReadout::FrameLoss> calm(MonotonicInstant now) noexcept;
};

enum class FrameRateHealth { good, fair, poor, idle };
template <>
struct EnumTokens<FrameRateHealth> {
    // The order must match the enumerators, since a name's position is the only tie to its value.
    static constexpr std::array<std::string_view, 4> tokens{"good", "fair", "poor", "idle"};
};

/// The overlay's judgement of a delivered frame rate against the expected one.
struct OverlayFrameRate {
    // Thresholds are parts of sixty of the expected rate, not absolute rates. With 30 expected,
    // good starts at 25 and fair at 14.
    static constexpr std::int64_t goodFrameRateOfSixty = 50;
    static constexpr std::int64_t fairFrameRateOfSixty = 28;
    static constexpr FrameRate assumedFrameRate{60};

    static FrameRate targetFrameRate(const OverlayReadout& readout) noexcept;
    static FrameRateHealth frameRateHealth(const OverlayReadout& readout) noexcept;
};

/// A digest of a whole session's statistics windows.
struct SessionStatisticsDigest {
    std::int64_t framesReplaced = 0;
    // Holds one entry per window that was not idle, so it grows with the length of the session.
    std::vector<std::int64_t> frameRates;
    std::vector<TimeSpan> latencies;

    void include(const DisplayStatistics& window);
    void include(const ComputerStatistics& window) noexcept;
    std::optional<std::int64_t> typicalFrameRate() const;
    std::optional<TimeSpan> typicalLatency() const;

    friend bool operator==(const SessionStatisticsDigest&, const SessionStatisticsDigest&) = default;
};

} // namespace ov
