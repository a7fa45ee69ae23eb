#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/common/HashCombine.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WireSpeedTestOutcome : std::uint8_t { completed, cancelled, refused };

template <>
struct WireTokenTable<WireSpeedTestOutcome> {
    using E = WireSpeedTestOutcome;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{
        {{E::completed, "completed"}, {E::cancelled, "cancelled"}, {E::refused, "refused"}}};
};

/// The computer announces a speed test: that many bursts of that many bytes on one video stream.
struct SpeedTestStart {
    static constexpr MessageKind kind = MessageKind::speedTestStart;
    static constexpr std::uint8_t maximumStream = 15;
    static constexpr std::uint32_t maximumBursts = 4096;
    static constexpr std::uint32_t maximumBurstBytes = 268'435'456;
    static constexpr std::uint32_t maximumBurstSpacing = 10'000'000;

    std::uint32_t test = 0;
    std::uint8_t stream = 0;
    std::uint32_t bursts = 0;
    std::uint32_t burstBytes = 0;
    std::uint32_t burstSpacing = 0;

    void write(ObjectFields& fields) const;
    /// Every member is required and strict: nothing is clamped.
    static SpeedTestStart read(FieldReader& reader);
    friend bool operator==(const SpeedTestStart&, const SpeedTestStart&) = default;
};

/// The computer stops a test.
struct SpeedTestCancel {
    static constexpr MessageKind kind = MessageKind::speedTestCancel;
    std::uint32_t test = 0;

    void write(ObjectFields& fields) const;
    static SpeedTestCancel read(FieldReader& reader);
    friend bool operator==(const SpeedTestCancel&, const SpeedTestCancel&) = default;
};

/// One burst as the display received it; the display's clock in nanoseconds. On the
/// wire the array [sequence, firstByte, lastByte].
struct SpeedTestArrival {
    std::uint32_t sequence = 0;
    std::uint64_t firstByte = 0;
    std::uint64_t lastByte = 0;
    friend constexpr bool operator==(const SpeedTestArrival&, const SpeedTestArrival&) = default;
};

/// The display's report of one test: when each burst's first and last bytes arrived.
struct SpeedTestReport {
    static constexpr MessageKind kind = MessageKind::speedTestReport;
    static constexpr std::size_t maximumArrivals = 4096;

    std::uint32_t test = 0;
    std::optional<WireSpeedTestOutcome> outcome;
    std::vector<SpeedTestArrival> arrivals;

    void write(ObjectFields& fields) const;
    static SpeedTestReport read(FieldReader& reader);
    friend bool operator==(const SpeedTestReport&, const SpeedTestReport&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::SpeedTestArrival> {
    std::size_t operator()(const ov::wire::SpeedTestArrival& a) const noexcept {
        return ov::hashValues(a.firstByte, a.lastByte, a.sequence);
    }
};
