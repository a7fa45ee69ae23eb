/*
 * Fixes the byte layout and the limits of the remote link's packets: initiation, response, finish,
 * reject and data. Packets are built with make, encoded, compared at known offsets and passed to
 * the common decode, which picks the packet kind from the first byte. Each refusal test then
 * changes one byte or the length, and checks the fault and often its value. Size limits are tested
 * when building as well as when decoding, so the two paths have to stay in step.
 */
#include "computer/remote/wire/RemoteLinkPacket.h"
#include "wire/text/WireError.h"

#include <gtest/gtest.h>

#include <functional>

namespace ov::wire::remote_link_packet_test {
namespace {

using PacketBytes = std::vector<std::uint8_t>;

// Returns the link fault an action raised, or nothing if it finished. A WireError of another kind
// is rethrown, so a truncation cannot pass for a link fault.
std::optional<RemoteLinkFault> packetFaultOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const WireError& error) {
        if (const auto* invalid = error.as<WireError::InvalidRemoteLink>()) {
            return invalid->fault;
        }
        throw;
    }
    return std::nullopt;
}

RemoteLinkFault packetFault(RemoteLinkFault::Case which, std::int64_t value = 0) { return {which, value}; }

PacketBytes filled(std::size_t count, std::uint8_t value) { return PacketBytes(count, value); }

// Each field has its own fill byte, so swapped or shifted fields show up in comparisons. This
// constant is built before any test runs; if make threw here, the whole test program would end.
const RemoteLinkInit kInitiation =
    RemoteLinkInit::make(2, true, filled(8, 0x11), 0x0102030405060708ULL, filled(32, 0x22), filled(16, 0x33),
                         filled(16, 0x44));

TEST(RemoteLinkPacketTest, InitiationAndRejectLayouts) {
    const auto bytes = kInitiation.encoded();
    // 4 leading bytes, 8, an 8-byte counter, 32, 16 and a 16-byte MAC make 84. The MAC comes last,
    // so the authenticated part is the first 68.
    ASSERT_EQ(bytes.size(), 84U);
    EXPECT_EQ(PacketBytes(bytes.begin(), bytes.begin() + 4), (PacketBytes{0x41, 2, 1, 0}));
    // The counter starts after the 4 leading bytes and an 8-byte field. Its lowest byte, 0x08,
    // comes first.
    EXPECT_EQ(bytes[12], 0x08) << "little-endian counter";
    EXPECT_EQ(kInitiation.authenticatedBytes(), PacketBytes(bytes.begin(), bytes.begin() + 68));
    EXPECT_EQ(RemoteLinkPacket::decode(bytes), RemoteLinkPacket{kInitiation});
    EXPECT_EQ(kInitiation.withMac(filled(16, 9)).mac[0], 9);
    EXPECT_EQ(packetFaultOf([] { kInitiation.withMac(filled(15, 9)); }), packetFault(RemoteLinkFault::Case::fieldLength, 15));

    // The length must match exactly; one byte less or more is refused, and the fault gives the
    // length received.
    for (const std::size_t length : {83U, 85U}) {
        auto resized = bytes;
        resized.resize(length, 0);
        EXPECT_EQ(packetFaultOf([&] { RemoteLinkPacket::decode(resized); }),
                  packetFault(RemoteLinkFault::Case::packetLength, static_cast<std::int64_t>(length)));
    }
    auto badPairing = bytes;
    // A value of 2 in the pairing flag gives the same fault as a nonzero reserved byte.
    badPairing[2] = 2;
    EXPECT_EQ(packetFaultOf([&] { RemoteLinkPacket::decode(badPairing); })->which, RemoteLinkFault::Case::reserved);
    auto badReserved = bytes;
    badReserved[3] = 1;
    EXPECT_EQ(packetFaultOf([&] { RemoteLinkPacket::decode(badReserved); })->which, RemoteLinkFault::Case::reserved);

    const auto reject = RemoteLinkReject::make(2, RemoteLinkRejectReason::pairingOver, filled(8, 1), 7, filled(16, 2),
                                               filled(16, 3));
    const auto rejectBytes = reject.encoded();
    // The 36 authenticated bytes are followed by a 16-byte MAC.
    ASSERT_EQ(rejectBytes.size(), 52U);
    EXPECT_EQ(reject.authenticatedBytes().size(), 36U);
    EXPECT_EQ(RemoteLinkPacket::decode(rejectBytes), RemoteLinkPacket{reject});
    auto badReason = rejectBytes;
    badReason[2] = 5;
    EXPECT_EQ(packetFaultOf([&] { RemoteLinkPacket::decode(badReason); }),
              packetFault(RemoteLinkFault::Case::rejectReason, 5));
}

