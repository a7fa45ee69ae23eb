/*
 * Checks the clipboard messages that announce an item or say whether sharing is on. Each is held
 * in a ClipboardMessage, whose variant is chosen by the message kind given to decodeClipboard.
 * Reading is lenient about unknown tokens, which become absent or off and are reported, but strict
 * about missing fields, types and ranges. Writing applies the same ranges before it puts out a
 * byte.
 */
#include "wire/files/ClipboardMessage.h"

#include <string>

#include "wire/files/FilesTestSupport.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire::clipboard_message_test {
namespace {

constexpr MessageKind kItem = MessageKind::clipboardItem;

TEST(ClipboardMessageTest, MessagesRoundTripByteForByte) {
    // The rows include the edges: the largest 32-bit id and age, age 0, length 1, and the url and
    // png lengths at their maximum.
    const struct {
        const char* body;
        ClipboardMessage message;
    } cases[] = {
        {R"({"id":1,"type":"text","length":12,"age":0})", {ClipboardItemHeader{1, ClipboardItemType::text, 12, 0}}},
        {R"({"id":4294967295,"type":"url","length":8192,"age":4294967295})",
         {ClipboardItemHeader{UINT32_MAX, ClipboardItemType::url, 8192, UINT32_MAX}}},
        {R"({"id":2,"type":"png","length":8388608,"age":1500})", {ClipboardItemHeader{2, ClipboardItemType::png, 8'388'608, 1500}}},
        {R"({"id":3,"type":"jpeg","length":1,"age":1})", {ClipboardItemHeader{3, ClipboardItemType::jpeg, 1, 1}}},
        {R"({"sharing":"on"})", {ClipboardState{true}}},
        {R"({"sharing":"off"})", {ClipboardState{false}}},
    };
    for (const auto& c : cases) {
        expectRoundTrip(c.body, c.message);
    }
    // Four bytes of body length come first, so index 4 is the low byte of the kind code.
    EXPECT_EQ(ClipboardMessage{ClipboardState{true}}.encoded().at(4), 0x10);  // 272 = 0x0110
}

TEST(ClipboardMessageTest, ItemLengthsAreHeldToTheirTypesLargest) {
    const struct {
        const char* type;
        std::uint32_t largest;
    } cases[] = {{"text", 1'048'576}, {"url", 8'192}, {"png", 8'388'608}, {"jpeg", 8'388'608}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Varies the length alone, so the type's limit is the one thing that can decide the
        // outcome.
        const auto body = [&](std::uint32_t length) {
            return R"({"id":1,"type":")" + std::string(c.type) + R"(","length":)" + std::to_string(length) + R"(,"age":0})";
        };
        EXPECT_EQ(std::get<ClipboardItemHeader>(decodeClipboard(kItem, body(c.largest)).message.value).length, c.largest);
        // One byte more is refused, which makes the limit inclusive: a url of 8192 passes and one
        // of 8193 does not.
        EXPECT_WIRE_ERROR(decodeClipboard(kItem, body(c.largest + 1)), WireError::valueOutOfRange(kItem, "length"));
    }
}

TEST(ClipboardMessageTest, AnUnknownTypeReadsAsAbsentWithoutALimit) {
    // 100,000,000 is far above 8,388,608, the largest limit of a known type. With the type unknown
    // there is no limit to apply, so the header still reads and the caller sees an item without a
    // type.
    const auto decoded = decodeClipboard(kItem, R"({"id":1,"type":"rtf","length":100000000,"age":0})");
    const auto& header = std::get<ClipboardItemHeader>(decoded.message.value);
    EXPECT_FALSE(header.type);
    EXPECT_EQ(header.length, 100'000'000u);
    EXPECT_EQ(decoded.ignoredFields, (Paths{"type"}));
}

TEST(ClipboardMessageTest, ReadingRefusesTheFirstFault) {
    // A type that is missing or is not a string is an error, in contrast to an unknown string.
    // Zero is refused for id and length but is a valid age.
    const struct {
        const char* body;
        WireError expected;
    } cases[] = {
        {R"({"id":0,"type":"text","length":1,"age":0})", WireError::valueOutOfRange(kItem, "id")},
        {R"({"id":1,"type":"text","length":0,"age":0})", WireError::valueOutOfRange(kItem, "length")},
        {R"({"id":1,"length":1,"age":0})", WireError::missingField(kItem, "type")},
        {R"({"id":1,"type":5,"length":1,"age":0})", WireError::wrongType(kItem, "type")},
        {R"({"id":1,"type":"text","length":1})", WireError::missingField(kItem, "age")},
        {R"({"id":1,"type":"text","length":1,"age":-1})", WireError::valueOutOfRange(kItem, "age")},
        {R"({})", WireError::missingField(MessageKind::clipboardState, "sharing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The empty object is the one row meant for the state message. The string_view makes this
        // a comparison of text; comparing the two char pointers would compare addresses.
        const MessageKind kind = std::string_view(c.body) == "{}" ? MessageKind::clipboardState : kItem;
        EXPECT_WIRE_ERROR(decodeClipboard(kind, c.body), c.expected);
    }
}

TEST(ClipboardMessageTest, AnUnknownSharingTokenReadsAsNotSharing) {
    // Anything not understood falls to the off side, so a token from a newer peer cannot turn
    // sharing on.
    const auto decoded = decodeClipboard(MessageKind::clipboardState, R"({"sharing":"yes"})");
    EXPECT_TRUE(decoded.message == ClipboardMessage{ClipboardState{false}});
    EXPECT_EQ(decoded.ignoredFields, (Paths{"sharing"}));
}

TEST(ClipboardMessageTest, WritingRefusesAHeaderItsReaderWouldRefuseAndWritesNothing) {
    // The first row is what reading an unknown type produces: such a header can be held but not
    // sent on. The last is one byte over the url limit.
    const struct {
        ClipboardItemHeader header;
        WireError expected;
    } cases[] = {
        {{1, std::nullopt, 10, 0}, WireError::unsupportedValue(kItem, "type")},
        {{0, ClipboardItemType::text, 10, 0}, WireError::valueOutOfRange(kItem, "id")},
        {{1, ClipboardItemType::text, 0, 0}, WireError::valueOutOfRange(kItem, "length")},
        {{1, ClipboardItemType::url, 8193, 0}, WireError::valueOutOfRange(kItem, "length")},
    };
    for (const auto& c : cases) {
        EXPECT_WIRE_ERROR(ClipboardMessage{c.header}.encoded(), c.expected);
        // The fields object writes into this vector, so the vector staying empty shows that the
        // header was checked in full before its first field went out. A check made field by field
        // would leave half an object behind.
        std::vector<std::uint8_t> out;
        ObjectFields fields(out);
        EXPECT_WIRE_ERROR(c.header.write(fields), c.expected);
        EXPECT_TRUE(out.empty());
    }
}

TEST(ClipboardMessageTest, OtherKindsAreUnexpected) {
    // The kind alone decides here: the error carries its code, and the empty body is not reported
    // for its missing fields.
    EXPECT_WIRE_ERROR(decodeClipboard(MessageKind::clipboardData, "{}"), WireError::unexpectedMessage(271));
    EXPECT_WIRE_ERROR(decodeClipboard(MessageKind::filesAsk, "{}"), WireError::unexpectedMessage(265));
}

}  // namespace
}  // namespace ov::wire::clipboard_message_test
