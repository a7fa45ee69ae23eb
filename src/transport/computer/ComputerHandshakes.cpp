/*
 * Builds the computer's opening preambles and turns the display's answers into keys, throwing
 * `SealingFailure` when an answer does not fit. Both offers encode their preamble once, in the
 * constructor, and keep the bytes, since the transcripts behind the keys are computed over them
 * again when the answer arrives. The session comes first: the secret that its `verify` returns is
 * what a join's `keys` needs.
 */
#include "transport/computer/ComputerHandshakes.h"

#include "core/identity/RandomBytes.h"
#include "transport/admission/JoinHandshake.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/SealingLabels.h"

#include <algorithm>

namespace ov::computer {

using wire::ConnectionPreamble;
using wire::PreambleSecurity;

namespace {
// Turns a decoding exception into none, so malformed bytes end in the same `unexpectedPreamble` as
// a well-formed answer of the wrong kind.
std::optional<ConnectionPreamble> decodedAnswer(std::span<const std::uint8_t> bytes) {
    try {
        return ConnectionPreamble::decode(bytes, wire::WireRole::display);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
} // namespace

SessionOffer::SessionOffer(wire::SessionToken token, bool sealsData, wire::ProtocolVersions versions)
    : ephemeral_(crypto::X25519KeyPair::generate()) {
    // Assigned in the body because `preamble_` is declared before `ephemeral_`: in the initializer
    // list it would read the public key before the pair exists.
    preamble_ = ConnectionPreamble{versions, token, wire::ChannelKind::control(),
                                   PreambleSecurity::sessionOffer(wire::SecurityPublicKey{ephemeral_.publicKey}, sealsData)}
                    .encoded();
}

ComputerSession SessionOffer::verify(std::span<const std::uint8_t> answerPreamble,
                                     const std::optional<PeerIdentityKey>& pinnedKey) const {
    const auto answer = decodedAnswer(answerPreamble);
    const auto* signed_ = answer && answer->channel == wire::ChannelKind::control() && answer->security
                              ? std::get_if<PreambleSecurity::Answer>(&answer->security->value)
                              : nullptr;
    // The transcript stops at the signature, so bytes trailing the decoded answer would otherwise
    // go unnoticed.
    if (signed_ == nullptr || answerPreamble.size() != answer->length()) {
        throw SealingFailure(SealingFailure::Case::unexpectedPreamble);
    }
    // Covers this offer with its fresh key, so a signature made for another offer does not verify.
    const auto transcript = KeySchedule::transcript(wire::SealingLabels::sessionTranscript, preamble_,
                                                    answerPreamble.first(wire::SessionAnswer::signatureOffset));
    // This proves only that the answerer holds the key it sent; whether that is the expected
    // display is settled by `pinnedKey` below.
    if (!crypto::ed25519Verify(signed_->answer.identityKey.bytes, transcript, signed_->answer.signature.bytes)) {
        throw SealingFailure(SealingFailure::Case::invalidSignature);
    }
    const auto displayKey = *PeerIdentityKey::fromBytes(signed_->answer.identityKey.bytes);
    if (pinnedKey && *pinnedKey != displayKey) {
        throw SealingFailure(SealingFailure::Case::identityChanged);
    }
    auto shared = crypto::x25519SharedSecret(ephemeral_.privateKey, signed_->answer.ephemeralKey.bytes);
    if (!shared) {
        throw SealingFailure(SealingFailure::Case::invalidPeerKey);
    }
    const auto secret = KeySchedule::sessionSecret(*shared, transcript);
    shared->fill(0);
    return ComputerSession{secret, KeySchedule::controlKeys(secret, transcript, wire::WireRole::computer), displayKey,
                           InstallationID(signed_->answer.installation)};
}

JoinOffer::JoinOffer(wire::SessionToken token, wire::ChannelKind channel, wire::ProtocolVersions versions)
    : channel_(channel) {
    const auto nonce = *wire::JoinNonce::fromBytes(RandomBytes::make(wire::JoinNonce::byteCount));
    preamble_ = ConnectionPreamble{versions, token, channel, PreambleSecurity::joinOffer(nonce)}.encoded();
}

// Checks no signature: the keys rest on the session secret mixed with both preambles.
TrafficKeys JoinOffer::keys(std::span<const std::uint8_t> answerPreamble, const SessionSecret& secret) const {
    const auto answer = decodedAnswer(answerPreamble);
    if (!answer || answer->channel != channel_ || !answer->security ||
        !std::holds_alternative<PreambleSecurity::JoinAnswer>(answer->security->value)) {
        throw SealingFailure(SealingFailure::Case::unexpectedPreamble);
    }
    return KeySchedule::dataKeys(secret, JoinHandshake::transcript(preamble_, answerPreamble), wire::WireRole::computer);
}

} // namespace ov::computer
