#pragma once

#include "core/common/HashCombine.h"
#include "core/sound/SoundArrivalVerdict.h"
#include "core/sound/SoundPacketFacts.h"

#include <cstdint>
#include <optional>

namespace ov {

/// Sequencing of one sound stream: gives each arriving packet its verdict. Constant time, no
/// allocation; sequence numbers are compared with wrap-around so the stream survives 2^32 packets.
/// Only a packet a little behind the expected number is stale; a jump of any size within one
/// generation, forward or back, is a gap from which sequencing starts afresh, so a stream never
/// stays silent waiting for numbers it will not send.
struct SoundArrival {
    /// How far behind the expected number a delayed packet can be (over five minutes of packets in
    /// either coding); a packet farther behind marks a jump.
    static constexpr std::uint32_t staleWindow = 65'536;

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
