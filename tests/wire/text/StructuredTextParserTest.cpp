#include "wire/text/StructuredTextParser.h"

#include <string>

#include "wire/WireTestSupport.h"

namespace ov::wire::structured_text_parser_test {
namespace {

StructuredObject parse(std::string_view text) { return StructuredTextParser::object(bytesOf(text)); }

const StructuredValue& member(const StructuredObject& o, const std::string& name) { return o.members.at(name); }

struct FaultCase {
    std::string body;
    TextFault fault;
    std::int64_t offset;
};

std::string nestedBrackets(int count) { return "{\"a\":" + std::string(static_cast<std::size_t>(count), '['); }

TEST(StructuredTextParserTest, EachFaultIsReportedWithItsKindAndOffset) {
    using F = TextFault;
    const FaultCase cases[] = {
        {"", F::notAnObject, 0},
        {"   ", F::notAnObject, 3},
        {"[]", F::notAnObject, 0},
        {"{} x", F::trailingBytes, 3},
        {"{", F::unexpectedEnd, 1},
        {"{\"a\"", F::unexpectedEnd, 4},
        {"{\"a\":1,", F::unexpectedEnd, 7},
        {"{\"a\":1,}", F::unexpectedByte, 7},
        {"{\"a\" 1}", F::unexpectedByte, 5},
        {"{a:1}", F::unexpectedByte, 1},
        {"{\"a\":1,\"a\":2}", F::duplicateKey, 7},
        {"{\"a\":01}", F::unexpectedByte, 6},
        {"{\"a\":+1}", F::unexpectedByte, 5},
        {"{\"a\":.5}", F::unexpectedByte, 5},
        {"{\"a\":-}", F::invalidNumber, 5},
        {"{\"a\":1.}", F::invalidNumber, 5},
        {"{\"a\":1e}", F::invalidNumber, 5},
        {"{\"a\":tru", F::unexpectedEnd, 5},
        {"{\"a\":tru}", F::unexpectedByte, 5},
        {"{\"a\":trux}", F::unexpectedByte, 5},
        {"{\"a\":truex}", F::unexpectedByte, 9},
        {nestedBrackets(16), F::tooDeep, 20},
        {"{\"a\":\"x\ty\"}", F::controlCharacter, 7},
        {"{\"a\":\"\\x\"}", F::invalidEscape, 6},
        {"{\"a\":\"\\uD83D\"}", F::invalidEscape, 6},
        {"{\"a\":\"\\uD83Dx\"}", F::invalidEscape, 6},
        {"{\"a\":\"\\uDE00\"}", F::invalidEscape, 6},
        {"{\"a\":\"\\u12\"}", F::invalidEscape, 6},
        {"{\"a\":\"\xC0\x80\"}", F::invalidUTF8, 6},
        {"{\"a\":\"\xED\xA0\x80\"}", F::invalidUTF8, 6},
        {"{\"a\":\"\xF4\x90\x80\x80\"}", F::invalidUTF8, 6},
        {"{\"a\":\"\xE2\x82", F::invalidUTF8, 6},
        {"{\"a\":\"abc", F::unterminatedString, 9},
        {"{\"a\":\"ab\\", F::unterminatedString, 9},
        // A fault inside a value is found before the duplicate key it belongs to.
        {"{\"a\":1,\"a\":-}", F::invalidNumber, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(parse(c.body), WireError::malformedText(c.fault, c.offset));
    }
}

TEST(StructuredTextParserTest, SixteenLevelsParseAndBlanksAroundTheObjectAreAllowed) {
    // Top-level object plus fifteen nested arrays is sixteen levels.
    std::string body = nestedBrackets(15) + std::string(15, ']') + "}";
    EXPECT_NO_THROW(parse(body));
    EXPECT_EQ(parse(" {}").members.size(), 0u);
    EXPECT_EQ(parse("{}\r\n").members.size(), 0u);
    EXPECT_EQ(parse("{ \"a\" : [ 1 , {} ] , \"b\":null}").members.size(), 2u);
}

TEST(StructuredTextParserTest, NumbersKeepTheirValueOnlyAsSixtyFourBitIntegers) {
    const auto o = parse(
        "{\"z\":-0,\"max\":18446744073709551615,\"over\":18446744073709551616,\"frac\":1.0,\"e\":1e2,\"E\":1E+2,"
        "\"neg\":-18446744073709551615}");
    EXPECT_EQ(member(o, "z"), (StructuredValue{StructuredInteger{true, 0}}));
    EXPECT_EQ(member(o, "max"), (StructuredValue{StructuredInteger{false, UINT64_MAX}}));
    EXPECT_EQ(member(o, "neg"), (StructuredValue{StructuredInteger{true, UINT64_MAX}}));
    for (const char* name : {"over", "frac", "e", "E"}) {
        EXPECT_EQ(member(o, name), StructuredValue{OtherNumber{}}) << name;
    }
}

TEST(StructuredTextParserTest, StringsDecodeEscapesIntoUtf8) {
    const auto o = parse(
        "{\"t\":\"\\t\",\"nul\":\"\\u0000\",\"slash\":\"\\/\",\"smile\":\"\\uD83D\\uDE00\",\"euro\":\"\xE2\x82\xAC\","
        "\"mix\":\"a\\nb\\\"c\"}");
    EXPECT_EQ(member(o, "t"), StructuredValue{std::string("\t")});
    EXPECT_EQ(member(o, "nul"), StructuredValue{std::string(1, '\0')});
    EXPECT_EQ(member(o, "slash"), StructuredValue{std::string("/")});
    EXPECT_EQ(member(o, "smile"), StructuredValue{std::string("\xF0\x9F\x98\x80")});
    EXPECT_EQ(member(o, "euro"), StructuredValue{std::string("\xE2\x82\xAC")});
    EXPECT_EQ(member(o, "mix"), StructuredValue{std::string("a\nb\"c")});
}

TEST(StructuredTextParserTest, ValuesOfEveryKindAreBuilt) {
    const auto o = parse("{\"o\":{\"x\":true},\"a\":[false,null,\"s\"],\"n\":null}");
    const auto* inner = member(o, "o").as<StructuredObject>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->members.at("x"), StructuredValue{true});
    const auto* array = member(o, "a").as<StructuredValue::Array>();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->size(), 3u);
    EXPECT_EQ((*array)[0], StructuredValue{false});
    EXPECT_TRUE((*array)[1].isNull());
    EXPECT_TRUE(member(o, "n").isNull());
}

}  // namespace
}  // namespace ov::wire::structured_text_parser_test
