/*
 * Pins down the byte layout of remote link plaintexts: the frames they carry, the zero padding
 * after them, and the faults raised when either side breaks a rule. Frames are encoded and
 * compared with literal bytes, then decoded and compared with the frames they came from, so a
 * change made alike to writer and reader still shows. Refusals go through one helper that turns a
 * thrown error into its fault case. Truncation is a different kind of error and is caught by hand.
 * The last test covers the byte cursor and the hex reader on their own.
 */
#include "computer/remote/wire/ByteCursor.h"
#include "computer/remote/wire/HexText.h"
#include "computer/remote/wire/RemoteLinkLimits.h"
#include "computer/remote/wire/RemoteLinkPlaintext.h"
#include "wire/text/WireError.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ov::wire::remote_link_plaintext_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Frame = RemoteLinkFrame;

// Runs the action and reduces an invalid-remote-link error to its case. An empty result means
// nothing was thrown, so it doubles as the expected value for input that must be accepted.
std::optional<RemoteLinkFault::Case> remoteFaultOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const WireError& error) {
        if (const auto* invalid = error.as<WireError::InvalidRemoteLink>()) {
            return invalid->fault.which;
        }
        // Any other wire error, such as a truncation, goes on to the test framework; returning
        // nullopt here would make it look like success.
        throw;
    }
    return std::nullopt;
}

Bytes paddedTo(Bytes bytes, std::size_t length) {
    bytes.resize(length, 0);
    return bytes;
}

TEST(RemoteLinkPlaintextTest, PaddedLengths) {
    // Short lengths round up to the next multiple of 64, with 64 as the floor even for zero and
    // negative lengths: 65 gives 128. A length of 1000 stays as it is although it is no multiple
    // of 64.
    const std::pair<std::ptrdiff_t, std::size_t> cases[] = {{0, 64},   {-5, 64},  {1, 64},     {64, 64},
                                                            {65, 128}, {255, 256}, {256, 256}, {1000, 1000}};
    for (const auto& [length, padded] : cases) {
        EXPECT_EQ(RemoteLinkPlaintext::paddedLength(length), padded) << length;
    }
}

TEST(RemoteLinkPlaintextTest, FramesAreWrittenByteForByteAndReadBack) {
    // The first byte is the frame type and the fields follow. The ping number takes eight bytes,
    // lowest first, with its flag behind it.
    EXPECT_EQ(RemoteLinkPlaintext::encode({Frame{Frame::Close{RemoteLinkCloseCode::ended}}}), paddedTo({7, 1}, 64));
    EXPECT_EQ(RemoteLinkPlaintext::encode({Frame{Frame::Ping{1, true}}}), paddedTo({2, 1, 0, 0, 0, 0, 0, 0, 0, 1}, 64));
    EXPECT_EQ(RemoteLinkPlaintext::encode({}), Bytes(64, 0));

    const RemoteLinkEndpoint v4({192, 0, 2, 7}, 0x1234);
    const RemoteLinkEndpoint v6(Bytes(16, 0xfe), 443);
    // Type 3, the number 9 in eight bytes, address family 4, the four address bytes, then port
    // 0x1234 with its low byte first.
    Bytes pongBytes{3, 9, 0, 0, 0, 0, 0, 0, 0, 4, 192, 0, 2, 7, 0x34, 0x12};
    EXPECT_EQ(RemoteLinkPlaintext::encode({Frame{Frame::Pong{9, v4}}}), paddedTo(pongBytes, 64));

    // The 300-byte stream alone lifts the plaintext over the padding threshold, so this round trip
    // covers the unpadded form, where no zeros follow the last frame.
    const std::vector<Frame> frames{
        Frame{Frame::Stream{Bytes(300, 0xab)}},
        Frame{Frame::Ping{0xfedcba9876543210ULL, false}},
        Frame{Frame::Pong{7, v6}},
        Frame{Frame::Candidates{{RemoteLinkCandidate{RemoteLinkCandidateKind::local, v4},
                                 RemoteLinkCandidate{RemoteLinkCandidateKind::mappedByRouter, v6}}}},
        Frame{Frame::StreamEnd{3}},
        Frame{Frame::StreamReset{0xffffffffU}},
        Frame{Frame::Close{RemoteLinkCloseCode::pictureFailed}},
        Frame{Frame::Paired{}},
    };
    const auto encoded = RemoteLinkPlaintext::encode(frames);
    EXPECT_GT(encoded.size(), RemoteLinkLimits::paddedBelow);
    EXPECT_EQ(RemoteLinkPlaintext::decode(encoded), frames);
}

