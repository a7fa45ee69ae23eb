#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct SpeexResamplerState_;

namespace ov::sound {

class SoundPlayoutQueue;

/// The varispeed stage between a player's playout queue and its output: renders the queue's
/// frames played faster or slower by a rate correction, resampled with speexdsp.
///
/// Promises: the rate is the correction (clamped to the largest one, ±1300 ppm) within 8 ppm,
/// and a change of rate takes effect at once without losing, repeating or inserting a frame (a
/// return to no correction at all may move the sound by part of one frame); the
/// frames taken from the queue are always those rendered plus `heldFrames()`, so the queue's
/// render position less them is the stream position of the next frame rendered. Everything is
/// allocated at construction: `render` and `reset` allocate nothing and take no lock (the render
/// callback's thread calls them). Not thread-safe.
class SoundVarispeed {
public:
    SoundVarispeed(int channels, int sampleRate);
    ~SoundVarispeed();
    SoundVarispeed(const SoundVarispeed&) = delete;
    SoundVarispeed& operator=(const SoundVarispeed&) = delete;

    /// Writes exactly `frames` interleaved frames to `destination`, taking the queue's frames
    /// `partsPerMillion` faster than they were captured (slower when negative).
    void render(SoundPlayoutQueue& queue, std::span<std::int16_t> destination, std::int64_t frames,
                double partsPerMillion) noexcept;
    /// Frames taken from the queue that have not been rendered yet: those waiting for the
    /// resampler and those inside its filter.
    std::int64_t heldFrames() const noexcept;
    /// Forgets the frames held, for an output that starts or a queue that was flushed: the next
    /// frame rendered is the next one the queue gives.
    void reset() noexcept;

private:
    void setRate(double partsPerMillion) noexcept;

    const int channels_;
    const std::uint32_t sampleRate_;
    SpeexResamplerState_* resampler_ = nullptr;
    /// False without a resampler, or once it failed a change of rate.
    bool resamples_ = false;
    std::uint32_t numerator_ = 0;
    /// The resampler has taken frames since it was reset.
    bool primed_ = false;
    /// Frames taken from the queue, not yet consumed by the resampler.
    std::vector<std::int16_t> pending_;
    std::int64_t pendingFrames_ = 0;
};

} // namespace ov::sound
