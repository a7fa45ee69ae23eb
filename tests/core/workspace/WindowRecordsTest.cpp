/*
 * Checks the stored JSON form of the two window record lists, the buckets for window counts, and
 * the tokens and keys of the window shortcuts. The list tests build a record with a helper,
 * convert the list to JSON and back, and compare the result with the start value. The rejection
 * tests alter one part of a valid form and expect StoredFormError, so one bad record fails its
 * whole list.
 */
#include "core/common/StoredFormError.h"
#include "core/workspace/FullScreenWindowRecords.h"
#include "core/workspace/WindowReturnRecords.h"
#include "core/workspace/WindowShortcuts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ov::window_records_test {
namespace {

// The result of fromString is dereferenced unchecked, so this text must stay a valid UUID. Its
// upper case matters too: the round trip test expects the same spelling in the JSON.
const InstallationID display = *InstallationID::fromString("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

// The values are picked to show a lossy conversion: a negative number, one that needs more than 32
// bits, a frame with a negative origin and a date with half a second. The half is exact in binary,
// so the stored date can be compared with ==.
WindowReturnRecord returnRecord(std::optional<DesktopRect> evacuated) {
    return WindowReturnRecord{display,
                              4242,
                              -7,
                              1234567890123,
                              "com.example.editor",
                              DesktopRect{{10, 20}, {800, 600}},
                              DesktopRect{{-1920, 0}, {1920, 1080}},
                              evacuated,
                              WallClockDate(757382400.5)};
}

// 4294967295 is the largest unsigned 32-bit value. It must be accepted here, while the range test
// rejects 4294967296, so the two together pin the upper limit.
FullScreenWindowRecord fullScreenRecord(std::optional<DesktopRect> evacuated) {
    return FullScreenWindowRecord{display, 4294967295u, 311, 99, "com.example.player",
                                  3,       evacuated};
}

TEST(WindowReturnRecords, RecordsRoundTripWithAndWithoutEvacuatedFrame) {
    for (auto evacuated : {std::optional<DesktopRect>{},
                           std::optional<DesktopRect>{DesktopRect{{0, 0}, {640, 480}}}}) {
        WindowReturnRecords list{1, {returnRecord(evacuated)}};
        nlohmann::json json = list;
        const auto& stored = json["records"][0];
        // A missing frame leaves the key out of the JSON altogether; it is not written as null.
        EXPECT_EQ(stored.contains("evacuatedFrame"), evacuated.has_value());
        EXPECT_EQ(stored["display"], "7C9E6679-7425-40DE-944B-E07FC1F90AE7");
        EXPECT_EQ(stored["rememberedAt"], 757382400.5);
        EXPECT_EQ(json.get<WindowReturnRecords>(), list);
        // Hashes a freshly decoded copy, because equal lists must also have equal hashes for use
        // in hashed containers.
        EXPECT_EQ(std::hash<WindowReturnRecords>{}(json.get<WindowReturnRecords>()),
                  std::hash<WindowReturnRecords>{}(list));
    }
}

TEST(FullScreenWindowRecords, RecordsRoundTripWithAndWithoutEvacuatedFrame) {
    for (auto evacuated : {std::optional<DesktopRect>{},
                           std::optional<DesktopRect>{DesktopRect{{5, 5}, {10, 10}}}}) {
        // The second record never has a frame, so the second pass stores a list that mixes both
        // forms, and one record's frame must not leak into the next.
        FullScreenWindowRecords list{1,
                                     {fullScreenRecord(evacuated), fullScreenRecord(std::nullopt)}};
        nlohmann::json json = list;
        EXPECT_EQ(json["records"][0].contains("evacuatedFrame"), evacuated.has_value());
        EXPECT_EQ(json.get<FullScreenWindowRecords>(), list);
    }
    // A default-constructed list already carries the current version, 1, and no records.
    EXPECT_EQ(FullScreenWindowRecords{}, (FullScreenWindowRecords{1, {}}));
}

// Both versioned lists read the same way; one table covers them.
template <class List> void checkVersionedReading() {
    nlohmann::json good = List{1, {}};
    // Another version: the records are not read at all, whatever they hold.
    auto other = nlohmann::json::parse(R"({"schemaVersion":2,"records":[{"nonsense":true}]})");
    auto read = other.get<List>();
    EXPECT_EQ(read.schemaVersion, 2);
    EXPECT_TRUE(read.records.empty());
    // The records key may be absent under another version; only version 1 requires it, as the
    // second text below shows.
    EXPECT_EQ(nlohmann::json::parse(R"({"schemaVersion":0})").get<List>().schemaVersion, 0);

    // Each text must end in StoredFormError, not in an exception of the JSON library itself. The
    // value true must not pass as version 1, and the last text shows that a record with only its
    // display fails the list.
    for (
        const char* text : {
            R"({"records":[]})",      // no version
            R"({"schemaVersion":1})", // current version needs its records
            R"({"schemaVersion":true,"records":[]})",
            R"({"schemaVersion":1,"records":{}})",
            R"({"schemaVersion":1,"records":[{"display":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"}]})",
        }) {
        EXPECT_THROW(nlohmann::json::parse(text).get<List>(), StoredFormError) << text;
    }
}

TEST(WindowRecordLists, OnlyTheCurrentVersionIsRead) {
    checkVersionedReading<WindowReturnRecords>();
    checkVersionedReading<FullScreenWindowRecords>();
}

