/*
 * Checks the small value types that name and order things: identifiers parsed from and written as
 * UUID text, counters that step with next(), and random bytes. Identifiers must survive a round
 * trip through text and JSON, while counters differ in what happens at the largest 64-bit value.
 */
#include "core/identity/FrameSequenceNumber.h"
#include "core/identity/Generation.h"
#include "core/identity/Identifier.h"
#include "core/identity/PowerActivityToken.h"
#include "core/identity/RandomBytes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <type_traits>

namespace ov::identity_test {
namespace {

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

TEST(IdentifierTest, ParsesOnlyTheStandardFormAndWritesUpperCase) {
    const auto parsed = InstallationID::fromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    ASSERT_TRUE(parsed.has_value());
    // Lower-case input is accepted but not kept, so one identifier has a single written form
    // however it was typed.
    EXPECT_EQ(parsed->uuidString(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_EQ(parsed->description(), parsed->uuidString());
    EXPECT_EQ(InstallationID::fromString(parsed->uuidString()), parsed);

    const char* refused[] = {
        "",
        "6BA7B810-9DAD-11D1-80B4-00C04FD430C",    // 35 characters
        "6BA7B810-9DAD-11D1-80B4-00C04FD430C8A",  // 37 characters
        "6BA7B810-9DAD-11D1-80B4-00C04FD430CG",   // not hexadecimal
        "6BA7B8109-DAD-11D1-80B4-00C04FD430C8",   // hyphen misplaced
        "6BA7B810 9DAD 11D1 80B4 00C04FD430C8",
        "{BA7B810-9DAD-11D1-80B4-00C04FD430C8",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(InstallationID::fromString(text).has_value()) << '"' << text << '"';
    }
}

TEST(IdentifierTest, SubjectsAreDistinctTypesAndStoredAsText) {
    // Implicit and explicit conversion are both ruled out, so passing one subject's identifier for
    // another's fails to compile.
    static_assert(!std::is_convertible_v<InstallationID, ConnectionID>);
    static_assert(!std::is_constructible_v<ConnectionID, InstallationID>);
    const auto id = InstallationID::random();
    EXPECT_NE(id, InstallationID::random());
    // Random identifiers carry the version-4 marks.
    EXPECT_EQ(id.uuidString()[14], '4');

    nlohmann::json json = id;
    EXPECT_EQ(json, id.uuidString());
    EXPECT_EQ(json.get<InstallationID>(), id);
    // Text that does not parse and a value of the wrong JSON type both surface as the library's
    // base exception, so one handler covers both.
    EXPECT_THROW((void)nlohmann::json("not a uuid").get<InstallationID>(), nlohmann::json::exception);
    EXPECT_THROW((void)nlohmann::json(5).get<InstallationID>(), nlohmann::json::exception);
}

TEST(GenerationTest, NextStopsAtTheLargestValueWhileFrameNumbersWrap) {
    using SessionGeneration = Generation<GenerationSubject::SessionState>;
    EXPECT_EQ(SessionGeneration::initial().value(), 0u);
    EXPECT_EQ(SessionGeneration::initial().next().value(), 1u);
    // A generation at the maximum returns itself instead of wrapping, so next() never yields a
    // smaller generation, but there it no longer yields a new one either.
    EXPECT_EQ(SessionGeneration(kLargest).next().value(), kLargest);
    EXPECT_LT(SessionGeneration(1), SessionGeneration(2));
    EXPECT_EQ(SessionGeneration(17).description(), "17");

    EXPECT_EQ(FrameSequenceNumber(kLargest).next().value(), 0u);
    EXPECT_EQ(FrameSequenceNumber::first().next().value(), 1u);
}

TEST(FrameSequenceNumberTest, IsOutdatedOnlyByALargerKnownNumber) {
    const FrameSequenceNumber five{5};
    // With no known number nothing is outdated, and an equal number is not outdated either: the
    // comparison is strict.
    EXPECT_FALSE(five.isOutdated(std::nullopt));
    EXPECT_FALSE(five.isOutdated(FrameSequenceNumber{5}));
    EXPECT_FALSE(five.isOutdated(FrameSequenceNumber{4}));
    EXPECT_TRUE(five.isOutdated(FrameSequenceNumber{6}));
}

TEST(RandomBytesTest, MakesTheCountAskedFor) {
    EXPECT_TRUE(RandomBytes::make(0).empty());
    EXPECT_EQ(RandomBytes::make(16).size(), 16u);
    // Two 32-byte draws being equal would mean the source is broken.
    EXPECT_NE(RandomBytes::make(32), RandomBytes::make(32));
    const auto token = PowerActivityToken(Uuid::random());
    EXPECT_EQ(token, PowerActivityToken(token.id()));
}

} // namespace
} // namespace ov::identity_test
