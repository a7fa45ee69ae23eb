/*
 * Plays both ends of the session, join and files handshakes in memory: the computer's side makes
 * an offer, the display's side answers its bytes, and the computer's side turns that answer into
 * keys. The two key pairs are then compared crosswise, because what one end sends with, the other
 * must receive with. Where a proof record follows, a RecordSealer at the computer's end seals it
 * and a SealedChannel at the display's end opens it. Refusals are told apart by the case inside
 * the thrown SealingFailure. No connection, clock or executor takes part, so the steps are plain
 * calls whose order is the order of the handshake.
 */
#include "transport/admission/DisplayIdentity.h"
#include "transport/admission/DisplaySessionHandshake.h"
#include "transport/admission/FilesHandshake.h"
#include "transport/admission/JoinHandshake.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/sealing/SealedChannel.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/SealingLabels.h"

#include <gtest/gtest.h>

namespace ov::handshakes_test {
namespace {

using wire::ChannelKind;
using wire::ConnectionPreamble;
using wire::PreambleSecurity;

const auto versions = wire::ProtocolVersions::thisBuild();

// Members initialise in declaration order, so seed and installation must stay above display and
// key, which are made from them. A default-constructed Identity makes a seed of its own, which is
// why a temporary Identity().key can serve as the key of some other display.
struct Identity {
    ConnectionIdentitySeed seed = SigningIdentitySeedFactory().makeSeed();
    InstallationID installation = InstallationID::random();
    DisplayIdentity display{seed, installation};
    // The result is dereferenced unchecked: this relies on a seed from the factory yielding a key.
    PeerIdentityKey key = *SigningIdentitySeedFactory().identityKey(seed);
};

// Runs the body and hands back the case of the SealingFailure it throws. An exception of another
// type is not caught here and fails the calling test by escaping from it.
SealingFailure::Case failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const SealingFailure& failure) {
        return failure.which();
    }
    ADD_FAILURE() << "no sealing failure";
    // Returned just to give the function a value. The failure added above already fails the test,
    // even for a caller that expects cipherFailed.
    return SealingFailure::Case::cipherFailed;
}

// Builds a new sealer on each call, so the result is the first record under keys.sending. A test
// that needs a second record in sequence has to keep one sealer of its own.
std::vector<std::uint8_t> sealed(const TrafficKeys& keys, std::span<const std::uint8_t> plaintext) {
    RecordSealer sealer(keys.sending, KeyUpdateLimits::standard());
    return sealer.seal(plaintext).bytes;
}

TEST(DisplaySessionHandshakeTest, TheComputerDerivesTheMirrorKeysAndOnlyTheSignatureDiffersFromWhatWasHashed) {
    const Identity identity;
    const auto token = wire::SessionToken::random();
    // The flag asks for sealed data connections as well; it comes back as sealsData in the
    // display's session.
    const computer::SessionOffer offer(token, true);
    const auto result = DisplaySessionHandshake::answer(offer.preamble(), identity.display, versions);

    // 112 bytes that both ends hash plus a 64-byte signature make 176.
    ASSERT_EQ(result.answer.size(), 176U);
    EXPECT_TRUE(result.session.sealsData);
    const auto computerSide = offer.verify(result.answer, identity.key);
    EXPECT_EQ(computerSide.secret, result.session.secret);
    EXPECT_EQ(computerSide.controlKeys.sending, result.session.controlKeys.receiving);
    EXPECT_EQ(computerSide.controlKeys.receiving, result.session.controlKeys.sending);
    // The two crosswise checks would also pass if one key served both directions, so that is ruled
    // out separately.
    EXPECT_NE(result.session.controlKeys.sending, result.session.controlKeys.receiving);
    EXPECT_EQ(computerSide.displayInstallation, identity.installation);

    // The unsigned answer: the same fields with a zero signature. Its first 112 bytes are what both
    // sides hashed; only the signature bytes differ.
    auto decoded = ConnectionPreamble::decode(result.answer, wire::WireRole::display);
    auto answer = std::get<PreambleSecurity::Answer>(decoded.security->value).answer;
    answer.signature = wire::SecuritySignature{};
    decoded.security = PreambleSecurity::sessionAnswer(answer);
    const auto unsignedAnswer = decoded.encoded();
    EXPECT_TRUE(std::equal(unsignedAnswer.begin(), unsignedAnswer.begin() + 112, result.answer.begin()));
    // The range from byte 112 to the end is the signature, which is zero in the re-encoded answer.
    // One differing byte is enough to satisfy this.
    EXPECT_FALSE(std::equal(unsignedAnswer.begin() + 112, unsignedAnswer.end(), result.answer.begin() + 112));

    // A computer that pinned another display key refuses the answer.
    EXPECT_EQ(failureOf([&] { (void)offer.verify(result.answer, Identity().key); }), SealingFailure::Case::identityChanged);
    auto forged = result.answer;
    // Byte 150 lies in the signature, which covers bytes 112 to 175. The hashed part stays intact,
    // so what fails is the signature check itself.
    forged[150] ^= 1;
    // No pinned key is passed, so identityChanged cannot come first and hide the signature
    // failure.
    EXPECT_EQ(failureOf([&] { (void)offer.verify(forged); }), SealingFailure::Case::invalidSignature);
}

