/*
 * Checks DNSServiceTextRecord in both directions with tables of cases: entries into strings that
 * each follow a length byte, and such bytes back into entries. The two directions are tested apart
 * because text entries need not survive a round trip: encoding keeps the case of a key, decoding
 * lowers it and repairs values. The byte-valued variant does return what it was given.
 */
#include "discovery/DNSServiceTextRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::dns_service_text_record_test {
namespace {

using Bytes = DNSServiceTextRecord::Bytes;

// Copies by length, so zero bytes inside a std::string are kept; a plain literal would end at its
// first zero.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct EncodeCase {
    const char* what;
    DNSServiceTextRecord::TextEntries entries;
    std::string expected;  // length bytes written as \x..
};

TEST(DNSServiceTextRecord, EncodesSortedValidUniqueKeys) {
    const std::string longValue(251, 'v');  // "k=" + 251 = 253, fits; 254 with "kk="
    // Literals are split after a length byte when a hex digit follows, because "\x03a" would be
    // read as the single escape 0x3A. In the last case 0xFD is 253, 2 + 251, while the "kk" string
    // takes 3 + 255 = 258 bytes and is left out.
    const EncodeCase cases[] = {
        {"empty record", {}, std::string(1, '\0')},
        {"every pair skipped", {{"", "x"}, {"a=b", "c"}}, std::string(1, '\0')},
        {"empty value keeps its equals sign", {{"key", ""}}, "\x04key="},
        {"ascending key order", {{"b", "2"}, {"a", "1"}}, "\x03" "a=1\x03" "b=2"},
        {"upper case sorts first and wins", {{"key", "low"}, {"KEY", "UP"}}, "\x06KEY=UP"},
        {"bad keys are left out, others kept",
         {{"a\x01", "x"}, {"caf\xC3\xA9", "x"}, {"ok", "1"}, {"x=y", "z"}},
         "\x04ok=1"},
        {"string longer than 255 bytes left out",
         {{"k", longValue}, {"kk", longValue + "vvvv"}},
         std::string(1, '\xFD') + "k=" + longValue},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DNSServiceTextRecord::encode(c.entries), bytesOf(c.expected)) << c.what;
    }
    const std::string exact(253, 'v');  // "k=" + 253 = 255 bytes: the largest string
    // 256 is the length byte plus the 255 bytes of the string.
    EXPECT_EQ(DNSServiceTextRecord::encode({{"k", exact}}).size(), 256u);
}

struct DecodeCase {
    const char* what;
    std::string record;
    DNSServiceTextRecord::TextEntries expected;
};

TEST(DNSServiceTextRecord, DecodesWhatItCanRead) {
    // The record that begins with a zero byte needs its explicit size of 5. In the case that runs
    // past the end, the second string claims 9 bytes and has 3, so only what came before it is
    // kept. A truncated sequence of two bytes becomes one replacement character.
    const DecodeCase cases[] = {
        {"single zero byte", std::string(1, '\0'), {}},
        {"zero-length string skipped", std::string("\x00\x03" "a=1", 5), {{"a", "1"}}},
        {"no equals sign is a key with empty value", "\x04" "flag", {{"flag", ""}}},
        {"leading equals sign skipped", "\x02=x\x03" "a=1", {{"a", "1"}}},
        {"repeated key keeps the first", "\x03" "a=1\x03" "A=2", {{"a", "1"}}},
        {"key lower-cased", "\x07Proto=3", {{"proto", "3"}}},
        {"value may hold equals signs", "\x05" "a=b=c", {{"a", "b=c"}}},
        {"non-ASCII key skipped", "\x04\xC3\xA9=1\x03" "b=2", {{"b", "2"}}},
        {"control character in key skipped", "\x03\x01=1\x03" "b=2", {{"b", "2"}}},
        {"last string past the end stops decoding", "\x03" "a=1\x09" "b=2", {{"a", "1"}}},
        {"invalid UTF-8 value repaired", "\x05" "a=\xFFok", {{"a", "\xEF\xBF\xBDok"}}},
        {"truncated sequence repaired", "\x04" "a=\xE2\x82", {{"a", "\xEF\xBF\xBD"}}},
    };
    for (const auto& c : cases) {
        const Bytes record = bytesOf(c.record);
        EXPECT_EQ(DNSServiceTextRecord::decode(record), c.expected) << c.what;
    }
    // Input without even the single zero byte of an empty record also gives no entries.
    EXPECT_TRUE(DNSServiceTextRecord::decode(Bytes{}).empty());
}

TEST(DNSServiceTextRecord, ByteValuesSurviveARoundTrip) {
    // 0xFF and 0x80 are not valid UTF-8 here and would be replaced if the value were decoded as
    // text.
    const DNSServiceTextRecord::ByteEntries entries{{"bin", Bytes{0, 0xFF, '=', 0x80}}, {"install", bytesOf("0a1b")}};
    EXPECT_EQ(DNSServiceTextRecord::decodeBytes(DNSServiceTextRecord::encodeBytes(entries)), entries);
}

} // namespace
} // namespace ov::dns_service_text_record_test
