/*
 * Checks what the files messages have in common: the kind derived from the held case, the frame
 * around the body, and the size limit of each kind. An encoded message is a six-byte header
 * followed by the JSON body, while decode takes the kind and the body without that header. The
 * size tests need a reply of an exact length, so two helpers build one by choosing names whose
 * escaped form has a known size.
 */
#include "wire/files/FilesMessage.h"

#include <string>
#include <vector>

#include "wire/files/FilesTestSupport.h"
#include "wire/text/ControlBody.h"

namespace ov::wire::files_message_test {
namespace {

TEST(FilesMessageTest, KindFollowsTheCase) {
    EXPECT_EQ(FilesMessage{FilesAccessState::denied()}.kind(), MessageKind::filesAccess);
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    EXPECT_EQ((FilesMessage{FilesRequest{1, FilesRequest::Cancel{2}}}.kind()), MessageKind::filesRequest);
    EXPECT_EQ((FilesMessage{FilesReply{1, WireFileOutcome::ok}}.kind()), MessageKind::filesReply);
    EXPECT_EQ((FilesMessage{FilesChanged{1, 0, FilesChanged::All{}}}.kind()), MessageKind::filesChanged);
    EXPECT_EQ(FilesMessage{FilesAsk{}}.kind(), MessageKind::filesAsk);
}

TEST(FilesMessageTest, AskIsAnEmptyObjectAndIgnoresWhatItCarries) {
    const auto encoded = FilesMessage{FilesAsk{}}.encoded();
    // The header is the body length in four little-endian bytes, here 2, then the kind in two:
    // 0x09 + 0x01 * 256 = 265, the number the oversize test below expects for this kind.
    EXPECT_EQ(encoded, (std::vector<std::uint8_t>{0x02, 0x00, 0x00, 0x00, 0x09, 0x01, '{', '}'}));
    expectRoundTrip("{}", FilesMessage{FilesAsk{}});
    const auto decoded = decodeFiles(MessageKind::filesAsk, R"({"x":1})");
    EXPECT_TRUE(decoded.message == FilesMessage{FilesAsk{}});
    EXPECT_EQ(decoded.ignoredFields, (Paths{"x"}));
}

TEST(FilesMessageTest, OtherKindsAreUnexpected) {
    for (const MessageKind kind : {MessageKind::fileContent, MessageKind::healthBeat, MessageKind::filesSharingState,
                                   MessageKind::clipboardItem}) {
        EXPECT_WIRE_ERROR(decodeFiles(kind, "{}"), WireError::unexpectedMessage(rawValue(kind)));
    }
}

TEST(FilesMessageTest, BodiesThatAreNotOneObjectFailWithTheParsersFault) {
    EXPECT_WIRE_ERROR(decodeFiles(MessageKind::filesAsk, "[]"), WireError::malformedText(TextFault::notAnObject, 0));
    // The second argument is the byte offset of the fault: the x follows the two bytes of the
    // object.
    EXPECT_WIRE_ERROR(decodeFiles(MessageKind::filesAsk, "{}x"), WireError::malformedText(TextFault::trailingBytes, 2));
}

// The name that adds `extra` bytes to a one-letter name's written length: an escaped
// control byte takes 6 bytes, a letter 1. Every `extra` up to 1,000 has one.
std::string nameAdding(std::size_t extra) {
    // The loop bound keeps the unsigned subtraction below from wrapping. The fewest control bytes
    // that fit win: for 1000, 150 controls give size 251, written as 150 * 6 + 101 = 1001 bytes,
    // 1000 more than "a".
    for (std::size_t controls = 0; 5 * controls <= extra; ++controls) {
        const std::size_t size = extra - 5 * controls + 1;
        if (size >= controls && size <= 255) {
            return std::string(controls, '\x01') + std::string(size - controls, 'a');
        }
    }
    // This records a failure without leaving the function, so a value must still be returned.
    ADD_FAILURE() << "no name adds " << extra;
    return "a";
}

// A reply whose body is exactly `target` bytes: items with long escaped names, then two
// items whose names are tuned byte by byte.
FilesReply replyOfLength(std::size_t target) {
    const FileItem base{1, "a", WireFileItemKind::file, 0, 0, 0, version({1}), false, false};
    FileItem full = base;
    full.name = std::string(255, '\x01');
    FilesReply reply{1, WireFileOutcome::ok};
    reply.items = std::vector<FileItem>{base, base};
    // The base length already counts both one-letter names. Adding one full item and measuring
    // again gives its cost including the comma.
    const std::size_t start = bodyBytes(reply).size();
    reply.items->push_back(full);
    const std::size_t perItem = bodyBytes(reply).size() - start;
    reply.items->pop_back();
    // Holding back 1000 bytes leaves a deficit of at least that much for the two names to fill.
    // The target must exceed start + 1000, or the unsigned subtraction wraps.
    const std::size_t count = (target - start - 1000) / perItem;
    reply.items->insert(reply.items->end(), count, full);
    const std::size_t deficit = target - start - count * perItem;
    const std::size_t first = std::min<std::size_t>(deficit, 1000);
    (*reply.items)[0].name = nameAdding(first);
    (*reply.items)[1].name = nameAdding(deficit - first);
    return reply;
}

TEST(FilesMessageTest, ABodyOfExactlyItsKindsLimitIsSentAndOneMoreByteIsNot) {
    const FilesReply atLimit = replyOfLength(1'048'576);
    ASSERT_EQ(bodyBytes(atLimit).size(), 1'048'576u);
    const auto encoded = FilesMessage{atLimit}.encoded();
    EXPECT_EQ(encoded.size(), 1'048'582u);
    // The body starts after the six header bytes; the span only views the encoded vector, which
    // must therefore stay alive during the call.
    const auto decoded = FilesMessage::decode(MessageKind::filesReply, std::span(encoded).subspan(6));
    EXPECT_TRUE(decoded.message == FilesMessage{atLimit});

    const FilesReply over = replyOfLength(1'048'577);
    // The body can still be built when it is one byte too long; the refusal comes from encoded.
    ASSERT_EQ(bodyBytes(over).size(), 1'048'577u);
    EXPECT_WIRE_ERROR(FilesMessage{over}.encoded(), WireError::messageTooLarge(262, 1'048'577, 1'048'576));
}

TEST(FilesMessageTest, AReceivedBodyOverItsKindsLimitIsRefusedBeforeParsing) {
    // Padded with blanks so that only its length is wrong.
    std::string body = "{}";
    // Two bytes of object and 1023 blanks make 1025, one over the limit for this kind.
    body.append(1024 - 1, ' ');
    EXPECT_WIRE_ERROR(decodeFiles(MessageKind::filesAsk, body), WireError::messageTooLarge(265, 1025, 1024));
}

}  // namespace
}  // namespace ov::wire::files_message_test
