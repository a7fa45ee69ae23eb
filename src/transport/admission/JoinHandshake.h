#pragma once

#include "transport/sealing/KeySchedule.h"
#include "wire/control/ProtocolVersions.h"

#include <span>
#include <vector>

namespace ov {

class ByteChannel;
class SealedChannel;

/// The join handshake that seals a sealed session's further connection with keys of its own,
/// derived from the session secret and a transcript holding both sides' fresh nonces.
struct JoinHandshake {
    /// SHA-256 over the join label, the offer preamble and the answer preamble.
    static crypto::Digest transcript(std::span<const std::uint8_t> offer, std::span<const std::uint8_t> answer);

    /// The computer's proof that it holds the joined connection's keys: one empty record under the
    /// sending key's counter 0, 20 bytes on the wire. Throws `SealingFailure`.
    static void sendJoinProof(SealedChannel& sealing, ByteChannel& channel);
};

struct DisplayJoinHandshake {
    struct Result {
        std::vector<std::uint8_t> answer; ///< the 48-byte join answer preamble
        TrafficKeys keys;                 ///< display side
    };
    /// Throws `SealingFailure(unexpectedPreamble)` for an offer that is not a join offer.
    static Result answer(std::span<const std::uint8_t> offerPreamble, const SessionSecret& secret,
                         wire::ProtocolVersions versions);
};

} // namespace ov
