#pragma once

#include "core/sound/SoundFormat.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <span>

namespace ov {

/// Where a received microphone chunk goes in the virtual microphone's stream: a fresh start at a
/// position, or the continuation of the stream resampled with a step (input frames per output frame).
struct MicrophonePlacement {
    enum class Kind { anchor, follow };

    Kind kind = Kind::anchor;
    std::int64_t position = 0;
    double step = 1.0;

    static constexpr MicrophonePlacement anchor(std::int64_t at) noexcept { return {Kind::anchor, at, 1.0}; }
    static constexpr MicrophonePlacement follow(std::int64_t at, double step) noexcept {
        return {Kind::follow, at, step};
    }

    friend constexpr bool operator==(const MicrophonePlacement&, const MicrophonePlacement&) = default;
};

/// Decides per chunk whether the display's microphone sound is dropped (the stream is too far
/// ahead of where it belongs), written afresh at a new position, or written where the stream is
/// while the playback rate is nudged toward the chunk's place by at most 1000 ppm.
class MicrophoneTimeline {
public:
    static constexpr SoundFormat format = SoundFormat::microphone;
    static constexpr TimeSpan correctionTime = TimeSpan::seconds(5L);
    static constexpr TimeSpan driftTime = TimeSpan::seconds(30L);
    static constexpr double correctionLimit = 1000.0;
    static constexpr TimeSpan anchorThreshold = TimeSpan::milliseconds(10L);

    /// The stream position (48 kHz frames on this computer's uptime clock) of a chunk captured at
    /// `capture` on the display's clock: the transit floor carries it onto this computer's clock.
    static std::int64_t target(std::uint64_t capture, TimeSpan transitFloor, TimeSpan margin) noexcept;

    /// Nothing: drop the chunk. `continues` tells that the chunk follows its predecessor without a gap.
    std::optional<MicrophonePlacement> place(std::int64_t target, bool continues, double resamplerPosition) noexcept;
    void wrote(std::int64_t frames) noexcept;
    void reset() noexcept { *this = MicrophoneTimeline(); }

    const std::optional<std::int64_t>& writeEnd() const noexcept { return writeEnd_; }
    /// Parts per million.
    double correction() const noexcept { return correction_; }
    double drift() const noexcept { return drift_; }

    friend bool operator==(const MicrophoneTimeline&, const MicrophoneTimeline&) = default;

private:
    std::optional<std::int64_t> writeEnd_;
    double correction_ = 0;
    double drift_ = 0;
    std::int64_t framesSincePlacement_ = 0;
    bool splicesNext_ = false;
};

/// Stretches or squeezes microphone chunks by linear interpolation, carrying the read position
/// and the last sample across chunks so that the stream stays continuous.
class MicrophoneResampler {
public:
    static constexpr double lowestStep = 0.99;
    static constexpr double highestStep = 1.01;

    /// Output frames for a chunk, moving the position without producing samples.
    std::int64_t advance(std::int64_t inputFrames, double step) noexcept;
    /// Frames written; frames beyond the output's size are lost, so size it with `outputCapacity`.
    std::int64_t resample(std::span<const float> input, double step, std::span<float> output) noexcept;
    static constexpr std::int64_t outputCapacity(std::int64_t inputFrames) noexcept {
        return inputFrames + inputFrames / 64 + 2;
    }

    double position() const noexcept { return position_; }

    friend bool operator==(const MicrophoneResampler&, const MicrophoneResampler&) = default;

private:
    double position_ = 0;
    float previous_ = 0;
};

/// Ramps the first 96 frames after a fresh start up from silence.
class MicrophoneFadeIn {
public:
    static constexpr std::int64_t frames = 96;

    void apply(std::span<float> buffer) noexcept;
    void restart() noexcept { done_ = 0; }

    friend bool operator==(const MicrophoneFadeIn&, const MicrophoneFadeIn&) = default;

private:
    std::int64_t done_ = frames;
};

} // namespace ov
