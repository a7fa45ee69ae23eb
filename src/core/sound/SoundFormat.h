#pragma once

#include "core/common/HashCombine.h"
#include "core/time/TimeSpan.h"

#include <cstdint>

namespace ov {

/// Sample rate and channel count of 16-bit interleaved sound.
struct SoundFormat {
    int sampleRate = 0;
    int channels = 0;

    static constexpr int bytesPerSample = 2;
    static const SoundFormat wire;
    static const SoundFormat microphone;

    constexpr int bytesPerFrame() const noexcept { return channels * bytesPerSample; }
    /// frames / sampleRate, truncated toward zero and saturating; 0 below a sample rate of 1.
    TimeSpan duration(std::int64_t frames) const noexcept;
    /// span × sampleRate, truncated toward zero and saturating; 0 below a sample rate of 1.
    std::int64_t frames(TimeSpan span) const noexcept;

    friend constexpr bool operator==(const SoundFormat&, const SoundFormat&) = default;
};

inline constexpr SoundFormat SoundFormat::wire{48'000, 2};
inline constexpr SoundFormat SoundFormat::microphone{48'000, 1};

} // namespace ov

template <>
struct std::hash<ov::SoundFormat> {
    std::size_t operator()(const ov::SoundFormat& f) const noexcept { return ov::hashValues(f.sampleRate, f.channels); }
};
