/*
 * Checks Ed25519 identity signatures from seed to verified signature: a factory makes seeds and
 * derives a public key from each, then the seed signs a message and the key verifies it. Input of
 * the wrong length is expected to give an empty optional or false. Tests on random seeds can
 * compare results only with one another, so the last test pins the algorithm and its byte order to
 * a published vector.
 */
#include "transport/identity/EdwardsIdentitySignatures.h"
#include "transport/identity/SigningIdentitySeedFactory.h"

#include <gtest/gtest.h>

namespace ov::identity_signatures_test {
namespace {

std::vector<std::uint8_t> text(std::string_view value) { return {value.begin(), value.end()}; }

TEST(SigningIdentitySeedFactoryTest, SeedsOfAnotherLengthHaveNoKey) {
    const SigningIdentitySeedFactory factory;
    // 31 and 33 sit one byte either side of the accepted 32, so a check that sets only a minimum
    // or only a maximum fails here; 0 covers the empty seed.
    for (const std::size_t length : {0U, 31U, 33U, 64U}) {
        EXPECT_FALSE(factory.identityKey(ConnectionIdentitySeed{std::vector<std::uint8_t>(length, 7)})) << length;
    }
    const auto key = factory.identityKey(ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 7)});
    // Stops the test when there is no key, since the next line dereferences the optional.
    ASSERT_TRUE(key);
    EXPECT_EQ(key->bytes.size(), 32U);
}

TEST(SigningIdentitySeedFactoryTest, SeedsAreFreshAndTheirKeysStable) {
    const SigningIdentitySeedFactory factory;
    const auto first = factory.makeSeed();
    const auto second = factory.makeSeed();
    EXPECT_EQ(first.bytes.size(), 32U);
    EXPECT_NE(first, second);
    // Both sides are optionals, so two empty results would satisfy this line; the next one would
    // then fail, as two empty optionals are equal.
    EXPECT_EQ(factory.identityKey(first), factory.identityKey(first));
    EXPECT_NE(factory.identityKey(first), factory.identityKey(second));
}

TEST(EdwardsIdentitySignaturesTest, SignatureVerifiesOnlyForTheSignedBytesAndKey) {
    const SigningIdentitySeedFactory factory;
    const EdwardsIdentitySignatures signatures;
    const auto seed = factory.makeSeed();
    const auto key = *factory.identityKey(seed);
    const auto message = text("display wake call");

    const auto signature = signatures.signature(message, seed);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), 64U);
    EXPECT_TRUE(signatures.isValid(*signature, message, key));

    for (std::size_t index = 0; index < message.size(); ++index) {
        auto altered = message;
        // Flips the lowest bit of one byte, so 'd' (0x64) becomes 0x65. The copy is made anew on
        // each turn, so exactly one byte differs from what was signed.
        altered[index] ^= 0x01;
        EXPECT_FALSE(signatures.isValid(*signature, altered, key)) << index;
    }
    const auto otherKey = *factory.identityKey(factory.makeSeed());
    EXPECT_FALSE(signatures.isValid(*signature, message, otherKey));
    // One byte short of a whole signature.
    EXPECT_FALSE(signatures.isValid(std::span(*signature).first(63), message, key));
}

TEST(EdwardsIdentitySignaturesTest, UnusableSeedsAndKeysGiveNoneOrFalse) {
    const EdwardsIdentitySignatures signatures;
    EXPECT_FALSE(signatures.signature(text("x"), ConnectionIdentitySeed{std::vector<std::uint8_t>(31, 1)}));
    const std::vector<std::uint8_t> signature(64, 0);
    EXPECT_FALSE(signatures.isValid(signature, text("x"), PeerIdentityKey{std::vector<std::uint8_t>(31, 1)}));
}

TEST(EdwardsIdentitySignaturesTest, AgreesWithTheStandardVector) {
    // The first test of RFC 8032 section 7.1: the empty message.
    const std::vector<std::uint8_t> seed{0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60, 0xba, 0x84, 0x4a,
                                         0xf4, 0x92, 0xec, 0x2c, 0xc4, 0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32,
                                         0x69, 0x19, 0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60};
    const std::vector<std::uint8_t> publicKey{0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe,
                                              0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6,
                                              0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
    const SigningIdentitySeedFactory factory;
    const auto key = factory.identityKey(ConnectionIdentitySeed{seed});
    ASSERT_TRUE(key);
    EXPECT_EQ(key->bytes, publicKey);
    const EdwardsIdentitySignatures signatures;
    const auto signature = signatures.signature({}, ConnectionIdentitySeed{seed});
    ASSERT_TRUE(signature);
    // Ed25519 is deterministic, so fixed bytes can be expected on every run. The first and last
    // byte are spot checks; the verification below covers those between.
    EXPECT_EQ((*signature)[0], 0xe5);
    EXPECT_EQ((*signature)[63], 0x0b);
    EXPECT_TRUE(signatures.isValid(*signature, {}, *key));
}

} // namespace
} // namespace ov::identity_signatures_test
