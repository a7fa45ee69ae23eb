/*
 * Runs both sides of the key agreement for a files connection. The computer makes an offer with a
 * fresh key and its identity key; the display answers with a signature over the transcript; the
 * computer verifies that answer and returns a proof signed by its own identity, which the display
 * checks last. Both sides derive the same traffic keys because they hash the same offer and answer
 * bytes and use the same labels. Failures found here are thrown as sealing failures.
 */
#include "transport/admission/FilesHandshake.h"

#include "transport/admission/DisplayIdentity.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/SealingLabels.h"

#include <algorithm>

namespace ov {

using wire::ConnectionPreamble;
using wire::PreambleSecurity;

namespace {

SealingFailure failure(SealingFailure::Case which) { return SealingFailure(which); }

crypto::SymmetricKey filesSecret(std::span<const std::uint8_t> shared, const crypto::Digest& transcript) {
    return crypto::hkdfKey(shared, transcript, wire::SealingLabels::filesSecret);
}

// Any decoding error becomes an empty result, so callers treat unreadable bytes and a wrong kind
// of preamble alike.
std::optional<ConnectionPreamble> decoded(std::span<const std::uint8_t> bytes, wire::WireRole sentBy) {
    try {
        return ConnectionPreamble::decode(bytes, sentBy);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// Only the answer's bytes before the signature count, so the display can hash its unsigned answer
// and the computer the signed one and reach the same digest. The minimum keeps a short answer from
// being cut beyond its end, which would be undefined.
crypto::Digest FilesHandshake::transcript(std::span<const std::uint8_t> offer, std::span<const std::uint8_t> answer) {
    return KeySchedule::transcript(wire::SealingLabels::filesTranscript, offer,
                                   answer.first(std::min(answer.size(), wire::SessionAnswer::signatureOffset)));
}

// Both sides call this with their own private key and the other's public key, and X25519 gives
// them the same value. A key that is not 32 bytes, a crypto error and an empty result all count as
// an invalid peer key.
std::array<std::uint8_t, 32> FilesHandshake::agree(const crypto::PrivateKey& own, std::span<const std::uint8_t> peerKey) {
    if (peerKey.size() != 32) {
        throw failure(SealingFailure::Case::invalidPeerKey);
    }
    crypto::PublicKey peer{};
    std::copy(peerKey.begin(), peerKey.end(), peer.begin());
    std::optional<std::array<std::uint8_t, 32>> shared;
    try {
        shared = crypto::x25519SharedSecret(own, peer);
    } catch (const crypto::CryptoFailure&) {
        throw failure(SealingFailure::Case::invalidPeerKey);
    }
    if (!shared) {
        throw failure(SealingFailure::Case::invalidPeerKey);
    }
    return *shared;
}

// The label sets the computer's proof apart from the display's signature, which covers the bare
// transcript, so one cannot stand in for the other.
crypto::Digest FilesHandshake::proofDigest(const crypto::Digest& transcript) {
    return crypto::sha256({wire::SealingLabels::filesComputerProof, transcript});
}

// The session is returned before the computer has proved that it holds the identity key it named,
// so verifyProof must succeed before that key is relied on.
DisplayFilesSession FilesHandshake::answer(std::span<const std::uint8_t> offerPreamble, const DisplayIdentity& identity,
                                           wire::ProtocolVersions versions) {
    const auto offer = decoded(offerPreamble, wire::WireRole::computer);
    // Null when the offer does not decode, carries no security part or carries another kind of
    // offer; all three are refused the same way.
    const auto* filesOffer = offer && offer->security ? std::get_if<PreambleSecurity::FilesOffer>(&offer->security->value) : nullptr;
    if (filesOffer == nullptr) {
        throw failure(SealingFailure::Case::unexpectedPreamble);
    }
    const auto computerKey = PeerIdentityKey::fromBytes(filesOffer->identity.bytes);
    if (!computerKey) {
        throw failure(SealingFailure::Case::unexpectedPreamble);
    }
    crypto::X25519KeyPair fresh{};
    try {
        fresh = crypto::X25519KeyPair::generate();
    } catch (const crypto::CryptoFailure&) {
        throw failure(SealingFailure::Case::cipherFailed);
    }
    auto shared = agree(fresh.privateKey, filesOffer->ephemeralKey.bytes);

    wire::SessionAnswer sessionAnswer{wire::SecurityPublicKey{fresh.publicKey}, wire::SecurityPublicKey{identity.publicKey()},
                                      identity.installationID().uuid(), wire::SecuritySignature{}};
    ConnectionPreamble answer{versions, offer->sessionToken, wire::ChannelKind::files(),
                              PreambleSecurity::sessionAnswer(sessionAnswer)};
    // The signature is still empty here, which does not matter because the transcript stops before
    // it.
    const auto digest = transcript(offerPreamble, answer.encoded());
    sessionAnswer.signature = identity.signature(digest);
    answer.security = PreambleSecurity::sessionAnswer(sessionAnswer);

    const auto secret = filesSecret(shared, digest);
    shared.fill(0);
    // Both sides pass the two direction labels in the same order, and the role alone decides which
    // key sends and which receives.
    return DisplayFilesSession{answer.encoded(),
                               KeySchedule::keys(secret, digest, wire::SealingLabels::filesComputerToDisplay,
                                                 wire::SealingLabels::filesDisplayToComputer, wire::WireRole::display),
                               *computerKey, digest};
}

// Checks the computer's signature over the proof digest, using the key from its offer and the
// transcript kept since the answer. Returning normally means the proof holds; every mismatch
// throws.
void DisplayFilesSession::verifyProof(std::span<const std::uint8_t> proof) const {
    if (computerKey.bytes.size() != 32) {
        throw failure(SealingFailure::Case::invalidPeerKey);
    }
    // An Ed25519 signature is 64 bytes; checking first keeps the copy below within its fixed
    // array.
    if (proof.size() != 64) {
        throw failure(SealingFailure::Case::invalidSignature);
    }
    crypto::PublicKey key{};
    std::copy(computerKey.bytes.begin(), computerKey.bytes.end(), key.begin());
    crypto::Signature signature{};
    std::copy(proof.begin(), proof.end(), signature.begin());
    if (!crypto::ed25519Verify(key, FilesHandshake::proofDigest(transcript), signature)) {
        throw failure(SealingFailure::Case::invalidSignature);
    }
}

FilesHandshake::Offer::Offer(wire::SessionToken sessionToken, const ConnectionIdentitySeed& identitySeed,
                             wire::ProtocolVersions versions) {
    if (identitySeed.bytes.size() != ConnectionIdentitySeed::byteCount) {
        throw failure(SealingFailure::Case::unusableIdentity);
    }
    crypto::PrivateKey seed{};
    std::copy(identitySeed.bytes.begin(), identitySeed.bytes.end(), seed.begin());
    try {
        identity_ = crypto::Ed25519KeyPair::fromSeed(seed);
    } catch (const crypto::CryptoFailure&) {
        throw failure(SealingFailure::Case::unusableIdentity);
    }
    try {
        ephemeral_ = crypto::X25519KeyPair::generate();
    } catch (const crypto::CryptoFailure&) {
        throw failure(SealingFailure::Case::cipherFailed);
    }
    // The encoded bytes are kept because verify must hash exactly what was sent.
    preamble_ = ConnectionPreamble{versions, sessionToken, wire::ChannelKind::files(),
                                   PreambleSecurity::filesOffer(wire::SecurityPublicKey{ephemeral_.publicKey},
                                                                wire::SecurityPublicKey{identity_.publicKey})}
                    .encoded();
}

// The signature is checked before the installation and the pinned key are compared, since those
// fields mean nothing until the signature covers them. An empty installation or pin skips its
// comparison, and the key the display presented is then returned for the caller to judge.
ComputerFilesSession FilesHandshake::Offer::verify(std::span<const std::uint8_t> answerPreamble,
                                                   const std::optional<InstallationID>& installationID,
                                                   const std::optional<PeerIdentityKey>& pinnedKey) const {
    const auto answer = decoded(answerPreamble, wire::WireRole::display);
    // The answer has the same shape as the one for a control connection, so the channel kind must
    // be checked as well.
    const auto* sessionAnswer = answer && answer->channel == wire::ChannelKind::files() && answer->security
                                    ? std::get_if<PreambleSecurity::Answer>(&answer->security->value)
                                    : nullptr;
    if (sessionAnswer == nullptr) {
        throw failure(SealingFailure::Case::unexpectedPreamble);
    }
    const auto& signed_ = sessionAnswer->answer;
    const auto digest = transcript(preamble_, answerPreamble);
    bool valid = false;
    try {
        valid = crypto::ed25519Verify(signed_.identityKey.bytes, digest, signed_.signature.bytes);
    } catch (const crypto::CryptoFailure&) {
        throw failure(SealingFailure::Case::invalidPeerKey);
    }
    if (!valid) {
        throw failure(SealingFailure::Case::invalidSignature);
    }
    const InstallationID answered(signed_.installation);
    if (installationID && *installationID != answered) {
        throw failure(SealingFailure::Case::wrongInstallation);
    }
    const auto displayKey = PeerIdentityKey::fromBytes(signed_.identityKey.bytes);
    if (!displayKey) {
        throw failure(SealingFailure::Case::invalidPeerKey);
    }
    // Reached only with a valid signature, so a mismatch means that the display really holds a
    // different key from the pinned one.
    if (pinnedKey && *pinnedKey != *displayKey) {
        throw failure(SealingFailure::Case::identityChanged);
    }
    // The display's fresh key lies in the signed part of the answer, so agreement waits until the
    // signature and identity have passed.
    auto shared = agree(ephemeral_.privateKey, signed_.ephemeralKey.bytes);
    crypto::Signature proof{};
    try {
        // Signs the labelled digest that verifyProof recomputes from its own transcript, so the
        // proof fits this exchange only.
        proof = identity_.sign(proofDigest(digest));
    } catch (const crypto::CryptoFailure&) {
        throw failure(SealingFailure::Case::unusableIdentity);
    }
    const auto secret = filesSecret(shared, digest);
    shared.fill(0);
    return ComputerFilesSession{
        SignedDisplayIdentity{*displayKey, answered},
        KeySchedule::keys(secret, digest, wire::SealingLabels::filesComputerToDisplay,
                          wire::SealingLabels::filesDisplayToComputer, wire::WireRole::computer),
        proof};
}

} // namespace ov