TEST(DisplaySessionHandshakeTest, RefusesWhatIsNotASessionOffer) {
    const Identity identity;
    // A well-formed control preamble with no security part: it decodes, but holds no offer to
    // answer.
    const auto plain = ConnectionPreamble{versions, wire::SessionToken::random(), ChannelKind::control(), std::nullopt}.encoded();
    EXPECT_EQ(failureOf([&] { DisplaySessionHandshake::answer(plain, identity.display, versions); }),
              SealingFailure::Case::unexpectedPreamble);
    // An all-zero key is a low-order point: no usable shared secret.
    const auto zeroKey = ConnectionPreamble{versions, wire::SessionToken::random(), ChannelKind::control(),
                                            PreambleSecurity::sessionOffer(wire::SecurityPublicKey{}, true)}
                             .encoded();
    EXPECT_EQ(failureOf([&] { DisplaySessionHandshake::answer(zeroKey, identity.display, versions); }),
              SealingFailure::Case::invalidPeerKey);
}

TEST(DisplayIdentityTest, AnUnusableSeedIsRefused) {
    // An Ed25519 seed has 32 bytes and this one has 31. The constructor itself throws, so a
    // DisplayIdentity that exists has a usable key.
    EXPECT_EQ(failureOf([] { DisplayIdentity(ConnectionIdentitySeed{std::vector<std::uint8_t>(31, 1)}, InstallationID::random()); }),
              SealingFailure::Case::unusableIdentity);
}

TEST(JoinHandshakeTest, EveryJoinedChannelGetsKeysOfItsOwnAndTheAnswerCopiesTheChannel) {
    // A join starts from a secret both ends already hold, so no session handshake has to run
    // first. Both ends must be given the same one, or the comparisons at the end would fail.
    const SessionSecret secret{crypto::SymmetricKey{1, 2, 3}};
    const auto token = wire::SessionToken::random();
    const computer::JoinOffer offer(token, ChannelKind::video(3));

    const auto first = DisplayJoinHandshake::answer(offer.preamble(), secret, versions);
    const auto second = DisplayJoinHandshake::answer(offer.preamble(), secret, versions);
    ASSERT_EQ(first.answer.size(), 48U);
    const auto answer = ConnectionPreamble::decode(first.answer, wire::WireRole::display);
    EXPECT_EQ(answer.channel, ChannelKind::video(3));
    EXPECT_EQ(answer.sessionToken, token);

    // The same offer answered twice (a replayed offer) still gives fresh keys: the display's nonce
    // enters the transcript. Two offers of one session never share a key in any direction.
    const computer::JoinOffer other(token, ChannelKind::sound());
    const auto third = DisplayJoinHandshake::answer(other.preamble(), secret, versions);
    const std::vector keys{first.keys.sending, first.keys.receiving, second.keys.sending, second.keys.receiving,
                           third.keys.sending, third.keys.receiving};
    // Six keys make 15 pairs. Comparing each key with those after it covers the two directions
    // within one answer as well as keys from different answers.
    for (std::size_t a = 0; a < keys.size(); ++a) {
        for (std::size_t b = a + 1; b < keys.size(); ++b) {
            EXPECT_NE(keys[a], keys[b]) << a << " " << b;
        }
    }
    // The computer's keys depend on the answer as well as on the secret, so they match the answer
    // passed in, here the first of the two.
    const auto computerKeys = offer.keys(first.answer, secret);
    EXPECT_EQ(computerKeys.sending, first.keys.receiving);
    EXPECT_EQ(computerKeys.receiving, first.keys.sending);
}

TEST(JoinHandshakeTest, TheProofIsOneEmptyRecordOfTwentyBytes) {
    const SessionSecret secret{crypto::SymmetricKey{9}};
    const computer::JoinOffer offer(wire::SessionToken::random(), ChannelKind::camera());
    const auto display = DisplayJoinHandshake::answer(offer.preamble(), secret, versions);
    const auto computerKeys = offer.keys(display.answer, secret);

    const auto proof = sealed(computerKeys, {});
    // With no plaintext, the 20 bytes are what sealing itself adds. A 64-byte plaintext grows by
    // the same amount, to 84 bytes.
    ASSERT_EQ(proof.size(), 20U);
    SealedChannel displaySealing(display.keys);
    const auto opened = displaySealing.openOnlyRecord(proof);
    // The optional separates a record that opened and held nothing from one that did not open; the
    // emptiness check below would mean nothing without it.
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->empty());

    // A one-byte record read as its first 20 bytes does not open.
    const std::vector<std::uint8_t> oneByte{0x42};
    const auto longer = sealed(computerKeys, oneByte);
    // A second channel, because the first has already opened a record. The sealer behind this
    // record is new too, so position in the sequence is not what makes it fail.
    SealedChannel again(display.keys);
    EXPECT_FALSE(again.openOnlyRecord(std::span(longer).first(20)));
}

