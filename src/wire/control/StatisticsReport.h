/*
 * Declares the statistics the display sends about one computer's picture and sound, along with the
 * key tables that drive their text form. A StatisticsReport may hold one SoundPlaybackFigures,
 * which in turn may hold one SoundQueueSummary. Figures are optional at the two outer levels,
 * while the innermost pair is plain because both its values are required together.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/common/HashCombine.h"
#include "wire/control/PercentileSummary.h"
#include "wire/framing/MessageKind.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// Sound queued ahead of playout: median and least, microseconds.
struct SoundQueueSummary {
    // Nothing checks that least is at most median; a reader of these values gets them as they were
    // sent.
    std::uint64_t median = 0;
    std::uint64_t least = 0;
    friend constexpr bool operator==(const SoundQueueSummary&, const SoundQueueSummary&) = default;
};

/// The display's playout figures for one computer's sound (the "sound" object).
struct SoundPlaybackFigures {
    // An empty counter means not reported, which differs from a reported 0, also when two values
    // are compared.
    std::optional<std::uint64_t> packets;
    std::optional<std::uint64_t> latePackets;
    std::optional<std::uint64_t> gapPackets;
    std::optional<std::uint64_t> underruns;
    std::optional<std::uint64_t> trims;
    std::optional<std::uint64_t> inserts;
    std::optional<SoundQueueSummary> queued;
    /// Parts per billion.
    std::optional<std::int64_t> rateCorrection;
    std::optional<PercentileSummary> captureToOutput;
    std::optional<std::int64_t> pictureOffset;

    using CounterKey = std::pair<std::string_view, std::optional<std::uint64_t> SoundPlaybackFigures::*>;
    // The size must match the rows in the source file. Too many rows do not compile, but too few
    // leave entries with an empty key and a null member pointer, which write and read would then
    // follow.
    static const std::array<CounterKey, 6> counterKeys;

    /// Appends the present members to the enclosing object's writer.
    void write(ObjectFields& fields) const;
    static SoundPlaybackFigures read(FieldReader& reader);
    friend bool operator==(const SoundPlaybackFigures&, const SoundPlaybackFigures&) = default;
};

/// What the display measured of one computer's picture and sound over a statistics window.
/// Every member is optional: an unmeasured figure is left out, never sent as zero.
struct StatisticsReport {
    static constexpr MessageKind kind = MessageKind::statisticsReport;

    std::optional<std::uint64_t> window;
    std::optional<std::uint64_t> frames;
    std::optional<std::uint64_t> bytes;
    std::optional<PercentileSummary> captureToEnqueue;
    std::optional<PercentileSummary> displayToEnqueue;
    std::optional<PercentileSummary> captureToRefresh;
    std::optional<PercentileSummary> wire;
    std::optional<PercentileSummary> assembly;
    std::optional<PercentileSummary> copy;
    std::optional<PercentileSummary> enqueue;
    std::optional<PercentileSummary> interval;
    std::optional<std::uint64_t> stalls;
    std::optional<std::uint64_t> hitches;
    std::optional<std::uint64_t> roundTrip;
    // Written between counterKeys and trailingCounterKeys, and handled by name because a bool fits
    // neither table.
    std::optional<bool> clockAligned;
    std::optional<std::uint64_t> clockUncertainty;
    std::optional<std::uint64_t> cursorPositions;
    std::optional<std::uint64_t> flushes;
    std::optional<std::uint64_t> refusedFrames;
    std::optional<std::uint64_t> unshownFrames;
    std::optional<SoundPlaybackFigures> sound;

    using PercentileKey = std::pair<std::string_view, std::optional<PercentileSummary> StatisticsReport::*>;
    using CounterKey = std::pair<std::string_view, std::optional<std::uint64_t> StatisticsReport::*>;
    // Members outside the three tables, such as window, clockAligned and sound, are written and
    // read by hand, so a new one of that sort needs a line in both functions.
    static const std::array<PercentileKey, 8> percentileKeys;
    static const std::array<CounterKey, 3> counterKeys;
    static const std::array<CounterKey, 4> trailingCounterKeys;

    void write(ObjectFields& fields) const;
    static StatisticsReport read(FieldReader& reader);
    friend bool operator==(const StatisticsReport&, const StatisticsReport&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::SoundQueueSummary> {
    // Covers the same two members as operator==, so equal summaries hash alike; a member added to
    // the struct should be added here too.
    std::size_t operator()(const ov::wire::SoundQueueSummary& s) const noexcept {
        return ov::hashValues(s.median, s.least);
    }
};
