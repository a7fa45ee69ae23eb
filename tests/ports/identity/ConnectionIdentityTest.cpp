/*
 * Checks that a peer key takes exactly 32 bytes and that a seed's text forms show a fixed
 * placeholder instead of its bytes.
 */
#include "ports/identity/ConnectionIdentity.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ov::connection_identity_test {
namespace {

TEST(PeerIdentityKeyTest, OnlyThirtyTwoBytesMakeAKey) {
    for (const std::size_t length : {0U, 31U, 32U, 33U}) {
        const std::vector<std::uint8_t> bytes(length, 7);
        EXPECT_EQ(PeerIdentityKey::fromBytes(bytes).has_value(), length == 32) << length;
    }
}

TEST(ConnectionIdentitySeedTest, NeverShowsItsBytes) {
    const ConnectionIdentitySeed seed{std::vector<std::uint8_t>(16, 0xAB)};
    EXPECT_EQ(seed.bytes.size(), 16U);
    std::ostringstream streamed;
    streamed << seed;
    // PrintToString is what GoogleTest uses to print values when an expectation fails, so the
    // placeholder has to hold there too.
    const std::string texts[] = {seed.description(), fmt::format("{}", seed), streamed.str(),
                                 ::testing::PrintToString(seed)};
    for (const auto& text : texts) {
        EXPECT_EQ(text, "<connection identity seed>");
    }
}

} // namespace
} // namespace ov::connection_identity_test