TEST(RemoteLinkPlaintextTest, WritingRefusesWhatAReaderWouldRefuse) {
    using C = RemoteLinkFault::Case;
    EXPECT_EQ(remoteFaultOf([] { RemoteLinkPlaintext::encode({Frame{Frame::Stream{}}}); }), C::frameLength);
    // The stream length is a two-byte field, so 65,536 is the first length it cannot hold. That is
    // reported as a frame fault, not as a plaintext that is too long.
    EXPECT_EQ(remoteFaultOf([] { RemoteLinkPlaintext::encode({Frame{Frame::Stream{Bytes(65'536, 1)}}}); }),
              C::frameLength);
    EXPECT_EQ(remoteFaultOf([] { RemoteLinkPlaintext::encode({Frame{Frame::Candidates{}}}); }), C::candidateCount);
    // A stream frame spends three bytes on its type and length. 1194 bytes of data make 1197, one
    // too many, while 1193 make exactly the 1196 accepted below.
    EXPECT_EQ(remoteFaultOf([] { RemoteLinkPlaintext::encode({Frame{Frame::Stream{Bytes(1194, 1)}}}); }),
              C::plaintextLength);
    EXPECT_EQ(RemoteLinkPlaintext::encode({Frame{Frame::Stream{Bytes(1193, 1)}}}).size(), 1196U);
    EXPECT_EQ(remoteFaultOf([] { RemoteLinkEndpoint(Bytes(5, 1), 1); }), C::fieldLength);
}

TEST(RemoteLinkPlaintextTest, ReadingRefusesMalformedPlaintexts) {
    using C = RemoteLinkFault::Case;
    // One malformed or borderline plaintext. An empty fault means decoding must succeed.
    struct Case {
        const char* what;
        Bytes plaintext;
        std::optional<C> fault;
    };
    // The two padding rules meet here: 100 zero bytes fail because a short plaintext must be a
    // multiple of 64, while 300 pass. In the dirty case the close frame ends after two bytes, the
    // zero type byte starts the padding, and the 5 inside it is refused. With 25 candidates the
    // count must be checked before the entries, since the zeros behind it would otherwise be
    // reported as a bad kind. The last stream claims 3 + 62 = 65 bytes out of 64.
    const Case cases[] = {
        {"100 bytes", Bytes(100, 0), C::padding},
        {"empty", Bytes{}, C::padding},
        {"300 zero bytes", Bytes(300, 0), std::nullopt},
        {"too long", Bytes(1197, 0), C::plaintextLength},
        {"dirty padding", paddedTo({7, 1, 0, 0, 5}, 64), C::padding},
        {"25 candidates", paddedTo({4, 25}, 64), C::candidateCount},
        {"candidate of kind 0", paddedTo({4, 1, 0, 4, 1, 2, 3, 4, 0, 0}, 64), C::candidateKind},
        {"family 5", paddedTo({3, 0, 0, 0, 0, 0, 0, 0, 0, 5}, 64), C::addressFamily},
        {"ping flag 2", paddedTo({2, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 64), C::reserved},
        {"close 11", paddedTo({7, 11}, 64), C::closeReason},
        {"frame type 9", paddedTo({9}, 64), C::frameType},
        {"empty stream", paddedTo({1, 0, 0}, 64), C::frameLength},
        {"stream past the end", paddedTo({1, 62, 0}, 64), C::frameLength},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(remoteFaultOf([&] { RemoteLinkPlaintext::decode(c.plaintext); }), c.fault) << c.what;
    }
    // A frame cut short by the end of the plaintext reports the bytes it needed.
    Bytes cut{1, 60, 0};
    // The stream frame fills 3 + 60 = 63 bytes, so the type byte 5 is the last of 64. Its
    // four-byte number would end at 68, hence truncated(68, 64).
    cut.resize(63, 0xaa);
    cut.push_back(5);
    try {
        RemoteLinkPlaintext::decode(cut);
        FAIL() << "a stream end frame without its number was read";
    } catch (const WireError& error) {
        EXPECT_EQ(error, WireError::truncated(68, 64));
    }
}

TEST(RemoteLinkPlaintextTest, CursorAndHexText) {
    const Bytes reserved{2, 0, 1};
    ByteCursor bad(reserved);
    // The version byte matches, but the second of the two reserved bytes is 1. With only two
    // bytes, as below, the same call reports that it needed three.
    EXPECT_EQ(remoteFaultOf([&] { bad.versionAndReserved(2); }), RemoteLinkFault::Case::reserved);
    const Bytes shortBytes{2, 0};
    ByteCursor shortCursor(shortBytes);
    try {
        shortCursor.versionAndReserved(2);
        FAIL();
    } catch (const WireError& error) {
        EXPECT_EQ(error, WireError::truncated(3, 2));
    }
    const Bytes numbers{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    ByteCursor cursor(numbers);
    // Each read takes its bytes lowest first and moves the cursor on: two, then four, which leaves
    // 0x07. The failed end check must not consume that byte, because rest() still returns it
    // afterwards.
    EXPECT_EQ(cursor.uint16(), 0x0201);
    EXPECT_EQ(cursor.uint32(), 0x06050403U);
    EXPECT_EQ(remoteFaultOf([&] { cursor.requireEnd(); }), RemoteLinkFault::Case::plaintextLength);
    EXPECT_EQ(cursor.rest(), Bytes{0x07});
    EXPECT_NO_THROW(cursor.requireEnd());
    EXPECT_EQ(cursor.rest(), Bytes{});

    // Both letter cases are accepted. An odd digit count or a character that is no hex digit gives
    // nullopt instead of an exception.
    EXPECT_EQ(HexText::decode("0aFf", 2), (Bytes{0x0a, 0xff}));
    EXPECT_EQ(HexText::decode("0aF", 2), std::nullopt);
    EXPECT_EQ(HexText::decode("0agf", 2), std::nullopt);
    EXPECT_EQ(HexText::decode("", 0), Bytes{});
}

}  // namespace
}  // namespace ov::wire::remote_link_plaintext_test
