#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::wire {

/// The fixed limits of the remote-device datagram link. `maximumStreams` and `replayWindow` bind
/// the link's user; the codecs do not apply them.
namespace RemoteLinkLimits {

inline constexpr std::uint8_t version = 2;
inline constexpr std::size_t maximumDatagramLength = 1232;
inline constexpr std::size_t maximumPlaintextLength = 1196;
inline constexpr std::size_t tagLength = 16;
inline constexpr std::size_t macLength = 16;
inline constexpr std::size_t nonceLength = 16;
inline constexpr std::size_t ephemeralKeyLength = 32;
inline constexpr std::size_t identityKeyLength = 32;
inline constexpr std::size_t signatureLength = 64;
inline constexpr std::size_t pairingTagLength = 8;
inline constexpr std::size_t pairedReservedLength = 32;
inline constexpr std::size_t maximumNameBytes = 96;
inline constexpr std::size_t paddedBelow = 256;
inline constexpr std::size_t paddingStep = 64;
inline constexpr int maximumStreams = 8;
inline constexpr std::size_t maximumCandidatesPerFrame = 24;
inline constexpr int keyEpochShift = 30;
inline constexpr int maximumKeyEpoch = 255;
inline constexpr std::uint64_t replayWindow = 2048;

}  // namespace RemoteLinkLimits

}  // namespace ov::wire
