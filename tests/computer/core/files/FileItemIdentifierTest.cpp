#include "computer/core/files/FileChangeLog.h"
#include "computer/core/files/FileItemIdentifier.h"
#include "computer/core/files/FilesSyncAnchor.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unordered_set>

namespace ov::file_item_identifier_test {
namespace {

std::vector<std::uint8_t> anchorBytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(FileItemIdentifierTest, TextFormRoundTripsAtTheExtremes) {
    constexpr auto largestRoot = std::numeric_limits<std::uint32_t>::max();
    constexpr auto largestFile = std::numeric_limits<std::uint64_t>::max();
    const struct {
        FileItemIdentifier id;
        const char* text;
    } rows[]{{FileItemIdentifier::container(), "/"},
             {FileItemIdentifier::rootNumbered(0), "r0"},
             {FileItemIdentifier::rootNumbered(largestRoot), "r4294967295"},
             {FileItemIdentifier::item(0, 0), "0:0"},
             {FileItemIdentifier::item(3, 1234), "3:1234"},
             {FileItemIdentifier::item(largestRoot, largestFile), "4294967295:18446744073709551615"}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.id.rawValue(), row.text);
        EXPECT_EQ(FileItemIdentifier::parse(row.text), row.id) << row.text;
    }
    EXPECT_EQ(FileItemIdentifier::rootNumbered(7).fileID(), 0U);
    EXPECT_EQ(FileItemIdentifier::rootNumbered(7).root(), 7U);
    EXPECT_EQ(FileItemIdentifier::container().root(), std::nullopt);
    EXPECT_EQ(FileItemIdentifier::item(3, 9).root(), 3U);
    EXPECT_EQ(FileItemIdentifier::item(3, 9).fileID(), 9U);
}

TEST(FileItemIdentifierTest, RefusesEveryOtherText) {
    // Signs, blanks and leading pluses would let several texts name one item: digits only.
    for (const char* text : {"r", "r-1", "r12:5", "12:", ":5", "1:2:3", "4294967296:1", "", "r+7", "+3:+4", "3:+4",
                             " 3:4", "3: 4", "r 7", "1:18446744073709551616", "r4294967296", "//", "R7", "-0:1"}) {
        EXPECT_EQ(FileItemIdentifier::parse(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(FileItemIdentifierTest, HashesByCaseAndPayload) {
    const std::unordered_set<FileItemIdentifier> ids{FileItemIdentifier::container(), FileItemIdentifier::rootNumbered(0),
                                                     FileItemIdentifier::item(0, 0), FileItemIdentifier::item(0, 0)};
    EXPECT_EQ(ids.size(), 3U);
}

TEST(FilesSyncAnchorTest, ReadsAndWritesItsByteForm) {
    EXPECT_EQ(FilesSyncAnchor({7, 42}).data(), anchorBytes("7:42"));
    const struct {
        std::string text;
        std::optional<FilesSyncAnchor> anchor;
    } rows[]{{"7:42", FilesSyncAnchor{7, 42}},
             {"7::42", FilesSyncAnchor{7, 42}},
             {":7:42", FilesSyncAnchor{7, 42}},
             {"4294967295:18446744073709551615", FilesSyncAnchor{4294967295U, 18446744073709551615ULL}},
             {"7:42:1", std::nullopt},
             {"7", std::nullopt},
             {"4294967296:1", std::nullopt},
             {"7:4\xff" "2", std::nullopt},
             {"7:4\xc2\xb2", std::nullopt},
             {"+7:42", std::nullopt},
             {"", std::nullopt}};
    for (const auto& row : rows) {
        EXPECT_EQ(FilesSyncAnchor::parse(anchorBytes(row.text)), row.anchor) << row.text;
    }
}

using TestLog = FileChangeLog<std::string, FileItemIdentifier>;

TEST(FileChangeLogTest, AnswersChangesSinceAnAnchorOfItsEpoch) {
    TestLog log;
    EXPECT_EQ(log.anchor(), std::nullopt);
    EXPECT_EQ(log.changes({0, 0}), std::nullopt);
    log.begin(5);
    EXPECT_EQ(log.anchor(), (FilesSyncAnchor{5, 1}));
    log.begin(9);
    EXPECT_EQ(log.anchor(), (FilesSyncAnchor{5, 1}));

    log.record({"x"}, {}, 0);
    EXPECT_EQ(log.counter(), 2U);
    EXPECT_EQ(log.changes({5, 1}), (TestLog::Changes{{"x"}, {}}));
    EXPECT_EQ(log.changes({5, 2}), (TestLog::Changes{}));
    EXPECT_EQ(log.changes({5, 3}), std::nullopt);
    EXPECT_EQ(log.changes({6, 1}), std::nullopt);

    log.record({"x"}, {FileItemIdentifier::item(1, 2)}, 100);
    EXPECT_EQ(log.counter(), 100U);
    log.record({}, {}, 0);
    EXPECT_EQ(log.counter(), 101U);
    // Nothing is merged: an item updated twice is listed twice.
    EXPECT_EQ(log.changes({5, 1}), (TestLog::Changes{{"x", "x"}, {FileItemIdentifier::item(1, 2)}}));
}

TEST(FileChangeLogTest, RecordsBeforeTheEpochAreAnsweredOnceItExists) {
    TestLog log;
    log.record({"early"}, {}, 0);
    EXPECT_EQ(log.changes({0, 0}), std::nullopt);
    log.begin(3);
    EXPECT_EQ(log.counter(), 1U);
    EXPECT_EQ(log.changes({3, 1}), TestLog::Changes{}); // the early entry's counter 1 is not after the anchor
    log.record({"late"}, {}, 0);
    EXPECT_EQ(log.changes({3, 1}), (TestLog::Changes{{"late"}, {}}));
}

TEST(FileChangeLogTest, KeepsTheNewestSixtyFourEntries) {
    TestLog log;
    log.begin(5);
    for (int record = 0; record < 65; ++record) {
        log.record({std::to_string(record)}, {}, 0);
    }
    EXPECT_EQ(log.entryCount(), 64U);
    EXPECT_EQ(log.floor(), 2U);
    const auto all = log.changes({5, 2});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->updated.size(), 64U);
    EXPECT_EQ(all->updated.front(), "1");
    EXPECT_EQ(log.changes({5, 1}), std::nullopt);
}

} // namespace
} // namespace ov::file_item_identifier_test
