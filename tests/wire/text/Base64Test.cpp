#include "wire/text/Base64.h"

#include <gtest/gtest.h>

#include <array>

namespace ov::wire::base64_test {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64Test, RoundTripsTheStandardVectors) {
    // RFC 4648, section 10.
    const std::array<std::pair<std::string_view, std::string_view>, 7> vectors{{
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    }};
    for (const auto& [plain, text] : vectors) {
        EXPECT_EQ(Base64::encode(bytesOf(plain)), text);
        EXPECT_EQ(Base64::decode(text), bytesOf(plain)) << text;
        std::vector<std::uint8_t> body{'x'};
        Base64::append(bytesOf(plain), body);
        EXPECT_EQ(std::string(body.begin() + 1, body.end()), text);
    }
}

TEST(Base64Test, RefusesMalformedText) {
    for (const std::string_view text : {"Zg=", "Zg", "Z===", "====", "Zg==Zg==", "Zm=v", "Zm9 ", "Zm9\n", "Zm9-", "Zm9_"}) {
        EXPECT_FALSE(Base64::decode(text)) << text;
        EXPECT_FALSE(Base64::decode(text, Base64::UnusedBits::ignored)) << text;
    }
}

TEST(Base64Test, UnusedBitsAreRefusedOrIgnoredAsAsked) {
    EXPECT_FALSE(Base64::decode("QR=="));
    EXPECT_FALSE(Base64::decode("QUF="));
    EXPECT_EQ(Base64::decode("QR==", Base64::UnusedBits::ignored), bytesOf("A"));
    EXPECT_EQ(Base64::decode("QUF=", Base64::UnusedBits::ignored), bytesOf("AA"));
}

TEST(Base64Test, DecodesIntoABufferOnlyWhenTheBytesFit) {
    std::array<std::uint8_t, 3> buffer{};
    EXPECT_EQ(Base64::decodeInto("Zm9v", buffer), 3u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "foo");
    EXPECT_FALSE(Base64::decodeInto("Zm9vYg==", buffer));
    EXPECT_EQ(Base64::decodeInto("", buffer), 0u);
}

}  // namespace
}  // namespace ov::wire::base64_test
