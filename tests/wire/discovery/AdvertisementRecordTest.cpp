/*
 * Checks how an advertisement record is turned into TXT key and value entries and read back from
 * them. Writing leaves out whatever is absent or off. Reading does not fail as a whole: an entry
 * it cannot read leaves its own member at the default and the rest still count.
 */
#include "wire/discovery/AdvertisementRecord.h"

#include <string>

#include <gtest/gtest.h>

namespace ov::wire::advertisement_record_test {
namespace {

using Entries = AdvertisementRecord::Entries;

const Uuid installation = *Uuid::fromString("0f8e7d6c-5b4a-4938-8776-a5b4c3d2e1f0");

TEST(AdvertisementRecordTest, TxtKeysAndValues) {
    // Both ends of a discovery match on these texts, so they are spelled out here. Renaming a
    // constant is harmless, but changing its text would hide the entry from peers that use the old
    // one.
    const struct {
        std::string_view constant;
        std::string_view text;
    } table[] = {
        {AdvertisementRecord::installationKey, "install"},
        {AdvertisementRecord::protocolVersionKey, "protocol"},
        {AdvertisementRecord::deviceKindKey, "kind"},
        {AdvertisementRecord::ipv6Key, "ipv6"},
        {AdvertisementRecord::ipv6OffValue, "off"},
        {AdvertisementRecord::keyboardMouseKey, "keyboardMouse"},
        {AdvertisementRecord::keyboardMouseOnValue, "1"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.constant, row.text);
    }
}

TEST(AdvertisementRecordTest, WritesOneEntryPerPresentMember) {
    // The members are installation, protocol version, device kind, IPv6 off and keyboard and
    // mouse. The fourth is stated in the negative: true writes "ipv6" as "off", and false writes
    // no entry at all.
    const struct {
        AdvertisementRecord record;
        Entries entries;
    } cases[] = {
        {{installation, 3, std::nullopt, false, false},
         {{"install", "0f8e7d6c-5b4a-4938-8776-a5b4c3d2e1f0"}, {"protocol", "3"}}},
        {{std::nullopt, 65'535, WireDeviceKind::iPad, true, true},
         {{"protocol", "65535"}, {"kind", "iPad"}, {"ipv6", "off"}, {"keyboardMouse", "1"}}},
        {{std::nullopt, std::nullopt, WireDeviceKind::iPhone, false, false}, {{"kind", "iPhone"}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.record.entries(), c.entries);
        // An omitted entry must read back as the same default, or the two directions would
        // disagree.
        EXPECT_EQ(AdvertisementRecord::read(c.entries), c.record);
    }
}

TEST(AdvertisementRecordTest, ProtocolIsOneToFiveDigitsUpTo65535) {
    // Both the digit count and the value are limited. "00000" has five digits and reads as 0,
    // "000001" is refused for its sixth digit although its value is 1, and "65536" has five digits
    // but does not fit 16 bits. Signs and blanks are refused as well.
    const struct {
        const char* text;
        std::optional<std::uint16_t> version;
    } cases[] = {
        {"003", 3},     {"65535", 65'535}, {"0", 0},         {"00000", 0},       {"65536", std::nullopt},
        {"123456", std::nullopt}, {"000001", std::nullopt}, {"+3", std::nullopt}, {"-3", std::nullopt},
        {" 3", std::nullopt},     {"3 ", std::nullopt},     {"", std::nullopt},   {"3a", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // a non-ASCII digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AdvertisementRecord::read({{"protocol", c.text}}).protocolVersion, c.version);
    }
}

TEST(AdvertisementRecordTest, ReadingToleratesAndIsolatesWhatItCannotRead) {
    // Identifiers are read in either case, unlike the keys and the other values.
    const auto upper = AdvertisementRecord::read({{"install", "0F8E7D6C-5B4A-4938-8776-A5B4C3D2E1F0"}});
    EXPECT_EQ(upper.installation, installation);

    // An identifier without hyphens costs the installation alone; the three entries after it are
    // still read.
    const auto malformed = AdvertisementRecord::read(
        {{"install", "0f8e7d6c5b4a49388776a5b4c3d2e1f0"}, {"protocol", "4"}, {"kind", "iPad"}, {"ipv6", "off"}});
    EXPECT_EQ(malformed, (AdvertisementRecord{std::nullopt, 4, WireDeviceKind::iPad, true, false}));

    // Matching is exact, so each of these leaves a default record. "01" is not taken as the number
    // 1, "Install" is a different key from "install", and an unknown key is passed over.
    const struct {
        Entries entries;
        AdvertisementRecord expected;
    } cases[] = {
        {{{"ipv6", "OFF"}}, {}},
        {{{"ipv6", ""}}, {}},
        {{{"keyboardMouse", "true"}}, {}},
        {{{"keyboardMouse", "01"}}, {}},
        {{{"kind", "ipad"}}, {}},
        {{{"kind", "mac"}}, {}},
        {{{"Install", "0f8e7d6c-5b4a-4938-8776-a5b4c3d2e1f0"}, {"other", "x"}}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdvertisementRecord::read(c.entries), c.expected);
    }
}

}  // namespace
}  // namespace ov::wire::advertisement_record_test
