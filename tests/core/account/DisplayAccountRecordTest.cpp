/*
 * Checks that an account record survives being written as an XML property list and read back, and
 * that altered or malformed documents give no record. One sample record feeds these checks: its
 * text is parsed as written or edited in one place first, so a refusal can be tied to a single
 * change. The same text is also paired with different file owners and modes. The rest covers the
 * property list parser by itself, the capped launch history with its JSON form, and the rule that
 * turns unclean launches into a launch mode.
 */
#include "core/account/CrashLoopPolicy.h"
#include "core/account/DisplayAccountRecord.h"
#include "core/account/PropertyList.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace ov::display_account_record_test {
namespace {

// The record reaches several output forms at once: an ampersand that has to be escaped, and one
// Bluetooth value that is absent next to one that is true.
DisplayAccountRecord sampleRecord() {
    DisplayAccountRecord::Previous previous;
    previous.autoLoginUser = "ada & co";
    previous.savedKCPassword = true;
    previous.powerFailureRestart = false;
    previous.bluetoothAutoSeekKeyboard = BluetoothKeyValue::absent();
    previous.bluetoothAutoSeekPointingDevice = BluetoothKeyValue::value(true);
    previous.firewallAllowed = true;
    previous.application = {"/Users/ada/Downloads/Orvane.app", 501, 20};
    // Both parsed identifiers are dereferenced without a check, so these literals have to stay
    // well formed. The date counts seconds from 2001-01-01 UTC: 757382400 / 86400 is 8766 days,
    // which is 24 years with six leap days.
    auto record = DisplayAccountRecord::make({"orvane", 502, *Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
                                             WallClockDate(757382400.0), // 2025-01-01T00:00:00Z
                                             *InstallationID::fromString("00000000-0000-0000-0000-0000000000AB"),
                                             previous);
    return record;
}

// Swaps the first occurrence. Text that is not found is reported as a failure and the input comes
// back unedited, so a case whose search text has drifted from the written format is noticed.
// EXPECT is used because gtest's ASSERT macros cannot return from a function that has a result.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(DisplayAccountRecordTest, PropertyListRoundTripsAndUsesTheKeys) {
    const auto record = sampleRecord();
    const auto xml = record.propertyList();
    ASSERT_TRUE(xml);
    // The tabs are part of the match: a value at the top level follows one tab and a value inside
    // a nested dictionary two, so a change of indentation fails here too.
    for (const char* fragment :
         {"<key>schema</key>\n\t<integer>1</integer>", "<date>2025-01-01T00:00:00Z</date>",
          "<key>generatedUID</key>\n\t\t<string>6F9619FF-8B86-D011-B42D-00C04FC964FF</string>",
          "<key>bluetoothAutoSeekKeyboard</key>\n\t\t<string>absent</string>",
          "<key>bluetoothAutoSeekPointingDevice</key>\n\t\t<true/>", "<string>ada &amp; co</string>",
          "<key>displayIdentity</key>\n\t<string>00000000-0000-0000-0000-0000000000AB</string>"}) {
        EXPECT_NE(xml->find(fragment), std::string::npos) << fragment << "\n" << *xml;
    }
    EXPECT_EQ(DisplayAccountRecord::fromPropertyList(*xml), record);
}

TEST(DisplayAccountRecordTest, RecordsWithoutIdsOrOptionalPartsReadBack) {
    auto record = sampleRecord();
    record.account.uid.reset();
    record.account.generatedUID.reset();
    record.previous = DisplayAccountRecord::Previous{};
    const auto xml = record.propertyList();
    ASSERT_TRUE(xml);
    // Unset values are left out together with their key, and the comparison below shows that
    // reading turns the lack of a key back into an unset value.
    EXPECT_EQ(xml->find("<key>uid</key>"), std::string::npos);
    EXPECT_EQ(xml->find("autoLoginUser"), std::string::npos);
    EXPECT_EQ(DisplayAccountRecord::fromPropertyList(*xml), record);
}

TEST(DisplayAccountRecordTest, WhatDoesNotReadAsARecord) {
    const std::string xml = *sampleRecord().propertyList();
    struct Case {
        const char* name;
        std::string document;
    };
    // Rows built from the valid document differ from it in one edit, which is what gets them
    // refused. A uid may be left out, as the case above shows, but one written as a string is an
    // error and is not dropped. Renaming savedKCPassword leaves an unknown key, which is allowed,
    // and a required one gone, which is not. The bad date has the right shape, but 30 February
    // does not exist.
    const Case cases[] = {
        {"schema 2", replaced(xml, "<integer>1</integer>", "<integer>2</integer>")},
        {"empty short name", replaced(xml, "<string>orvane</string>", "<string></string>")},
        {"bluetooth text other than absent", replaced(xml, "<string>absent</string>", "<string>Absent</string>")},
        {"bluetooth of the wrong kind", replaced(xml, "<string>absent</string>", "<integer>0</integer>")},
        {"missing savedKCPassword", replaced(xml, "<key>savedKCPassword</key>", "<key>savedKCPasswords</key>")},
        {"uid of the wrong kind", replaced(xml, "<integer>502</integer>", "<string>502</string>")},
        {"identity not a UUID", replaced(xml, "00000000-0000-0000-0000-0000000000AB", "nobody")},
        {"bad date", replaced(xml, "2025-01-01T00:00:00Z", "2025-02-30T00:00:00Z")},
        {"truncated", xml.substr(0, xml.size() / 2)},
        {"not a property list", "schema=1"},
        {"internal entities", replaced(xml, "<!DOCTYPE plist", "<!DOCTYPE plist [<!ENTITY x \"y\">]")},
        {"unknown entity", replaced(xml, "ada &amp; co", "ada &copy; co")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DisplayAccountRecord::fromPropertyList(c.document)) << c.name;
    }
    // The edit replaces the schema key, so the inserted text ends by putting it back; otherwise
    // the integer after it would have no key.
    EXPECT_TRUE(DisplayAccountRecord::fromPropertyList(
        replaced(xml, "<key>schema</key>", "<key>unknown</key>\n<array><real>1.5</real><data>AAE=</data></array>\n<key>schema</key>")))
        << "unknown keys are ignored";
}

// A hundred nested arrays are refused and two are read; the exact limit in between is not pinned.
// The text is balanced, so depth is what gets it refused.
TEST(PropertyListTest, DeepNestingIsRefused) {
    std::string deep = "<plist>";
    for (int level = 0; level < 100; ++level) {
        deep += "<array>";
    }
    for (int level = 0; level < 100; ++level) {
        deep += "</array>";
    }
    deep += "</plist>";
    EXPECT_FALSE(PropertyList::parseXML(deep));
    EXPECT_TRUE(PropertyList::parseXML("<plist version=\"1.0\"><array><array/></array></plist>"));
    // A date this far out cannot be written as a calendar date, so xml() gives an empty result,
    // and callers have to check it before using the text.
    EXPECT_FALSE(PropertyList(WallClockDate(1e300)).xml());
}

TEST(PropertyListTest, WhatIsReadWritesBackToADocumentThatReadsTheSame) {
    // The data text is kept as written, entities decoded: markup characters in it must be escaped
    // again, or the written document no longer reads.
    const char* documents[] = {
        "<plist><data>&#60;</data></plist>",
        "<plist><data>&lt;/data&gt;&amp;</data></plist>",
        "<plist><dict><key>a&lt;b</key><data>AAE=</data><key>s</key><string>&lt;x&gt; &amp; y</string></dict></plist>",
    };
    // Parsed values are compared, not texts, because the character reference in the first document
    // may come back under another spelling. In the second, the decoded data is itself a closing
    // data tag and an ampersand; copied out raw it would end the element early.
    for (const char* document : documents) {
        const auto read = PropertyList::parseXML(document);
        ASSERT_TRUE(read) << document;
        const auto written = read->xml();
        ASSERT_TRUE(written) << document;
        EXPECT_EQ(PropertyList::parseXML(*written), read) << *written;
    }
}

TEST(PropertyListTest, DatesAcrossTheCalendar) {
    struct Case {
        const char* text;
        double secondsSince2001;
    };
    // Seconds count from the start of 2001 in UTC, so earlier dates are negative. For
    // 2024-02-29T12:00:00Z the 23 full years hold 8400 days, January and 28 days of February add
    // 59, and 8459 * 86400 + 43200 = 730900800.
    const Case cases[] = {{"2001-01-01T00:00:00Z", 0},
                          {"2000-12-31T23:59:59Z", -1},
                          {"2024-02-29T12:00:00Z", 730900800},
                          {"1970-01-01T00:00:00Z", -978307200}};
    for (const auto& c : cases) {
        const auto list = PropertyList::parseXML(fmt::format("<plist><date>{}</date></plist>", c.text));
        ASSERT_TRUE(list) << c.text;
        EXPECT_EQ(*list->as<WallClockDate>(), WallClockDate(c.secondsSince2001)) << c.text;
        EXPECT_NE(list->xml()->find(c.text), std::string::npos);
    }
}

TEST(DisplayAccountRecordReadingTest, ExistingButUnusableFilesAreNeverNoRecord) {
    const auto xml = *sampleRecord().propertyList();
    const DisplayAccountRecordFile trusted{0, 0644};
    // No text gives the default reading, while text that cannot be parsed sets a problem, so a
    // caller can tell a file that is not there from one it cannot use.
    EXPECT_EQ(DisplayAccountRecordReading::read(std::nullopt, trusted), DisplayAccountRecordReading{});
    EXPECT_EQ(DisplayAccountRecordReading::read(xml, trusted).record, sampleRecord());
    EXPECT_EQ(DisplayAccountRecordReading::read("garbage", trusted).problem, DisplayAccountRecordProblem::unreadable);
    struct Case {
        DisplayAccountRecordFile file;
        bool trusted;
    };
    // The owner has to be user 0, and neither group nor others may write: 0664 has the group write
    // bit 020 and 0646 the others' write bit 002. 0100644 carries a file type bit above the same
    // permissions, as stat reports them, and that bit must not change the answer.
    const Case cases[] = {{{0, 0644}, true},  {{0, 0600}, true},   {{0, 0664}, false},
                          {{0, 0646}, false}, {{501, 0644}, false}, {{0, 0100644}, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.file.isTrusted(), c.trusted) << c.file.ownerUID << " " << c.file.mode;
        const auto reading = DisplayAccountRecordReading::read(xml, c.file);
        EXPECT_EQ(reading.record.has_value(), c.trusted);
        if (!c.trusted) {
            EXPECT_EQ(reading.problem, DisplayAccountRecordProblem::untrusted);
        }
    }
}

TEST(DisplayAccountLocalStateTest, KeepsTheFiveNewestLaunches) {
    DisplayAccountLocalState state;
    EXPECT_TRUE(state.isEmpty());
    state.markLastLaunchClean();
    EXPECT_EQ(state, DisplayAccountLocalState{});
    // Launches start at 1 to 6. The sixth pushes out the oldest, leaving 2 to 6 with the newest at
    // the back, so the clean mark below lands on index 4.
    for (int launch = 1; launch <= 6; ++launch) {
        state.recordLaunch(WallClockDate(launch));
    }
    ASSERT_EQ(state.recentLaunches.size(), 5u);
    EXPECT_EQ(state.recentLaunches.front().startedAt, WallClockDate(2));
    state.markLastLaunchClean();
    for (std::size_t index = 0; index < 5; ++index) {
        EXPECT_EQ(state.recentLaunches[index].endedCleanly, index == 4);
    }
    EXPECT_FALSE((DisplayAccountLocalState{true, {}}).isEmpty());

    std::vector<LaunchRecord> seven(7, LaunchRecord{WallClockDate(1), false});
    EXPECT_EQ(DisplayAccountLocalState::make(false, seven).recentLaunches.size(), 5u);
}

TEST(DisplayAccountLocalStateTest, StoredFormReadsBackUntrimmed) {
    const auto json = nlohmann::json::parse(R"({"adoptedIdentity":true,"recentLaunches":[
        {"startedAt":1,"endedCleanly":false},{"startedAt":2,"endedCleanly":true},{"startedAt":3,"endedCleanly":false},
        {"startedAt":4,"endedCleanly":false},{"startedAt":5,"endedCleanly":false},{"startedAt":6.5,"endedCleanly":false}]})");
    const auto state = json.get<DisplayAccountLocalState>();
    EXPECT_TRUE(state.adoptedIdentity);
    // Decoding keeps all six entries, although make and recordLaunch cut the list to five, so a
    // longer stored list goes back out unchanged.
    EXPECT_EQ(state.recentLaunches.size(), 6u);
    EXPECT_EQ(nlohmann::json(state), json);
    EXPECT_THROW(nlohmann::json::parse(R"({"adoptedIdentity":true})").get<DisplayAccountLocalState>(), std::exception);
}

