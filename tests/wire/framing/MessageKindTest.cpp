/*
 * Holds the message kind table to its codes, channels, senders and body limits, and checks the
 * channel and error values that are compared throughout the wire tests. The kind tests look at
 * chosen rows, at codes that must stay unassigned, and at the table as a whole. Limits come from
 * two places: fixed ones per kind, and ones that MessageLimits computes from its settings.
 */
#include "wire/framing/MessageKind.h"

#include <set>

#include "wire/WireTestSupport.h"
#include "wire/framing/MessageLimits.h"

namespace ov::wire::message_kind_test {
namespace {

TEST(MessageKindTest, CodesNameExactlyTheTableKinds) {
    // These codes must map to nothing. A new kind that takes one of them has to be removed from
    // this list and added to the count below.
    for (std::uint16_t code : {0, 57, 59, 61, 69, 76, 255, 266, 273, 65535}) {
        EXPECT_EQ(messageKind(code), std::nullopt) << code;
    }
    EXPECT_EQ(messageKind(60), MessageKind::filesSharingState);
    EXPECT_EQ(messageKind(270), MessageKind::clipboardItem);
    std::set<std::uint16_t> codes;
    for (const auto& row : messageKindTable) {
        // Looking up the code of every row must lead back to the same kind, so a row that the
        // lookup misses or maps elsewhere fails.
        EXPECT_EQ(messageKind(rawValue(row.kind)), row.kind);
        codes.insert(rawValue(row.kind));
    }
    // The set drops duplicates, so two rows sharing a code would make the count fall short of the
    // table.
    EXPECT_EQ(codes.size(), 76u);
}

TEST(MessageKindTest, ChannelsAndSenders) {
    EXPECT_TRUE(travels(MessageKind::videoFrame, ChannelKind::video(0)));
    EXPECT_TRUE(travels(MessageKind::videoFrame, ChannelKind::video(15)));
    EXPECT_TRUE(travels(MessageKind::filesAsk, ChannelKind::files()));
    EXPECT_FALSE(travels(MessageKind::filesAsk, ChannelKind::control()));
    // Wake calls have codes but must be refused on each of these channels.
    for (const auto channel : {ChannelKind::control(), ChannelKind::video(0), ChannelKind::sound(), ChannelKind::files()}) {
        EXPECT_FALSE(travels(MessageKind::wakeCall, channel));
        EXPECT_FALSE(travels(MessageKind::displayWakeCall, channel));
    }
    EXPECT_TRUE(isSent(MessageKind::refusal, WireRole::computer));
    EXPECT_TRUE(isSent(MessageKind::refusal, WireRole::display));
    EXPECT_TRUE(isSent(MessageKind::healthBeat, WireRole::computer));
    EXPECT_FALSE(isSent(MessageKind::healthBeat, WireRole::display));
    EXPECT_TRUE(isSent(MessageKind::keyboardMouseInput, WireRole::display));
    EXPECT_FALSE(isSent(MessageKind::keyboardMouseInput, WireRole::computer));
    EXPECT_TRUE(carriesSoundPacket(MessageKind::microphonePacket));
    EXPECT_FALSE(carriesSoundPacket(MessageKind::cameraFrame));
    EXPECT_FALSE(travelsOnControlChannel(MessageKind::wakeCall));
    EXPECT_TRUE(travelsOnControlChannel(MessageKind::appCloseRequest));
}

TEST(MessageKindTest, BodyLimitsOfTheTableAndTheComputedKinds) {
    const auto standard = MessageLimits::standard();
    EXPECT_EQ(standard.maximumBodyLength(MessageKind::cursorShape), 2u * 1024 * 1024);
    EXPECT_EQ(standard.maximumBodyLength(MessageKind::healthBeat), 4096u);
    EXPECT_EQ(standard.maximumBodyLength(MessageKind::soundPacket), 16640u);
    EXPECT_EQ(standard.maximumBodyLength(MessageKind::cameraFrame), 2097152u);
    // This is 1 MiB plus 16 bytes, and the clipboard limit below is 64 KiB plus 16.
    EXPECT_EQ(standard.maximumBodyLength(MessageKind::fileContent), 1048592u);
    EXPECT_EQ(standard.maximumBodyLength(MessageKind::clipboardData), 65552u);
    // Zero because a video frame has no fixed control limit; its maximum follows
    // maximumFrameLength, as checked next.
    EXPECT_EQ(maximumControlBodyLength(MessageKind::videoFrame), 0u);

    MessageLimits limits;
    limits.maximumFrameLength = UINT32_MAX;
    // The configured limit is capped at 1 GiB, while a smaller one, such as 2 MiB, is used as it
    // stands.
    EXPECT_EQ(limits.maximumBodyLength(MessageKind::videoFrame), 1u << 30);
    limits.maximumFrameLength = 2 * 1024 * 1024;
    EXPECT_EQ(limits.maximumBodyLength(MessageKind::videoFrame), 2u * 1024 * 1024);
}

TEST(ChannelKindTest, VideoStreamsAreDistinctAndOtherKindsIgnoreTheStreamByte) {
    EXPECT_NE(ChannelKind::video(1), ChannelKind::video(2));
    EXPECT_EQ(ChannelKind::video(3), ChannelKind::video(3));
    EXPECT_NE(ChannelKind::video(0), ChannelKind::control());
    // The arguments are the channel code and the stream index. Code 2 takes streams 0 to 15, code
    // 1 refuses stream 1, and code 8 is no channel.
    EXPECT_EQ(ChannelKind::from(2, 15), ChannelKind::video(15));
    EXPECT_EQ(ChannelKind::from(2, 16), std::nullopt);
    EXPECT_EQ(ChannelKind::from(1, 1), std::nullopt);
    EXPECT_EQ(ChannelKind::from(8, 0), std::nullopt);
    EXPECT_EQ(std::hash<ChannelKind>{}(ChannelKind::video(4)), std::hash<ChannelKind>{}(ChannelKind::video(4)));
}

// Other tests compare whole errors, so equality must tell apart the case, the kind and the nested
// fault with its number: tier(5) differs from tier(6) as well as from grid().
TEST(WireErrorTest, EqualityComparesTheCaseAndEveryPayload) {
    const auto a = WireError::missingField(MessageKind::healthBeat, "x");
    EXPECT_EQ(a, WireError::missingField(MessageKind::healthBeat, "x"));
    EXPECT_NE(a, WireError::missingField(MessageKind::refusal, "x"));
    EXPECT_NE(a, WireError::wrongType(MessageKind::healthBeat, "x"));
    EXPECT_NE(WireError::malformedText(TextFault::unexpectedByte, 3), WireError::malformedText(TextFault::unexpectedByte, 4));
    EXPECT_NE(WireError::invalidTiles(TileFault::tier(5)), WireError::invalidTiles(TileFault::tier(6)));
    EXPECT_NE(WireError::invalidTiles(TileFault::tier(5)), WireError::invalidTiles(TileFault::grid()));
    EXPECT_EQ(WireError::readerStopped(), WireError::readerStopped());
    EXPECT_NE(WireError::readerStopped(), WireError::recordRejected());
    EXPECT_NE(WireError::invalidParameterSets(), WireError::recordRejected());
    EXPECT_STREQ(WireError::recordRejected().what(), "recordRejected");
}

}  // namespace
}  // namespace ov::wire::message_kind_test