TEST(FilesHandshakeTest, TheComputerOfferAndTheDisplayAnswerAgreeAndTheProofVerifies) {
    const Identity display;
    const Identity computerIdentity;
    const auto token = wire::SessionToken::random();
    const FilesHandshake::Offer offer(token, computerIdentity.seed, versions);
    ASSERT_EQ(offer.preamble().size(), 96U);

    const auto session = FilesHandshake::answer(offer.preamble(), display.display, versions);
    ASSERT_EQ(session.answerPreamble.size(), 176U);
    EXPECT_EQ(session.computerKey, computerIdentity.key);
    // Passes both things the computer may already know about the display, its installation and its
    // key, so that both comparisons run and succeed.
    const auto computerSide = offer.verify(session.answerPreamble, display.installation, display.key);
    EXPECT_EQ(computerSide.display.identityKey, display.key);
    EXPECT_EQ(computerSide.keys.sending, session.keys.receiving);
    EXPECT_EQ(computerSide.keys.receiving, session.keys.sending);
    // The proof comes out of the computer's verify(), so it exists only once the display's answer
    // has been accepted. The display checks it last, against the handshake it kept from answering.
    EXPECT_NO_THROW(session.verifyProof(computerSide.proof));

    // The proof travels as the files connection's first record: 84 bytes.
    const auto record = sealed(computerSide.keys, computerSide.proof);
    // 64 bytes of signature plus the 20 that sealing adds.
    EXPECT_EQ(record.size(), 84U);
    SealedChannel sealing(session.keys);
    EXPECT_EQ(sealing.openOnlyRecord(record), std::vector<std::uint8_t>(computerSide.proof.begin(), computerSide.proof.end()));
}

TEST(FilesHandshakeTest, ProofsAndAnswersThatMustFail) {
    const Identity display;
    const Identity computerIdentity;
    const auto token = wire::SessionToken::random();
    const FilesHandshake::Offer offer(token, computerIdentity.seed, versions);
    const auto session = FilesHandshake::answer(offer.preamble(), display.display, versions);

    // A signature of the transcript itself rather than of the proof digest.
    const auto direct = crypto::Ed25519KeyPair::fromSeed(*reinterpret_cast<const crypto::PrivateKey*>(computerIdentity.seed.bytes.data()))
                            .sign(session.transcript);
    EXPECT_EQ(failureOf([&] { session.verifyProof(direct); }), SealingFailure::Case::invalidSignature);
    // One byte short of a signature. A wrong length is reported as the same case as a wrong
    // signature.
    EXPECT_EQ(failureOf([&] { session.verifyProof(std::span(direct).first(63)); }), SealingFailure::Case::invalidSignature);

    // A computer that hashed the whole 176-byte answer would get other keys.
    const auto wholeAnswer = KeySchedule::transcript(wire::SealingLabels::filesTranscript, offer.preamble(), session.answerPreamble);
    // A signature cannot be part of what it signs, so both ends must hash the answer without it.
    // Hashing all 176 bytes gives another transcript, and with it other keys.
    EXPECT_NE(wholeAnswer, session.transcript);

    // The computer's checks, in order: installation before the pinned key.
    EXPECT_EQ(failureOf([&] { (void)offer.verify(session.answerPreamble, InstallationID::random(), Identity().key); }),
              SealingFailure::Case::wrongInstallation);
    // With the right installation, the wrong key is reached and reported.
    EXPECT_EQ(failureOf([&] { (void)offer.verify(session.answerPreamble, display.installation, Identity().key); }),
              SealingFailure::Case::identityChanged);
    auto forged = session.answerPreamble;
    forged[40] ^= 1; // the display's ephemeral key, covered by the signature
    // Both expectations are left out, so neither comparison can fail ahead of the signature.
    EXPECT_EQ(failureOf([&] { (void)offer.verify(forged, std::nullopt, std::nullopt); }), SealingFailure::Case::invalidSignature);
    // The computer's own 96-byte offer, fed back to it as if it were the answer.
    EXPECT_EQ(failureOf([&] { (void)offer.verify(offer.preamble(), std::nullopt, std::nullopt); }),
              SealingFailure::Case::unexpectedPreamble);

    // An offer whose identity key is not a files offer's is refused before any agreement.
    const auto notFiles = ConnectionPreamble{versions, token, ChannelKind::control(), std::nullopt}.encoded();
    EXPECT_EQ(failureOf([&] { FilesHandshake::answer(notFiles, display.display, versions); }),
              SealingFailure::Case::unexpectedPreamble);
}

TEST(FilesHandshakeTest, AnOfferNeedsAUsableSeed) {
    EXPECT_EQ(failureOf([] {
                  // One byte too long, where the DisplayIdentity test is one too short. The offer
                  // refuses it while being constructed, before there is a preamble to send.
                  FilesHandshake::Offer(wire::SessionToken::random(), ConnectionIdentitySeed{std::vector<std::uint8_t>(33, 1)}, versions);
              }),
              SealingFailure::Case::unusableIdentity);
}

} // namespace
} // namespace ov::handshakes_test