TEST(WindowRecordLists, FieldsOutsideTheirRangeOrKindFailTheWholeList) {
    struct Case {
        const char* key;
        nlohmann::json value;
    };
    // Each case replaces one key of an otherwise valid record, so a throw can only come from that
    // key. The numbers lie just past a limit: -1 and 4294967296 for unsigned 32 bits, 2147483648
    // for signed 32 bits. An order of 1.5 must be refused, not cut to 1.
    const Case cases[] = {
        {"window", -1},
        {"window", 4294967296LL},
        {"window", true},
        {"process", 2147483648LL},
        {"display", "not a uuid"},
        {"display", 5},
        {"bundleIdentifier", 3},
        {"order", 1.5},
        {"evacuatedFrame", "none"},
    };
    for (const auto& c : cases) {
        nlohmann::json list = FullScreenWindowRecords{1, {fullScreenRecord(std::nullopt)}};
        list["records"][0][c.key] = c.value;
        EXPECT_THROW(list.get<FullScreenWindowRecords>(), StoredFormError)
            << c.key << " = " << c.value;
        // Starts from a new valid list, since the one above already holds the bad value and would
        // throw for that reason.
        nlohmann::json missing = FullScreenWindowRecords{1, {fullScreenRecord(std::nullopt)}};
        // evacuatedFrame is the one optional key of the table. Without it the record is still
        // valid, so no throw can be expected.
        if (std::string_view(c.key) != "evacuatedFrame") {
            missing["records"][0].erase(c.key);
            EXPECT_THROW(missing.get<FullScreenWindowRecords>(), StoredFormError)
                << c.key << " missing";
        }
    }
    // rememberedAt exists in the window return records but not in the full screen ones, so the
    // table above can't cover it.
    nlohmann::json noDate = WindowReturnRecords{1, {returnRecord(std::nullopt)}};
    noDate["records"][0].erase("rememberedAt");
    EXPECT_THROW(noDate.get<WindowReturnRecords>(), StoredFormError);
}

TEST(WindowCountBucket, BucketsCounts) {
    struct Case {
        std::int64_t count;
        WindowCountBucket bucket;
    };
    // Both edges of each bounded bucket are listed: 2 and 5, then 6 and 20, with 21 as the first
    // count beyond. A negative count falls into none, like zero.
    const Case cases[] = {
        {-3, WindowCountBucket::none},       {0, WindowCountBucket::none},
        {1, WindowCountBucket::one},         {2, WindowCountBucket::upToFive},
        {5, WindowCountBucket::upToFive},    {6, WindowCountBucket::upToTwenty},
        {20, WindowCountBucket::upToTwenty}, {21, WindowCountBucket::moreThanTwenty},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windowCountBucket(c.count), c.bucket) << c.count;
    }
    // Each of the four counts is bucketed on its own, in argument order: 0 gives none, 1 gives
    // one, 6 gives upToTwenty and 30 gives moreThanTwenty.
    EXPECT_EQ(
        WindowReturnSummary::counting(0, 1, 6, 30),
        (WindowReturnSummary{WindowCountBucket::none, WindowCountBucket::one,
                             WindowCountBucket::upToTwenty, WindowCountBucket::moreThanTwenty}));
}

TEST(WindowShortcutVocabulary, KeysAndTokens) {
    // The token of a digit key is the digit itself, not the enumerator's name, so "digit1" finds
    // nothing.
    EXPECT_EQ(fromToken<ShortcutKey>("1"), ShortcutKey::digit1);
    EXPECT_FALSE(fromToken<ShortcutKey>("digit1"));
    EXPECT_EQ(toToken(ShortcutKey::digit9), "9");
    // Pins the size of the key set: adding or removing a key must be matched here.
    EXPECT_EQ(allCases<ShortcutKey>().size(), 20u);
    const std::pair<SnapPosition, ShortcutKey> snaps[] = {
        {SnapPosition::leftHalf, ShortcutKey::leftArrow},
        {SnapPosition::rightHalf, ShortcutKey::rightArrow},
        {SnapPosition::topLeft, ShortcutKey::u},
        {SnapPosition::topRight, ShortcutKey::i},
        {SnapPosition::bottomLeft, ShortcutKey::j},
        {SnapPosition::bottomRight, ShortcutKey::k},
        {SnapPosition::fill, ShortcutKey::upArrow},
        {SnapPosition::back, ShortcutKey::downArrow},
    };
    for (auto [position, expected] : snaps) {
        EXPECT_EQ(key(position), expected) << toToken(position);
    }
    EXPECT_EQ(key(DisplayTool::pictureInPicture), ShortcutKey::p);
    // The key k also belongs to SnapPosition::bottomRight. A key is therefore unique only within
    // its own enumeration, and key() is chosen by the argument's type.
    EXPECT_EQ(key(DisplayTool::desktopControl), ShortcutKey::k);
    EXPECT_EQ(fromToken<WindowShortcutOutcome>("noScreenThatWay"),
              WindowShortcutOutcome::noScreenThatWay);
    EXPECT_EQ(fromToken<WindowSnapOutcome>("noEarlierFrame"), WindowSnapOutcome::noEarlierFrame);
    EXPECT_EQ(fromToken<MoveDirection>("down"), MoveDirection::down);
}

} // namespace
} // namespace ov::window_records_test
