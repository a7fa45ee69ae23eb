#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/identity/Uuid.h"
#include "wire/WireTestSupport.h"
#include "wire/text/ControlBody.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/StructuredTextParser.h"
#include "wire/text/TextEncoding.h"

namespace ov::wire::text_writer_test {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

template <class Write>
std::string body(Write&& write) {
    std::vector<std::uint8_t> out{'{'};
    ObjectFields fields(out);
    write(fields);
    out.push_back('}');
    return text(out);
}

struct Empty {
    static constexpr MessageKind kind = MessageKind::goodbyeNotice;
    void write(ObjectFields&) const {}
};

TEST(TextWriterTest, IntegersAreWrittenInPlainDecimalAtEveryWidth) {
    std::vector<std::uint8_t> out;
    auto append = [&](auto v) {
        out.clear();
        TextEncoding::appendInteger(v, out);
        return text(out);
    };
    EXPECT_EQ(append(std::int8_t{-128}), "-128");
    EXPECT_EQ(append(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(append(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(append(std::uint32_t{0}), "0");
    EXPECT_EQ(append(std::uint16_t{1000}), "1000");
}

TEST(TextWriterTest, StringsEscapeOnlyQuotesBackslashesAndControlBytes) {
    std::vector<std::uint8_t> out;
    TextEncoding::appendString("\"\\/\t\x01\xC3\xA9\x7F\x08\x0c", out);
    EXPECT_EQ(text(out), "\"\\\"\\\\/\\t\\u0001\xC3\xA9\x7F\\u0008\\u000c\"");
}

TEST(TextWriterTest, MembersAreCompactAndAbsentOptionalsLeaveNoTrace) {
    EXPECT_EQ(body([](ObjectFields& f) {
                  f.integer("a", 1);
                  f.integer("b", 2);
              }),
              "{\"a\":1,\"b\":2}");
    EXPECT_EQ(body([](ObjectFields& f) {
                  f.integer("a", 1);
                  f.integerIfPresent("gone", std::optional<int>{});
                  f.stringIfPresent("gone2", std::nullopt);
                  f.boolean("b", false);
              }),
              "{\"a\":1,\"b\":false}");
    EXPECT_EQ(body([](ObjectFields& f) { f.booleanIfPresent("x", std::nullopt); }), "{}");
    EXPECT_EQ(body([](ObjectFields& f) { f.string("k\"ey", "v"); }), "{\"k\\\"ey\":\"v\"}");
    EXPECT_EQ(bodyBytes(Empty{}), bytesOf("{}"));
}

TEST(TextWriterTest, NestedObjectsArraysAndUuidsShareTheBuffer) {
    const Uuid id = *Uuid::fromString("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    const std::vector<int> elements{1, 2};
    const std::string written = body([&](ObjectFields& f) {
        f.uuid("id", id);
        f.object("o", [](ObjectFields& inner) { inner.integer("x", 1); });
        f.samples(elements, [](ObjectFields& e, int v) { e.integer("v", v); });
        f.strings("names", std::vector<std::string>{"a", "b"});
    });
    EXPECT_EQ(written,
              "{\"id\":\"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9\",\"o\":{\"x\":1},\"samples\":[{\"v\":1},{\"v\":2}],"
              "\"names\":[\"a\",\"b\"]}");
    // Everything written reads back with the parser, member for member.
    const auto parsed = StructuredTextParser::object(bytesOf(written));
    EXPECT_EQ(parsed.members.size(), 4u);
    EXPECT_EQ(parsed.members.at("id"), StructuredValue{std::string("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9")});
}

TEST(TextWriterTest, EveryWrittenStringReadsBackUnchanged) {
    std::string all;
    for (int b = 1; b < 0x80; ++b) {
        all.push_back(static_cast<char>(b));
    }
    all += "\xC3\xA9\xF0\x9F\x98\x80";
    all.push_back('\0');
    const std::string written = body([&](ObjectFields& f) { f.string(all, all); });
    const auto parsed = StructuredTextParser::object(bytesOf(written));
    EXPECT_EQ(parsed.members.at(all), StructuredValue{all});
}

}  // namespace
}  // namespace ov::wire::text_writer_test
