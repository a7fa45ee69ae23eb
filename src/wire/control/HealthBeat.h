#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/common/HashCombine.h"
#include "wire/control/PercentileSummary.h"
#include "wire/framing/MessageKind.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// The computer's sound-sending figures (the "sound" object of a health beat).
struct SoundSendFigures {
    std::optional<std::uint64_t> packets;
    std::optional<std::uint64_t> backlogDrops;
    std::optional<std::uint64_t> timeInSilence;
    std::optional<PercentileSummary> captureToSend;

    friend bool operator==(const SoundSendFigures&, const SoundSendFigures&) = default;
};

/// The computer's figures for posting the display's input (the "input" object).
struct InputPostFigures {
    std::optional<std::uint64_t> posted;
    std::optional<std::uint64_t> dropped;
    std::optional<PercentileSummary> latency;

    friend bool operator==(const InputPostFigures&, const InputPostFigures&) = default;
};

/// The computer's periodic report on its picture, sound and input work. Every member is
/// optional, and out-of-range figures are clamped and reported rather than refused.
struct HealthBeat {
    static constexpr MessageKind kind = MessageKind::healthBeat;
    static constexpr std::uint32_t maximumRate = 1000;

    std::optional<std::uint32_t> captureRate;
    std::optional<std::uint64_t> sentFrames;
    std::optional<std::uint64_t> replacedFrames;
    std::optional<std::uint64_t> busyArrivals;
    std::optional<std::uint64_t> encoderBusySkips;
    std::optional<std::uint64_t> sendLimitSkips;
    std::optional<std::uint64_t> limiterSkips;
    std::optional<std::uint32_t> pendingSends;
    std::optional<std::uint64_t> unchangedFrames;
    std::optional<SoundSendFigures> sound;
    std::optional<InputPostFigures> input;

    void write(ObjectFields& fields) const;
    static HealthBeat read(FieldReader& reader);
    friend bool operator==(const HealthBeat&, const HealthBeat&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::InputPostFigures> {
    std::size_t operator()(const ov::wire::InputPostFigures& f) const noexcept {
        return ov::hashValues(f.posted, f.dropped, f.latency);
    }
};