TEST(RemoteLinkPacketTest, ResponseAndFinishCarryBoundedSealedParts) {
    const auto response = [](std::size_t sealed) {
        return RemoteLinkResponse::make(2, filled(8, 1), 5, 6, filled(32, 2), filled(16, 3), filled(sealed, 4));
    };
    // The header takes 76 bytes, so 79 sealed bytes make 155 and 179 make 255. Both are refused,
    // while the loop below accepts 80 and 178, the ends of the allowed range.
    EXPECT_EQ(packetFaultOf([&] { response(79); }), packetFault(RemoteLinkFault::Case::packetLength, 155));
    EXPECT_EQ(packetFaultOf([&] { response(179); }), packetFault(RemoteLinkFault::Case::packetLength, 255));
    for (const std::size_t sealed : {80U, 178U}) {
        const auto packet = response(sealed);
        const auto bytes = packet.encoded();
        EXPECT_EQ(bytes.size(), 76 + sealed);
        EXPECT_EQ(packet.header(), PacketBytes(bytes.begin(), bytes.begin() + 76));
        EXPECT_EQ(RemoteLinkPacket::decode(bytes), RemoteLinkPacket{packet});
    }
    auto shortResponse = response(80).encoded();
    // Cuts one byte off the smallest valid response, 156 bytes, to show that decoding enforces the
    // lower bound too.
    shortResponse.resize(155);
    EXPECT_EQ(packetFaultOf([&] { RemoteLinkPacket::decode(shortResponse); }),
              packetFault(RemoteLinkFault::Case::packetLength, 155));
    EXPECT_EQ(packetFaultOf([] { RemoteLinkResponse::header(2, filled(7, 1), 0, 0, filled(32, 2), filled(16, 3)); })->which,
              RemoteLinkFault::Case::fieldLength);

    const auto finish = RemoteLinkFinish::make(2, 10, 11, filled(226, 5));
    EXPECT_EQ(RemoteLinkPacket::decode(finish.encoded()), RemoteLinkPacket{finish});
    EXPECT_EQ(RemoteLinkFinish::header(2, 10, 11), finish.header());
    // With the 20-byte header, 227 sealed bytes make 247, one more than the largest finish
    // accepted above.
    EXPECT_EQ(packetFaultOf([] { RemoteLinkFinish::make(2, 1, 1, filled(227, 0)); }),
              packetFault(RemoteLinkFault::Case::packetLength, 247));
    // A header cut short reports what it needed.
    const PacketBytes cut{0x43, 2, 0, 0, 1, 2};
    // Caught directly because packetFaultOf would rethrow a truncation. The error asks for 12
    // bytes, the point the read had to reach next, not the full 20-byte header.
    try {
        RemoteLinkPacket::decode(cut);
        FAIL() << "a cut finish was read";
    } catch (const WireError& error) {
        EXPECT_EQ(error, WireError::truncated(12, 6));
    }
}

TEST(RemoteLinkPacketTest, DataHeadersCarryTheKeyEpoch) {
    // The epoch is the packet number divided by 2^30, so 2^30 is the first number in epoch 1.
    const RemoteLinkDataHeader header(0xAABBCCDD, std::uint64_t{1} << 30);
    EXPECT_EQ(header.keyEpoch(), 1);
    const auto packet = RemoteLinkDataPacket::make(header, filled(80, 7));
    auto bytes = packet.encoded();
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(RemoteLinkPacket::decode(bytes), RemoteLinkPacket{packet});
    // The epoch is written in the packet although it follows from the number, and decode refuses a
    // packet in which the two disagree.
    bytes[1] = 0;
    EXPECT_EQ(packetFaultOf([&] { RemoteLinkPacket::decode(bytes); })->which, RemoteLinkFault::Case::keyEpoch);
    // Puts the right epoch back, so that only the reserved byte is wrong.
    bytes[1] = 1;
    bytes[3] = 1;
    EXPECT_EQ(packetFaultOf([&] { RemoteLinkPacket::decode(bytes); })->which, RemoteLinkFault::Case::reserved);

    // 2^38 would need epoch 256, which does not fit the single epoch byte. One less still gives
    // 255.
    EXPECT_EQ(packetFaultOf([] { RemoteLinkDataHeader(1, std::uint64_t{1} << 38); })->which,
              RemoteLinkFault::Case::keyEpoch);
    EXPECT_EQ(RemoteLinkDataHeader(1, (std::uint64_t{1} << 38) - 1).keyEpoch(), 255);
    // 20 header bytes and 1213 sealed bytes make 1233, which is over the limit.
    EXPECT_EQ(packetFaultOf([] { RemoteLinkDataPacket::make(RemoteLinkDataHeader(1, 1), filled(1213, 0)); }),
              packetFault(RemoteLinkFault::Case::packetLength, 1233));

    std::array<std::uint8_t, 19> small{};
    try {
        header.write(small);
        FAIL() << "wrote into a short buffer";
    } catch (const WireError& error) {
        EXPECT_EQ(error, WireError::bufferTooSmall(20, 19));
    }
    // The header holds nonzero bytes, so an array still all zero shows that the size is checked
    // before the first byte is written.
    EXPECT_EQ(small, (std::array<std::uint8_t, 19>{})) << "nothing written";
}

TEST(RemoteLinkPacketTest, TypeAndLengthAreCheckedFirst) {
    // 0x46 is 70. The packet is also far too short, yet the fault names its type, so an unknown
    // type is reported before a bad length.
    EXPECT_EQ(packetFaultOf([] { RemoteLinkPacket::decode(PacketBytes{0x46}); }),
              packetFault(RemoteLinkFault::Case::packetType, 70));
    EXPECT_EQ(packetFaultOf([] { RemoteLinkPacket::decode(filled(1233, 0x44)); }),
              packetFault(RemoteLinkFault::Case::packetLength, 1233));
    // An empty packet has no type byte to read, so it is reported by its length.
    EXPECT_EQ(packetFaultOf([] { RemoteLinkPacket::decode(PacketBytes{}); }),
              packetFault(RemoteLinkFault::Case::packetLength, 0));
    // One byte short of the 20-byte data header. The result is a packet length fault and not a
    // truncation, unlike the cut finish.
    EXPECT_EQ(packetFaultOf([] { RemoteLinkPacket::decode(filled(19, 0x44)); }),
              packetFault(RemoteLinkFault::Case::packetLength, 19));
}

}  // namespace
}  // namespace ov::wire::remote_link_packet_test
