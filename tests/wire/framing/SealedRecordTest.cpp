/*
 * Pins the byte formats and limits two peers must share to exchange sealed records: the record
 * header, the nonce, the usage count that asks for a new key, the session token and the labels.
 * Expected values are mostly literal bytes, so a changed byte order or label fails here even when
 * the writer and reader still agree with each other. Refused record lengths and buffers are
 * matched by exact error, including the sizes it reports. The tests share no state and can run in
 * any order.
 */
#include "wire/framing/SealedRecord.h"
#include "wire/framing/SealingLabels.h"
#include "wire/framing/SessionToken.h"

#include <set>
#include <string>

#include "wire/WireTestSupport.h"

namespace ov::wire::sealed_record_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies all N bytes without stopping at a zero, so a label array that had picked up a string
// literal's terminating zero would come out one character too long and fail against its pinned
// text.
template <std::size_t N>
std::string text(const std::array<std::uint8_t, N>& label) {
    return {label.begin(), label.end()};
}

TEST(SealedRecordTest, HeaderLayoutAndLimits) {
    // The length is little-endian: 1'048'576 is 0x00100000, so 0x10 lands in the third byte. That
    // is the largest length accepted, and zero is allowed.
    EXPECT_EQ(SealedRecord::header(1'048'576), (std::array<std::uint8_t, 4>{0, 0, 0x10, 0}));
    EXPECT_EQ(SealedRecord::header(0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_WIRE_ERROR(SealedRecord::header(1'048'577), WireError::recordTooLarge(1'048'577, 1'048'576));
    const Bytes three{0, 0, 0};
    EXPECT_WIRE_ERROR(SealedRecord::readHeader(three), WireError::truncated(4, 3));
    // These bytes read as 0x00100001, or 1'048'577, so the reader applies the writer's limit to a
    // received length.
    const Bytes over{0x01, 0x00, 0x10, 0x00};
    EXPECT_WIRE_ERROR(SealedRecord::readHeader(over), WireError::recordTooLarge(1'048'577, 1'048'576));
    const Bytes ok{0x34, 0x12, 0, 0};
    EXPECT_EQ(SealedRecord::readHeader(ok), 0x1234);
    // The length is checked before the buffer.
    std::array<std::uint8_t, 2> small{};
    EXPECT_WIRE_ERROR(SealedRecord::writeHeader(2'000'000, small), WireError::recordTooLarge(2'000'000, 1'048'576));
    EXPECT_WIRE_ERROR(SealedRecord::writeHeader(10, small), WireError::bufferTooSmall(4, 2));
    EXPECT_EQ(SealedRecord::recordLength(1'048'576), 1'048'596);
}

TEST(SealedRecordTest, NonceIsFourZerosThenTheCounterLittleEndian) {
    EXPECT_EQ(SealedRecord::nonce(1), (std::array<std::uint8_t, 12>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    // Distinct byte values expose the order: the low byte 0x08 comes right after the four zeros
    // and the high byte 0x01 last.
    EXPECT_EQ(SealedRecord::nonce(0x0102030405060708ULL),
              (std::array<std::uint8_t, 12>{0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(SealedRecordTest, KeyUsageAsksForANewKeyAtEitherLimit) {
    SealingKeyUsage usage;
    // Starting two below the limit puts the first count just under it and the second exactly on
    // it. Reaching the limit is enough to return true, and that same call resets both totals, so
    // the next key starts from zero.
    usage.records = SealingKeyUsage::recordsPerKey - 2;
    EXPECT_FALSE(usage.count(1));
    EXPECT_TRUE(usage.count(1));
    EXPECT_EQ(usage, SealingKeyUsage{});
    SealingKeyUsage big;
    EXPECT_TRUE(big.count(static_cast<std::int64_t>(SealingKeyUsage::bytesPerKey)));
    EXPECT_EQ(big, SealingKeyUsage{});
    // A negative size adds nothing to the unsigned byte total, where it would otherwise wrap to a
    // huge value, but the record is still counted.
    SealingKeyUsage negative;
    EXPECT_FALSE(negative.count(-5));
    EXPECT_EQ(negative.bytes, 0u);
    EXPECT_EQ(negative.records, 1u);
}

TEST(SessionTokenTest, BytesAreTwoBigEndianHalvesAndNeverAllZero) {
    EXPECT_EQ(SessionToken::fromBytes(Bytes(16, 0)), std::nullopt);
    EXPECT_EQ(SessionToken::fromBytes(Bytes(15, 1)), std::nullopt);
    EXPECT_EQ(SessionToken::fromBytes(Bytes(17, 1)), std::nullopt);
    // A one in the last byte shows both the split and the byte order: big-endian halves give
    // trailing 1, while little-endian ones would give 2^56.
    Bytes last(16, 0);
    last[15] = 1;
    const auto token = SessionToken::fromBytes(last);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->leading, 0u);
    EXPECT_EQ(token->trailing, 1u);
    const auto written = token->bytes();
    EXPECT_EQ(Bytes(written.begin(), written.end()), last);
    const auto random = SessionToken::random();
    EXPECT_FALSE(random.leading == 0 && random.trailing == 0);
    EXPECT_NE(random, SessionToken::random());
}

// Both ends derive their keys from these bytes; a change here breaks every older peer.
TEST(SealingLabelsTest, LabelBytesArePinned) {
    const std::pair<std::string, std::string> pinned[] = {
        {text(SealingLabels::sessionTranscript), "ovw-session"},
        {text(SealingLabels::joinTranscript), "ovw-join"},
        {text(SealingLabels::sessionSecret), "ovw-session-secret"},
        {text(SealingLabels::controlComputerToDisplay), "ovw-control-c2d"},
        {text(SealingLabels::controlDisplayToComputer), "ovw-control-d2c"},
        {text(SealingLabels::dataComputerToDisplay), "ovw-data-c2d"},
        {text(SealingLabels::dataDisplayToComputer), "ovw-data-d2c"},
        {text(SealingLabels::keyUpdate), "ovw-key-update"},
        {text(SealingLabels::filesTranscript), "ovw-files"},
        {text(SealingLabels::filesSecret), "ovw-files-secret"},
        {text(SealingLabels::filesComputerToDisplay), "ovw-files-c2d"},
        {text(SealingLabels::filesDisplayToComputer), "ovw-files-d2c"},
        {text(SealingLabels::filesComputerProof), "ovw-computer-proof"},
        {text(WakeCallLabels::displaySigning), "ovw-display-wake-call-sig"},
        {text(RemoteLinkLabels::transcript), "ovr-hs-hash"},
        {text(RemoteLinkLabels::initMac), "ovr-init-mac-key1"},
        {text(RemoteLinkLabels::rejectMac), "ovr-reject-mac-key1"},
        {text(RemoteLinkLabels::pairingIdentifier), "ovr-pairing-ident-1"},
        {text(RemoteLinkLabels::pairingTag), "ovr-pairing-tag-key1"},
        {text(RemoteLinkLabels::counterMask), "ovr-ctr"},
        {text(RemoteLinkLabels::deviceHandle), "ovr-device-handle-key1"},
        {text(RemoteLinkLabels::advertisementTag), "ovr-advert-tag-key1"},
        {text(RemoteLinkLabels::meetingAnnounce), "ovr-meeting-announce-key1"},
        {text(RemoteLinkLabels::offerAnnounce), "ovr-offer-announce-key1"},
        {text(RemoteLinkLabels::computerHandshake), "ovr-computer-hs-key1"},
        {text(RemoteLinkLabels::deviceHandshake), "ovr-device-hs-key1"},
        {text(RemoteLinkLabels::computerSignature), "ovr-computer-sig1"},
        {text(RemoteLinkLabels::deviceSignature), "ovr-device-sig1"},
        {text(RemoteLinkLabels::computerTraffic), "ovr-computer-traffic-key1"},
        {text(RemoteLinkLabels::deviceTraffic), "ovr-device-traffic-key1"},
        {text(RemoteLinkLabels::pairingDigits), "ovr-pairing-digits-key1"},
        {text(RemoteLinkLabels::pairingKey), "ovr-pairing-secret-1"},
        {text(RemoteLinkLabels::keyUpdate), "ovr-key-update-key1"},
    };
    // Collects the actual bytes, so the size check below fails if two labels are equal. Keys
    // derived from one secret under equal labels would be equal too.
    std::set<std::string> distinct;
    for (const auto& [actual, expected] : pinned) {
        EXPECT_EQ(actual, expected);
        distinct.insert(actual);
    }
    EXPECT_EQ(distinct.size(), std::size(pinned));
    // The lengths the two ends agreed on.
    EXPECT_EQ(SealingLabels::sessionTranscript.size(), 11u);
    EXPECT_EQ(SealingLabels::filesComputerProof.size(), 18u);
    EXPECT_EQ(WakeCallLabels::displaySigning.size(), 25u);
}

}  // namespace
}  // namespace ov::wire::sealed_record_test
