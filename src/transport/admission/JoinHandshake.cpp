/*
 * Gives a session's further connection keys of its own. The display decodes the computer's join
 * offer, answers with a fresh nonce, hashes the exact bytes of both preambles and derives its side
 * of the keys from that digest and the session secret. The answer must therefore be sent
 * unchanged, or the computer's empty record cannot prove matching keys.
 */
#include "transport/admission/JoinHandshake.h"

#include "core/identity/RandomBytes.h"
#include "ports/channel/ByteChannel.h"
#include "transport/sealing/SealedChannel.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/SealingLabels.h"

namespace ov {

using wire::ConnectionPreamble;
using wire::PreambleSecurity;

crypto::Digest JoinHandshake::transcript(std::span<const std::uint8_t> offer, std::span<const std::uint8_t> answer) {
    return KeySchedule::transcript(wire::SealingLabels::joinTranscript, offer, answer);
}

void JoinHandshake::sendJoinProof(SealedChannel& sealing, ByteChannel& channel) {
    SealedChannel::write({}, &sealing, channel, [](std::optional<ChannelFailure>) {});
}

DisplayJoinHandshake::Result DisplayJoinHandshake::answer(std::span<const std::uint8_t> offerPreamble,
                                                          const SessionSecret& secret, wire::ProtocolVersions versions) {
    std::optional<ConnectionPreamble> offer;
    try {
        // A decoding error and a preamble without a join offer end in the same failure, so the
        // caller has one case to handle.
        offer = ConnectionPreamble::decode(offerPreamble, wire::WireRole::computer);
    } catch (const std::exception&) {
        throw SealingFailure(SealingFailure::Case::unexpectedPreamble);
    }
    if (!offer->security || !std::holds_alternative<PreambleSecurity::JoinOffer>(offer->security->value)) {
        throw SealingFailure(SealingFailure::Case::unexpectedPreamble);
    }
    const auto random = RandomBytes::make(wire::JoinNonce::byteCount);
    const auto nonce = wire::JoinNonce::fromBytes(random);
    if (!nonce) {
        throw SealingFailure(SealingFailure::Case::unexpectedPreamble);
    }
    const ConnectionPreamble answer{versions, offer->sessionToken, offer->channel, PreambleSecurity::joinAnswer(*nonce)};
    auto answerBytes = answer.encoded();
    // The digest covers the encoded answer, so it must be taken before the bytes are moved into
    // the result.
    const auto digest = JoinHandshake::transcript(offerPreamble, answerBytes);
    return Result{std::move(answerBytes), KeySchedule::dataKeys(secret, digest, wire::WireRole::display)};
}

} // namespace ov
