/*
 * Checks the opaque file version, a value of 1 to 64 bytes that travels as padded standard base64,
 * and the rule for file names. Both ways of building a version, from bytes and from text, give an
 * empty result instead of an error when the input is not allowed.
 */
#include "wire/files/FileVersion.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wire/files/FilesLimits.h"

namespace ov::wire::file_version_test {
namespace {

TEST(FileVersionTest, HoldsOneToSixtyFourBytes) {
    EXPECT_FALSE(FileVersion::make(std::vector<std::uint8_t>{}));
    EXPECT_TRUE(FileVersion::make(std::vector<std::uint8_t>(1, 7)));
    EXPECT_TRUE(FileVersion::make(std::vector<std::uint8_t>(64, 7)));
    EXPECT_FALSE(FileVersion::make(std::vector<std::uint8_t>(65, 7)));
}

TEST(FileVersionTest, TravelsAsPaddedStandardBase64) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{0x01}, "AQ=="},
        {{0x01, 0x02}, "AQI="},
        {{0x01, 0x02, 0x03}, "AQID"},
        // The two characters that differ from the URL-safe alphabet.
        {{0xFB, 0xFF, 0xBF}, "+/+/"},
        {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto version = FileVersion::make(c.bytes);
        // Stops the test here if there is no version, since the next line dereferences it.
        ASSERT_TRUE(version);
        EXPECT_EQ(version->base64(), c.text);
        EXPECT_EQ(FileVersion::fromBase64(c.text), version);
    }
    // 64 bytes are 21 full groups and one byte over, so 22 groups of four characters, 88 in all.
    const auto longest = FileVersion::make(std::vector<std::uint8_t>(64, 0xAB));
    EXPECT_EQ(longest->base64().size(), 88u);
    EXPECT_EQ(FileVersion::fromBase64(longest->base64()), longest);
}

TEST(FileVersionTest, RefusesAnyOtherText) {
    // 65 and 66 bytes also take 88 characters, so the text length cannot rule them out and the
    // decoded size has to be checked. The 92 characters tried last are too long in any case.
    const std::string sixtyFiveBytes = std::string(84, 'A') + "AAE=";  // 88 characters, 65 bytes
    const std::string sixtySixBytes(88, 'A');
    // One version must have one text. In "AR==" the R is 010001, and its last four bits lie behind
    // the single byte, so they must be zero as they are in "AQ==".
    const char* cases[] = {
        "",         // no byte
        "AQ",       // unpadded
        "AQ=",      // not a multiple of 4
        "A===",     // too much padding
        "AQ==AQ==", // padding inside
        "-_8=",     // URL-safe alphabet
        "AQ==\n",   // line break
        " AQ=",     // blank
        "AR==",     // bits set behind the last byte
        "AQJ=",     // the same, for two bytes
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FileVersion::fromBase64(text));
    }
    EXPECT_FALSE(FileVersion::fromBase64(sixtyFiveBytes));
    EXPECT_FALSE(FileVersion::fromBase64(sixtySixBytes));
    EXPECT_FALSE(FileVersion::fromBase64(std::string(92, 'A')));
}

// The name "." and its double are refused although a leading dot is fine, and 255 is the longest
// length allowed.
TEST(FilesLimitsTest, NameRule) {
    EXPECT_TRUE(FilesLimits::isValidName(".hidden"));
    EXPECT_TRUE(FilesLimits::isValidName("with space"));
    EXPECT_TRUE(FilesLimits::isValidName("\xC3\xA9t\xC3\xA9"));
    EXPECT_TRUE(FilesLimits::isValidName(std::string(255, 'n')));
    EXPECT_FALSE(FilesLimits::isValidName(std::string(256, 'n')));
    EXPECT_FALSE(FilesLimits::isValidName(""));
    EXPECT_FALSE(FilesLimits::isValidName("."));
    EXPECT_FALSE(FilesLimits::isValidName(".."));
    EXPECT_FALSE(FilesLimits::isValidName("a/b"));
    // The explicit length keeps the zero byte in the string. Without it the text would end at "a",
    // which is a valid name.
    EXPECT_FALSE(FilesLimits::isValidName(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace ov::wire::file_version_test