TEST(CrashLoopPolicyTest, ThreeUncleanLaunchesWithinFiveMinutesGiveSafeMode) {
    const WallClockDate now(10'000);
    const auto unclean = [&](double secondsAgo) { return LaunchRecord{now.addingSeconds(-secondsAgo), false}; };
    const auto clean = [&](double secondsAgo) { return LaunchRecord{now.addingSeconds(-secondsAgo), true}; };
    struct Case {
        const char* name;
        std::vector<LaunchRecord> recent;
        LaunchMode mode;
    };
    // The last three entries in list order decide. They must all be unclean, and the first of them
    // may be at most 300 seconds old, bound included. In the row with clean(40) the clean launch
    // is one of the three, which gives normal mode; clean(50) in the next row comes before them
    // and no longer counts. A negative age is a start after now: unclean(-10) lies ten seconds
    // ahead and also gives normal mode.
    const Case cases[] = {
        {"oldest 299 s ago", {unclean(299), unclean(100), unclean(1)}, LaunchMode::safe},
        {"oldest exactly 300 s ago", {unclean(300), unclean(100), unclean(1)}, LaunchMode::safe},
        {"oldest 301 s ago", {unclean(301), unclean(100), unclean(1)}, LaunchMode::normal},
        {"a clean one among the last three", {unclean(50), clean(40), unclean(30), unclean(20)}, LaunchMode::normal},
        {"a clean one before the last three", {clean(50), unclean(40), unclean(30), unclean(20)}, LaunchMode::safe},
        {"two unclean", {unclean(20), unclean(10)}, LaunchMode::normal},
        {"first of the last three in the future", {unclean(-10), unclean(-5), unclean(-1)}, LaunchMode::normal},
        {"none", {}, LaunchMode::normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CrashLoopPolicy::mode(c.recent, now), c.mode) << c.name;
    }
    EXPECT_EQ(toToken(LaunchMode::safe), "safe");
}

} // namespace
} // namespace ov::display_account_record_test
