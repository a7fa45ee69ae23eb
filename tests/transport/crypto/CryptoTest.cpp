/*
 * Pins the crypto wrappers to published test vectors, then checks that altered, mismatched or
 * malformed input is refused. Three small helpers turn hex and string literals into the byte types
 * that the wrappers take. Calls that accept a list of parts are also given split input, to show
 * that the parts count as one message.
 */
#include "transport/crypto/Crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ov::crypto::crypto_test {
namespace {

// Reads two digits at a time, so "0b0c" gives 0x0b, 0x0c. An odd last digit is dropped, and
// std::stoi throws on a pair that does not start with a hex digit.
Bytes hex(std::string_view text) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// The text must not decode to more than N bytes, since the copy has no bound of its own; a shorter
// text leaves zeros at the end.
template <std::size_t N>
std::array<std::uint8_t, N> hexArray(std::string_view text) {
    const auto bytes = hex(text);
    std::array<std::uint8_t, N> result{};
    std::copy(bytes.begin(), bytes.end(), result.begin());
    return result;
}

// Views the characters without copying them, so the string must outlive the view. String literals
// do.
ByteView text(std::string_view value) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
}

TEST(CryptoTest, DigestsMatchTheirStandardVectors) {
    // Split as "ab" and "c" here and whole below: equal digests show that part boundaries leave no
    // trace in the hash.
    const auto digest = sha256({text("ab"), text("c")});
    EXPECT_EQ(Bytes(digest.begin(), digest.end()),
              hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(sha256({text("abc")}), digest);
    const auto mac = hmacSha256(text("Jefe"), {text("what do ya want "), text("for nothing?")});
    EXPECT_EQ(Bytes(mac.begin(), mac.end()), hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

TEST(CryptoTest, HkdfMatchesTheRfcVectorInBothModes) {
    const Bytes ikm(22, 0x0b);
    const Bytes salt = hex("000102030405060708090a0b0c");
    const Bytes info = hex("f0f1f2f3f4f5f6f7f8f9");
    const Bytes expected =
        hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    // 42 bytes take more than one 32-byte HMAC block, so this covers the chaining of blocks and
    // the cut of the last one to 10 bytes.
    EXPECT_EQ(hkdf(ikm, salt, info, 42), expected);
    // This is what the extract step yields for the salt and input key above, so expanding it alone
    // must end in the same output.
    const Bytes prk = hex("077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5");
    EXPECT_EQ(hkdfExpand(prk, info, 42), expected);
    const auto key = hkdfKey(ikm, salt, info);
    // The fixed-size key is the first 32 bytes of the longer output, because HKDF output of one
    // length is a prefix of any longer one.
    EXPECT_EQ(Bytes(key.begin(), key.end()), Bytes(expected.begin(), expected.begin() + 32));
    // Expand-only by hand: T(1) = HMAC(PRK, info || 0x01).
    const std::uint8_t one = 1;
    const auto block = hmacSha256(prk, {info, ByteView(&one, 1)});
    EXPECT_EQ(hkdfExpandKey(prk, info), block);
}

TEST(CryptoTest, AesGcmSealsTheNistVectorAndRefusesAnyChange) {
    const SymmetricKey key{};
    const std::array<std::uint8_t, 12> nonce{};
    const Bytes plaintext(16, 0);
    // The tag follows the ciphertext in one buffer: 16 bytes of text and 16 of tag make 32.
    Bytes sealed(plaintext.size() + gcmTagLength);
    AesGcmCipher sealer(AesGcmCipher::Direction::seal, key);
    sealer.seal(nonce, {}, plaintext, sealed);
    EXPECT_EQ(sealed, hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"));

    AesGcmCipher opener(AesGcmCipher::Direction::open, key);
    Bytes opened(plaintext.size());
    EXPECT_TRUE(opener.open(nonce, {}, sealed, opened));
    EXPECT_EQ(opened, plaintext);

    Bytes altered = sealed;
    // Flips one bit of the ciphertext and leaves the tag alone, so the tag no longer matches.
    altered[3] ^= 1;
    EXPECT_FALSE(opener.open(nonce, {}, altered, opened));
    const std::uint8_t aad[] = {1, 0, 0, 0};
    EXPECT_FALSE(opener.open(nonce, aad, sealed, opened));
    std::array<std::uint8_t, 12> otherNonce{};
    otherNonce[4] = 1;
    EXPECT_FALSE(opener.open(otherNonce, {}, sealed, opened));
    // 10 bytes cannot even hold the 16-byte tag. The length has to be checked before the tag's is
    // subtracted, or the plaintext length would wrap around.
    EXPECT_FALSE(opener.open(nonce, {}, ByteView(sealed.data(), 10), std::span<std::uint8_t>()));
    // A good box still opens after refusals: the context keeps its key.
    EXPECT_TRUE(opener.open(nonce, {}, sealed, opened));

    // In place, with additional data, for a message longer than one block.
    Bytes message(100, 0x5a);
    Bytes box(message.size() + gcmTagLength);
    sealer.seal(nonce, aad, message, box);
    // The output span lies over the start of the box, so the plaintext replaces the ciphertext
    // where it stands and the tag stays behind it.
    EXPECT_TRUE(opener.open(nonce, aad, box, std::span(box.data(), message.size())));
    EXPECT_EQ(Bytes(box.begin(), box.begin() + 100), message);
}

TEST(CryptoTest, X25519AgreesOnTheRfcVectorAndRefusesLowOrderPoints) {
    const auto alice = X25519KeyPair::fromPrivateKey(
        hexArray<32>("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    const auto bob = X25519KeyPair::fromPrivateKey(
        hexArray<32>("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    EXPECT_EQ(alice.publicKey, hexArray<32>("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    EXPECT_EQ(bob.publicKey, hexArray<32>("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
    const auto shared = hexArray<32>("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(x25519SharedSecret(alice.privateKey, bob.publicKey), shared);
    EXPECT_EQ(x25519SharedSecret(bob.privateKey, alice.publicKey), shared);
    // With this point the shared secret would be all zeros whatever the private key is, so no
    // secret is returned.
    EXPECT_FALSE(x25519SharedSecret(alice.privateKey, PublicKey{}).has_value()); // the zero point
    const auto fresh = X25519KeyPair::generate();
    EXPECT_NE(fresh.publicKey, X25519KeyPair::generate().publicKey);
}

TEST(CryptoTest, Ed25519SignsTheRfcVectorAndVerifiesOnlyTheSignedMessage) {
    const auto identity = Ed25519KeyPair::fromSeed(
        hexArray<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
    EXPECT_EQ(identity.publicKey, hexArray<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
    // The vector signs an empty message, which is valid input for both signing and verifying.
    const auto signature = identity.sign({});
    EXPECT_EQ(signature, hexArray<64>("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33"
                                      "bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
    EXPECT_TRUE(ed25519Verify(identity.publicKey, {}, signature));
    const auto other = identity.sign(text("message"));
    EXPECT_TRUE(ed25519Verify(identity.publicKey, text("message"), other));
    // One letter differs from the signed text, which is enough to fail.
    EXPECT_FALSE(ed25519Verify(identity.publicKey, text("massage"), other));
    EXPECT_FALSE(ed25519Verify(Ed25519KeyPair::generate().publicKey, text("message"), other));
    EXPECT_FALSE(ed25519Verify(PublicKey{}, text("message"), other));
}

} // namespace
} // namespace ov::crypto::crypto_test
