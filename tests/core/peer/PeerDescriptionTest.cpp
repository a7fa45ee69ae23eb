/*
 * Checks how peer details are written as tokens and JSON and read back, and what reading does with
 * missing or unknown values. Plain lookups answer an unknown token with a fallback or an empty
 * result, while reading stored JSON throws StoredFormError, except for the platform, which falls
 * back to mac. The tests share one constant installation identifier and otherwise stand alone. The
 * last one covers cutting text to a byte limit.
 */
#include "core/common/StoredForm.h"
#include "core/peer/ComputerModelFamily.h"
#include "core/peer/PeerDescription.h"
#include "core/peer/RememberedPeer.h"
#include "core/peer/Role.h"
#include "core/peer/TextPrefix.h"

#include <gtest/gtest.h>

namespace ov::peer_description_test {
namespace {

using nlohmann::json;

// Written in upper case because the stored form is compared with this exact string below.
const InstallationID kPeer = *InstallationID::fromString("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");

TEST(ComputerModelFamilyTest, ModelTokensAndTraits) {
    EXPECT_EQ(computerModelFamily("macBookPro"), ComputerModelFamily::macBookPro);
    // Tokens are matched by exact case, and a near miss gives other just as an absent model does.
    EXPECT_EQ(computerModelFamily("macbookpro"), ComputerModelFamily::other);
    EXPECT_EQ(computerModelFamily(std::nullopt), ComputerModelFamily::other);
    EXPECT_EQ(modelToken(ComputerModelFamily::iMac), "iMac");
    // Runs over every declared family, so a newly added portable one fails here until it joins the
    // list below.
    for (const auto family : allCases<ComputerModelFamily>()) {
        const bool portable = family == ComputerModelFamily::macBookPro || family == ComputerModelFamily::macBookAir ||
                              family == ComputerModelFamily::macBook;
        EXPECT_EQ(isPortable(family), portable) << toToken(family);
        EXPECT_EQ(hasBuiltInDisplay(family), portable || family == ComputerModelFamily::iMac) << toToken(family);
        // The round trip has to hold for other too, so its token must read back as other.
        EXPECT_EQ(computerModelFamily(modelToken(family)), family);
    }
}

TEST(TokenEnumTest, RawValuesMatchExactly) {
    EXPECT_EQ(fromToken<Role>("display"), Role::display);
    EXPECT_FALSE(fromToken<Role>("Display"));
    EXPECT_EQ(json(Role::computer), json("computer"));
    // A wrong token and a value that is not a string throw the same error type, where fromToken
    // gives an empty result.
    EXPECT_THROW(json("Computer").get<Role>(), StoredFormError);
    EXPECT_THROW(json(0).get<Role>(), StoredFormError);
}

TEST(RememberedPeerTest, StoredFormWritesAllKeysAndReadsPlatformLeniently) {
    const RememberedPeer peer{kPeer, "Studio", ComputerModelFamily::macStudio, ComputerPlatform::windows};
    const json stored = peer;
    // The whole object is compared, so an extra key fails as surely as a missing one; key order
    // does not matter.
    EXPECT_EQ(stored, (json{{"installationID", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},
                            {"name", "Studio"},
                            {"modelFamily", "macStudio"},
                            {"platform", "windows"}}));
    EXPECT_EQ(stored.get<RememberedPeer>(), peer);

    struct Case {
        // Empty means the key is left out of the record, which is different from a value that
        // cannot be read.
        std::optional<json> platform;
        ComputerPlatform expected;
    };
    // Only the exact token windows gives windows. Wrong case, an unknown name and even a number
    // read as mac without throwing.
    const Case cases[] = {
        {std::nullopt, ComputerPlatform::mac},
        {json("windows"), ComputerPlatform::windows},
        {json("Windows"), ComputerPlatform::mac},
        {json("linux"), ComputerPlatform::mac},
        {json(7), ComputerPlatform::mac},
    };
    for (const auto& c : cases) {
        json record = {{"installationID", kPeer.uuidString()}, {"name", "Studio"}, {"modelFamily", "macMini"}};
        if (c.platform) {
            record["platform"] = *c.platform;
        }
        EXPECT_EQ(record.get<RememberedPeer>().platform, c.expected) << record.dump();
    }
}

TEST(RememberedPeerTest, ReadingRequiresIdentifierNameAndAKnownFamily) {
    // Has no platform, which is allowed, so each failure below comes from the one field that was
    // changed.
    const json good = {{"installationID", kPeer.uuidString()}, {"name", "Studio"}, {"modelFamily", "macMini"}};
    for (const char* key : {"installationID", "name", "modelFamily"}) {
        json missing = good;
        missing.erase(key);
        EXPECT_THROW(missing.get<RememberedPeer>(), StoredFormError) << key;
    }
    json badFamily = good;
    // An unknown family throws here, although computerModelFamily would turn the same text into
    // other.
    badFamily["modelFamily"] = "mac";
    EXPECT_THROW(badFamily.get<RememberedPeer>(), StoredFormError);
    json badID = good;
    badID["installationID"] = "not-a-uuid";
    EXPECT_THROW(badID.get<RememberedPeer>(), StoredFormError);
}

TEST(PeerDescriptionTest, RememberedKeepsTheFourFields) {
    PeerDescription description{kPeer,
                                "Office",
                                Role::computer,
                                ComputerModelFamily::iMac,
                                AppVersion{MarketingVersion(2, 1, 0), 3},
                                *ProtocolVersionRange::make({3}, {1}),
                                ComputerPlatform::mac,
                                "iMac21,1"};
    // Role, app version, protocol range and model identifier are dropped.
    EXPECT_EQ(description.remembered(),
              (RememberedPeer{kPeer, "Office", ComputerModelFamily::iMac, ComputerPlatform::mac}));
    PeerDescription other = description;
    // Equality of the full description covers the model identifier, even though remembered()
    // leaves it out.
    other.modelIdentifier.reset();
    EXPECT_NE(description, other);
}

TEST(TextPrefixTest, CutsAtWholeCharactersWithinTheByteLimit) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // Limits count UTF-8 bytes, and a character that does not fit whole is left out: the 8-byte
    // thumbs up gives nothing at 7, while at 9 it fits with one letter after it. The last literal
    // is split after \xff because a hex escape would otherwise take the following c and d as more
    // digits.
    const Case cases[] = {
        {"a\u00e9bc", 4, "a\u00e9b"},               // 1 + 2 + 1 bytes
        {"a\u00e9bc", 2, "a"},                      // the two-byte letter would cross the limit
        {"short", 40, "short"},                     // fits whole
        {"", 0, ""},
        {"abc", 0, ""},
        {"e\u0301x", 2, ""},                        // e + combining accent is one 3-byte character
        {"e\u0301x", 3, "e\u0301"},
        {"\U0001F44D\U0001F3FDok", 7, ""},          // thumbs up with skin tone: 8 bytes, one character
        {"\U0001F44D\U0001F3FDok", 9, "\U0001F44D\U0001F3FDo"},
        {"ab\xff" "cd", 10, "ab"},                  // invalid UTF-8 is cut before the bad byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prefix(c.text, c.limit), c.expected) << c.text << " / " << c.limit;
    }
}

} // namespace
} // namespace ov::peer_description_test
