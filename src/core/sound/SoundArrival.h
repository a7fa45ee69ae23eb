#pragma once

#include "core/common/HashCombine.h"
#include "core/sound/SoundArrivalVerdict.h"
#include "core/sound/SoundPacketFacts.h"

#include <cstdint>
#include <optional>

namespace ov {

/// Sequencing of one sound stream: gives each arriving packet its verdict. Constant time, no
/// allocation; sequence numbers are compared with wrap-around so the stream survives 2^32 packets.
struct SoundArrival {
    bool countsUnderruns = false;
    std::optional<SoundStreamGeneration> generation;
    std::optional<SoundSequenceNumber> expected;
    std::optional<std::int64_t> nextFrame;
    bool fadesInNext = false;

    SoundArrivalVerdict classify(const SoundPacketFacts& packet, std::optional<std::int64_t> earliestPlayableFrame) noexcept;

    friend constexpr bool operator==(const SoundArrival&, const SoundArrival&) = default;

private:
    void advance(const SoundPacketFacts& packet) noexcept;
};

} // namespace ov

template <>
struct std::hash<ov::SoundArrival> {
    std::size_t operator()(const ov::SoundArrival& a) const noexcept {
        return ov::hashValues(a.countsUnderruns, a.generation, a.expected, a.nextFrame, a.fadesInNext);
    }
};
