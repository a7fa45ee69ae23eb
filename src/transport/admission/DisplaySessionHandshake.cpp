/*
 * Answers a computer's session offer in one pass and keeps no state between calls. It decodes the
 * offer, agrees on a shared secret with a fresh key, and hashes the offer with the still unsigned
 * answer into a transcript. That transcript feeds both the session secret and the signature, which
 * ties the keys to the exact bytes exchanged.
 */
#include "transport/admission/DisplaySessionHandshake.h"

#include "transport/admission/DisplayIdentity.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/SealingLabels.h"

namespace ov {

using wire::ConnectionPreamble;
using wire::PreambleSecurity;

DisplaySessionHandshake::Result DisplaySessionHandshake::answer(std::span<const std::uint8_t> offerPreamble,
                                                                const DisplayIdentity& identity,
                                                                wire::ProtocolVersions versions) {
    std::optional<ConnectionPreamble> offer;
    try {
        offer = ConnectionPreamble::decode(offerPreamble, wire::WireRole::computer);
    } catch (const std::exception&) {
        throw SealingFailure(SealingFailure::Case::unexpectedPreamble);
    }
    // Points into the decoded offer, which must stay alive until the result is built.
    const auto* sessionOffer = offer->security ? std::get_if<PreambleSecurity::SessionOffer>(&offer->security->value) : nullptr;
    if (sessionOffer == nullptr) {
        throw SealingFailure(SealingFailure::Case::unexpectedPreamble);
    }

    crypto::X25519KeyPair fresh{};
    std::optional<std::array<std::uint8_t, 32>> shared;
    try {
        fresh = crypto::X25519KeyPair::generate();
        shared = crypto::x25519SharedSecret(fresh.privateKey, sessionOffer->ephemeralKey.bytes);
    } catch (const crypto::CryptoFailure&) {
        throw SealingFailure(SealingFailure::Case::invalidPeerKey);
    }
    if (!shared) {
        throw SealingFailure(SealingFailure::Case::invalidPeerKey);
    }

    wire::SessionAnswer sessionAnswer{wire::SecurityPublicKey{fresh.publicKey}, wire::SecurityPublicKey{identity.publicKey()},
                                      identity.installationID().uuid(), wire::SecuritySignature{}};
    ConnectionPreamble answer{versions, offer->sessionToken, wire::ChannelKind::control(),
                              PreambleSecurity::sessionAnswer(sessionAnswer)};
    // Encoded with an empty signature only to obtain the bytes before it; the signature cannot
    // cover itself.
    auto unsigned_ = answer.encoded();
    const auto transcript = KeySchedule::transcript(wire::SealingLabels::sessionTranscript, offerPreamble,
                                                    std::span(unsigned_).first(wire::SessionAnswer::signatureOffset));
    const SessionSecret secret = KeySchedule::sessionSecret(*shared, transcript);
    // The raw agreement is wiped as soon as the session secret has been derived, and nothing after
    // this may use it.
    shared->fill(0);

    sessionAnswer.signature = identity.signature(transcript);
    // The preamble holds its own copy of the answer, so the signed one has to be put back before
    // encoding again.
    answer.security = PreambleSecurity::sessionAnswer(sessionAnswer);
    return Result{answer.encoded(),
                  EstablishedSession{secret, KeySchedule::controlKeys(secret, transcript, wire::WireRole::display),
                                     sessionOffer->sealsData}};
}

} // namespace ov
