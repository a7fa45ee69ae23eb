#pragma once

#include "core/common/EnumTokens.h"
#include "core/sound/SoundRenderPoint.h"
#include "core/sound/SoundSequenceNumber.h"
#include "core/time/MonotonicInstant.h"
#include "wire/media/SoundPacketHeader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ov {

/// One run of captured float sound: `frames` × channels interleaved samples, valid during the call.
struct SoundChunk {
    std::span<const float> samples;
    std::int64_t frames = 0;
    MonotonicInstant firstFrameTime;
    std::int64_t overruns = 0;
};

/// One sound packet ready to send; the payload's length must equal the header's sample length.
struct OutboundSoundPacket {
    wire::SoundPacketHeader header;
    std::span<const std::uint8_t> samples;
};

struct SoundPlayerCounters {
    std::int64_t underruns = 0;
    std::int64_t trims = 0;
    std::int64_t inserts = 0;
    friend bool operator==(const SoundPlayerCounters&, const SoundPlayerCounters&) = default;
};

/// A snapshot of a player; no render point while its output has not rendered.
struct SoundPlayerReading {
    std::optional<SoundRenderPoint> render;
    std::int64_t queuedFrames = 0;
    SoundPlayerCounters counters;
    friend bool operator==(const SoundPlayerReading&, const SoundPlayerReading&) = default;
};

/// The player's output could not be built, started or run, or it cannot play the format.
struct SoundPlayerFailure {
    enum class Case { outputFailed, unsupportedFormat };
    /// The status a player answers when it has no prepared output.
    static constexpr std::int32_t noPreparedOutputStatus = -10867;
    Case which = Case::unsupportedFormat;
    std::int32_t status = 0; // of `outputFailed`
    static SoundPlayerFailure outputFailed(std::int32_t status) { return {Case::outputFailed, status}; }
    static SoundPlayerFailure unsupportedFormat() { return {Case::unsupportedFormat, 0}; }
    friend bool operator==(const SoundPlayerFailure&, const SoundPlayerFailure&) = default;
};

struct SoundPlayerEvent {
    enum class Case { failed, reconfigured };
    Case which = Case::reconfigured;
    std::optional<SoundPlayerFailure> failure; // of `failed`
    friend bool operator==(const SoundPlayerEvent&, const SoundPlayerEvent&) = default;
};

/// The codec cannot produce or code the asked format.
struct SoundCodecFailure {
    friend bool operator==(const SoundCodecFailure&, const SoundCodecFailure&) = default;
};
using SoundDecoderFailure = SoundCodecFailure;
using SoundEncoderFailure = SoundCodecFailure;

enum class SoundSendFailure { connectionClosed, limitExceeded, malformed };

template <>
struct EnumTokens<SoundSendFailure> {
    static constexpr std::array<std::string_view, 3> tokens{"connectionClosed", "limitExceeded", "malformed"};
};

/// Sent, or failed with the reason.
struct SoundSendOutcome {
    std::optional<SoundSendFailure> failure;
    friend bool operator==(const SoundSendOutcome&, const SoundSendOutcome&) = default;
};

struct SoundSendCompletion {
    SoundSequenceNumber sequence;
    SoundSendOutcome outcome;
    friend bool operator==(const SoundSendCompletion&, const SoundSendCompletion&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundSendFailure> : ov::TokenHash<ov::SoundSendFailure> {};
