/*
 * Checks that the file tree records behave as plain values: equal contents give equal records, and
 * a difference in one field keeps two records apart. The set tests put near-identical records into
 * an unordered_set and compare the number left with the number of distinct values, so one count
 * exercises both the hash and operator==. The tests share no state beyond the helper that builds a
 * path.
 */
#include "ports/files/FileTreeAccess.h"
#include "ports/files/FilesConnection.h"

#include <gtest/gtest.h>

#include <string_view>
#include <unordered_set>

namespace ov::file_tree_records_test {
namespace {

// value() throws when make refuses the names, so a bad literal fails the test that used it.
FilePath pathOf(std::vector<std::string> names) { return FilePath::make(names).value(); }

TEST(FileTreeVolumeTest, OnlyVolumeOneIsHome) {
    for (const std::uint32_t id : {0u, 1u, 2u, 0xFFFF'FFFFu}) {
        EXPECT_EQ(FileTreeVolume{.id = id}.isHome(), id == FileTreeVolume::homeID) << id;
    }
}

TEST(FileTreeFailureTest, CarriesItsOutcomeAndPrintsItsToken) {
    for (const auto outcome : allCases<FileRequestOutcome>()) {
        const FileTreeFailure failure(outcome);
        EXPECT_EQ(failure.outcome(), outcome);
        EXPECT_EQ(std::string_view(failure.what()), toToken(outcome));
        // A failure hashes as its outcome does, so equal failures also have equal hashes.
        EXPECT_EQ(std::hash<FileTreeFailure>{}(failure), TokenHash<FileRequestOutcome>{}(outcome));
    }
    EXPECT_EQ(FileTreeFailure(FileRequestOutcome::moved), FileTreeFailure(FileRequestOutcome::moved));
    EXPECT_NE(FileTreeFailure(FileRequestOutcome::moved), FileTreeFailure(FileRequestOutcome::changed));
}

// Every stored field takes part in equality and hashing: records that differ in one field only
// must not collapse into one key of a set.
TEST(FileTreeRecordsTest, EveryFieldDistinguishesItems) {
    const FileTreeItem base{.id = 7, .name = "a.txt", .isFolder = false, .size = 4, .modified = 10, .created = 5,
                            .version = FileTreeVersion(24, 1), .isHidden = false, .isReadOnly = false};
    // Entry 0 stays equal to base and entries 1 to 9 each change one field, so ten must survive; a
    // new field needs one more entry here.
    std::vector<FileTreeItem> variants(10, base);
    variants[1].id = 8;
    variants[2].name = "b.txt";
    variants[3].isFolder = true;
    variants[4].size = std::nullopt;
    variants[5].modified = 11;
    variants[6].created = 6;
    variants[7].version.back() = 2;
    variants[8].isHidden = true;
    variants[9].isReadOnly = true;
    std::unordered_set<FileTreeItem> set(variants.begin(), variants.end());
    EXPECT_EQ(set.size(), variants.size());
    EXPECT_EQ(set.count(base), 1u);
}

TEST(FileTreeRecordsTest, LocationsFoldersReplacementsAndChangesCompareByValue) {
    const FileTreeLocation location{.volume = 1, .path = pathOf({"a", "b"}), .item = 3};
    // Five entries with location given twice; the others differ from it in item, volume or path,
    // which leaves 4.
    std::unordered_set<FileTreeLocation> locations{location, FileTreeLocation{1, pathOf({"a", "b"}), 4},
                                                   FileTreeLocation{2, pathOf({"a", "b"}), 3},
                                                   FileTreeLocation{1, pathOf({"a"}), 3}, location};
    EXPECT_EQ(locations.size(), 4u);

    std::unordered_set<FileTreeReplacement> replacements{{1, {1, 2}}, {1, {1, 3}}, {2, {1, 2}}, {1, {1, 2}}};
    EXPECT_EQ(replacements.size(), 3u);

    const auto folders = FileTreeChange::ofFolders({{1, pathOf({"a"})}, {2, FilePath()}});
    // The two equal folder lists merge, leaving 3: an empty folder list is a different value from
    // all().
    std::unordered_set<FileTreeChange> changes{folders, FileTreeChange::all(), FileTreeChange::ofFolders({}),
                                               FileTreeChange::ofFolders({{1, pathOf({"a"})}, {2, FilePath()}})};
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_NE(FileTreeChange::all(), FileTreeChange::ofFolders({}));
}

} // namespace
} // namespace ov::file_tree_records_test
