#pragma once

#include "core/sound/SoundFormat.h"

#include <cstddef>
#include <span>

namespace ov {

/// Whether a stretch of sound is quiet enough to cut without a click: every sample within ±64 and
/// its last frame within ±16 of its first, channel by channel.
struct SoundNearSilence {
    SoundNearSilence() = delete;

    static constexpr int peak = 64;
    static constexpr int join = 16;

    /// `bytes` holds interleaved little-endian 16-bit samples; the format must have a channel.
    static bool allowsCut(std::span<const std::byte> bytes, const SoundFormat& format) noexcept;
};

} // namespace ov
