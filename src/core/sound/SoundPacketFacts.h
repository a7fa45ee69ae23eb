/*
 * Holds one packet's header facts as a plain value that can be compared and hashed field by field.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Generation.h"
#include "core/sound/SoundSequenceNumber.h"

#include <cstdint>

namespace ov {

using SoundStreamGeneration = Generation<GenerationSubject::SoundStream>;

/// What the sound pipeline reads from one packet's header.
struct SoundPacketFacts {
    SoundStreamGeneration generation;
    SoundSequenceNumber sequence;
    std::int64_t firstFrame = 0;
    int frames = 0;
    bool isSilence = false;
    bool isDiscontinuous = false;

    friend constexpr bool operator==(const SoundPacketFacts&, const SoundPacketFacts&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundPacketFacts> {
    // Covers the same six fields as the defaulted equality; a field added to the struct but not
    // here would leave packets differing only in it with equal hashes.
    std::size_t operator()(const ov::SoundPacketFacts& f) const noexcept {
        return ov::hashValues(f.generation, f.sequence, f.firstFrame, f.frames, f.isSilence, f.isDiscontinuous);
    }
};
