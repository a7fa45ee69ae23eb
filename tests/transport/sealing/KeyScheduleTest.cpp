/*
 * Checks the derived keys in two ways: against a fixed vector, and against the same hash or HMAC
 * steps written out by hand with the labels the schedule uses. From a shared secret and a
 * transcript comes a session secret, and from that secret, a transcript and a role come the
 * control and data keys. The tests derive both roles side by side, because the two ends can only
 * talk if one's sending key equals the other's receiving key.
 */
#include "transport/sealing/KeySchedule.h"

#include "wire/framing/SealingLabels.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::key_schedule_test {
namespace {

using wire::SealingLabels;
using wire::WireRole;

// Takes two digits at a time, so "0102" gives {1, 2}. A lone last digit is dropped, and std::stoul
// throws on a pair that does not start with a number.
std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Copies the bytes into a vector so that a derived key can be compared with what fromHex returns.
template <class Bytes>
std::vector<std::uint8_t> vec(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// RFC 5869, test case 1, first 32 bytes of the output.
TEST(KeyScheduleTest, derivationMatchesTheHkdfTestVectorWithAndWithoutTheLibrary) {
    const std::vector<std::uint8_t> ikm(22, 0x0b);
    const auto salt = fromHex("000102030405060708090a0b0c");
    const auto info = fromHex("f0f1f2f3f4f5f6f7f8f9");
    const auto expected = fromHex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");

    EXPECT_EQ(vec(HMACKeyDerivation::deriveKey(ikm, salt, info)), expected);
    EXPECT_EQ(vec(crypto::hkdfKey(ikm, salt, info)), expected);

    // The key that the extract step makes of the salt and input above, so the expand step alone
    // has to reach the same output.
    const auto prk = fromHex("077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5");
    EXPECT_EQ(vec(HMACKeyDerivation::expandKey(prk, info)), expected);
}

TEST(KeyScheduleTest, keyUpdateEqualsTheHmacExpansionOfTheCurrentKey) {
    crypto::SymmetricKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(i * 7);
    }
    EXPECT_EQ(KeySchedule::nextKey(key), HMACKeyDerivation::expandKey(key, SealingLabels::keyUpdate));
    EXPECT_NE(KeySchedule::nextKey(key), key);
}

TEST(KeyScheduleTest, sessionSecretIsTheExtractAndExpandOfTheSharedSecret) {
    const std::vector<std::uint8_t> shared(32, 0x42);
    const auto transcript = KeySchedule::transcript(SealingLabels::sessionTranscript, fromHex("0102"), fromHex("0304"));
    // The label and both parts are hashed one after the other with nothing between them, so 0102
    // and 0304 count as 01020304.
    EXPECT_EQ(transcript, crypto::sha256({SealingLabels::sessionTranscript, fromHex("01020304")}));
    EXPECT_EQ(KeySchedule::sessionSecret(shared, transcript).key,
              HMACKeyDerivation::deriveKey(shared, transcript, SealingLabels::sessionSecret));
}

TEST(KeyScheduleTest, eachSidesSendingKeyIsTheOthersReceivingKeyAndTheLabelsSeparateChannels) {
    const SessionSecret secret{KeySchedule::nextKey(crypto::SymmetricKey{})};
    const std::vector<std::uint8_t> transcript(32, 9);

    const auto display = KeySchedule::controlKeys(secret, transcript, WireRole::display);
    const auto computer = KeySchedule::controlKeys(secret, transcript, WireRole::computer);
    EXPECT_EQ(display.sending, computer.receiving);
    EXPECT_EQ(display.receiving, computer.sending);
    // The nonce is a record counter, so one key for both directions would let the two sides use
    // the same key and nonce for different records.
    EXPECT_NE(display.sending, display.receiving);
    EXPECT_EQ(display.receiving,
              HMACKeyDerivation::deriveKey(secret.key, transcript, SealingLabels::controlComputerToDisplay));

    const auto data = KeySchedule::dataKeys(secret, transcript, WireRole::display);
    EXPECT_NE(data.sending, display.sending);
    EXPECT_NE(data.receiving, display.receiving);

    // Another transcript (another join's fresh values) gives other keys from the same secret.
    const std::vector<std::uint8_t> otherTranscript(32, 10);
    const auto otherData = KeySchedule::dataKeys(secret, otherTranscript, WireRole::display);
    EXPECT_NE(otherData.sending, data.sending);
    EXPECT_NE(otherData.receiving, data.receiving);
}

TEST(KeyScheduleTest, standardLimitsComeFromTheKeyUsageOfTheWireFormat) {
    // 2^34 bytes (16 GiB) and 2^32 records. Neither fits in 32 bits, so counts held against them
    // need 64.
    EXPECT_EQ(KeyUpdateLimits::standard().bytesPerKey, std::uint64_t{17'179'869'184});
    EXPECT_EQ(KeyUpdateLimits::standard().recordsPerKey, std::uint64_t{4'294'967'296});
}

} // namespace
} // namespace ov::key_schedule_test
