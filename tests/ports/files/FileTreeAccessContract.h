/*
 * Checks that file operations act on the item and version the caller last saw, and fail with a
 * definite outcome when either is out of date. A location joins a volume, a path and an item id:
 * the id reveals that an item was replaced, the version that its contents changed. Tests use the
 * harness to set up the tree and to change it behind the caller's back, act through
 * `FileTreeAccess`, and then confirm the effect through either of them.
 */
#pragma once

// The promises of every `FileTreeAccess` about locations, reading, uploads, folders, renames and the
// trash, as a typed test suite. A harness owns a tree with one empty shared volume:
//
//   struct Harness {
//       FileTreeAccess& tree();
//       std::uint32_t volume();
//       FileTreeLocation addFolder(const std::vector<std::string>& path);
//       FileTreeLocation addFile(const std::vector<std::string>& path, const std::string& contents);
//       FileTreeLocation replaceFile(const std::vector<std::string>& path, const std::string& contents); // new id
//       void changeFile(const std::vector<std::string>& path, const std::string& contents);            // same id
//       std::optional<std::string> contents(const std::vector<std::string>& path);
//   };

#include "ports/files/FileTreeAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ov::testing {

template <class Harness>
class FileTreeAccessContract : public ::testing::Test {
protected:
    Harness harness;
    FileTreeAccess& tree() { return harness.tree(); }
    // Item 0 is right for the top of a volume, which has no id of its own; another id there is
    // refused as `invalid`.
    FileTreeLocation top() { return FileTreeLocation{harness.volume(), FilePath(), 0}; }
    // Takes the location by value, so the caller's original keeps its id.
    FileTreeLocation without(FileTreeLocation location) {
        location.item = 0;
        return location;
    }
    static FileItemName name(const std::string& text) { return FileItemName::make(text).value(); }
    // The span points into the string passed in. Called with a literal, that string is a temporary
    // which lasts until the end of the full expression, so use the result directly as an argument
    // and do not store it.
    static std::span<const std::byte> bytes(const std::string& text) { return std::as_bytes(std::span(text)); }
    // Gives `ok` when nothing is thrown, so success and failure can be compared alike. An
    // exception of another type passes through and fails the test.
    static FileRequestOutcome outcomeOf(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const FileTreeFailure& failure) {
            return failure.outcome();
        }
        return FileRequestOutcome::ok;
    }
    std::vector<std::string> names(const FileTreeLocation& folder) {
        std::vector<std::string> result;
        for (const auto& item : tree().list(folder)) {
            result.push_back(item.name);
        }
        return result;
    }
    // Makes a single read of up to 4,096 bytes and cuts the string to the count returned. A longer
    // file would come back shortened, so this suits small test contents.
    std::string readAll(const FileTreeLocation& file) {
        const auto reader = tree().openForReading(file, tree().stat(file).version);
        std::string contents(4096, '\0');
        contents.resize(reader->read(std::as_writable_bytes(std::span(contents)), 0));
        return contents;
    }
};

TYPED_TEST_SUITE_P(FileTreeAccessContract);

TYPED_TEST_P(FileTreeAccessContract, LocationsWithoutTheirItemIdAreRefusedByRole) {
    auto& tree = this->tree();
    const auto folder = this->harness.addFolder({"docs"});
    const auto file = this->harness.addFile({"docs", "a.txt"}, "four");
    auto topWithId = this->top();
    topWithId.item = 7;
    const auto n = this->name("n");
    using O = FileRequestOutcome;
    // A location that cannot fit its role gives `invalid`: a top with an id, a file without one,
    // the top as the thing to rename, trash or open, or a folder opened as a file. A folder
    // without its id, used as the place to list or put something into, gives `moved` instead. The
    // lambdas capture locals by reference and run in the loop below, so the table must not outlive
    // this scope.
    const std::vector<std::pair<std::function<void()>, O>> cases{
        {[&] { tree.list(topWithId); }, O::invalid},
        {[&] { tree.stat(topWithId); }, O::invalid},
        {[&] { tree.openForReading(topWithId, {}); }, O::invalid},
        {[&] { tree.beginUpload(topWithId, n, 0, 0, std::nullopt); }, O::invalid},
        {[&] { tree.makeFolder(topWithId, n); }, O::invalid},
        {[&] { tree.rename(topWithId, folder, n); }, O::invalid},
        {[&] { tree.trash(topWithId, std::nullopt); }, O::invalid},
        {[&] { tree.stat(this->without(file)); }, O::invalid},
        {[&] { tree.openForReading(this->without(file), {}); }, O::invalid},
        {[&] { tree.rename(this->without(file), folder, n); }, O::invalid},
        {[&] { tree.trash(this->without(file), std::nullopt); }, O::invalid},
        {[&] { tree.list(this->without(folder)); }, O::moved},
        {[&] { tree.makeFolder(this->without(folder), n); }, O::moved},
        {[&] { tree.beginUpload(this->without(folder), n, 0, 0, std::nullopt); }, O::moved},
        {[&] { tree.rename(file, this->without(folder), n); }, O::moved},
        {[&] { tree.rename(this->top(), folder, n); }, O::invalid},
        {[&] { tree.trash(this->top(), std::nullopt); }, O::invalid},
        {[&] { tree.openForReading(this->top(), {}); }, O::invalid},
        {[&] { tree.openForReading(folder, tree.stat(folder).version); }, O::invalid},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(this->outcomeOf(cases[index].first), cases[index].second) << "case " << index;
    }
    // After all the refusals the file and its folder are as they were, so a refused call must not
    // have done part of its work.
    EXPECT_EQ(this->harness.contents({"docs", "a.txt"}), "four");
    EXPECT_EQ(this->names(folder), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(tree.stat(this->top()).id, 0u);
}

TYPED_TEST_P(FileTreeAccessContract, AStaleIdFailsWithMovedAndAChangedVersionWithChanged) {
    auto& tree = this->tree();
    const auto old = this->harness.addFile({"a.txt"}, "four");
    const auto version = tree.stat(old).version;
    // Keeps the id, so the old location still finds the file and the version alone can reveal the
    // change.
    this->harness.changeFile({"a.txt"}, "changed");
    EXPECT_EQ(this->outcomeOf([&] { tree.openForReading(old, version); }), FileRequestOutcome::changed);
    EXPECT_EQ(this->outcomeOf([&] { tree.trash(old, version); }), FileRequestOutcome::changed);

    const auto replaced = this->harness.replaceFile({"a.txt"}, "other");
    ASSERT_NE(replaced.item, old.item);
    EXPECT_EQ(this->outcomeOf([&] { tree.stat(old); }), FileRequestOutcome::moved);
    // Combines the old id with the version of the new file. As that version is current, only the
    // check of the id can refuse the call, and it must answer `moved`, not `changed`.
    EXPECT_EQ(this->outcomeOf([&] { tree.openForReading(old, tree.stat(replaced).version); }), FileRequestOutcome::moved);
    EXPECT_EQ(this->readAll(replaced), "other");
}

TYPED_TEST_P(FileTreeAccessContract, ReadsStopAtTheEndAndEndWithClose) {
    auto& tree = this->tree();
    const auto file = this->harness.addFile({"four"}, "four");
    const auto reader = tree.openForReading(file, tree.stat(file).version);
    std::vector<std::byte> buffer(10);
    // With a 4-byte file and room for 10, offset 0 gives 4 bytes and offset 2 gives 2. Offsets 4
    // and 400 give 0, so reading at or past the end is not an error.
    EXPECT_EQ(reader->read(buffer, 0), 4u);
    EXPECT_EQ(reader->read(buffer, 2), 2u);
    EXPECT_EQ(reader->read(buffer, 4), 0u);
    EXPECT_EQ(reader->read(buffer, 400), 0u);
    // 2^63 is one more than a signed 64-bit offset can hold, and is refused rather than treated as
    // past the end.
    EXPECT_EQ(this->outcomeOf([&] { reader->read(buffer, std::uint64_t{1} << 63); }), FileRequestOutcome::invalid);
    reader->close();
    // A closed reader answers `cancelled`, which differs from the 0 bytes of a file's end. Closing
    // it again has no effect.
    EXPECT_EQ(this->outcomeOf([&] { reader->read(buffer, 0); }), FileRequestOutcome::cancelled);
    EXPECT_NO_THROW(reader->close());
}

TYPED_TEST_P(FileTreeAccessContract, AnUploadAppearsOnlyWhenCommittedAndNeverPastItsSize) {
    auto& tree = this->tree();
    const auto folder = this->harness.addFolder({"in"});
    const auto upload = tree.beginUpload(folder, this->name("new"), 5, 1'000'000'000, std::nullopt);
    // The upload was announced with 5 bytes. Six bytes at 0 and one byte at 5 both end at 6, so
    // both are refused, yet the upload stays usable for the writes that follow.
    EXPECT_EQ(this->outcomeOf([&] { upload->write(this->bytes("123456"), 0); }), FileRequestOutcome::invalid);
    EXPECT_EQ(this->outcomeOf([&] { upload->write(this->bytes("x"), 5); }), FileRequestOutcome::invalid);
    // Parts may arrive in any order: "45" goes to offset 3 before "123" goes to 0, and the commit
    // gives "12345".
    upload->write(this->bytes("45"), 3);
    upload->write(this->bytes("123"), 0);
    EXPECT_TRUE(this->names(folder).empty());
    const auto item = upload->commit();
    EXPECT_EQ(item.name, "new");
    EXPECT_EQ(item.size, 5u);
    EXPECT_EQ(item.modified, 1'000'000'000);
    EXPECT_EQ(this->harness.contents({"in", "new"}), "12345");
    // A commit uses the upload up: further writes and commits answer `cancelled`. A late
    // `discard()` is accepted but must not remove the committed file, which the listing further
    // down still shows.
    EXPECT_EQ(this->outcomeOf([&] { upload->commit(); }), FileRequestOutcome::cancelled);
    EXPECT_EQ(this->outcomeOf([&] { upload->write(this->bytes("1"), 0); }), FileRequestOutcome::cancelled);
    EXPECT_NO_THROW(upload->discard());

    const auto discarded = tree.beginUpload(folder, this->name("gone"), 4, 0, std::nullopt);
    // All 4 announced bytes are written before the discard, so even a complete upload leaves
    // nothing behind unless it is committed.
    discarded->write(this->bytes("gone"), 0);
    discarded->discard();
    EXPECT_EQ(this->names(folder), std::vector<std::string>{"new"});
    EXPECT_EQ(this->outcomeOf([&] { discarded->write(this->bytes("g"), 0); }), FileRequestOutcome::cancelled);
    EXPECT_EQ(this->outcomeOf([&] { discarded->commit(); }), FileRequestOutcome::cancelled);
}

TYPED_TEST_P(FileTreeAccessContract, ACommitReplacesOnlyWhatTheComputerSaw) {
    auto& tree = this->tree();
    auto file = this->harness.addFile({"doc"}, "old");
    // Starts a new upload for each try, since a commit ends the one it belongs to. Only the commit
    // runs inside `outcomeOf`; a failure in `beginUpload` or `write` would escape and fail the
    // test, so the refusal has to come at the commit.
    const auto commitOver = [&](std::optional<FileTreeReplacement> replacing) {
        const auto upload = tree.beginUpload(this->top(), this->name("doc"), 3, 0, replacing);
        upload->write(this->bytes("new"), 0);
        return this->outcomeOf([&] { upload->commit(); });
    };
    EXPECT_EQ(commitOver(std::nullopt), FileRequestOutcome::exists);
    EXPECT_EQ(this->harness.contents({"doc"}), "old");

    // Noted before the change, so the id still matches at the commit but the version does not.
    auto seen = FileTreeReplacement{file.item, tree.stat(file).version};
    this->harness.changeFile({"doc"}, "edited");
    EXPECT_EQ(commitOver(seen), FileRequestOutcome::conflict) << "changed";
    // Noted again, so the version is current until `replaceFile` puts another item under the name.
    // Now the id is out of date, and the outcome is `conflict` once more.
    seen = FileTreeReplacement{file.item, tree.stat(file).version};
    file = this->harness.replaceFile({"doc"}, "other");
    EXPECT_EQ(commitOver(seen), FileRequestOutcome::conflict) << "replaced";
    EXPECT_EQ(this->harness.contents({"doc"}), "other");

    const auto upload = tree.beginUpload(this->top(), this->name("doc"), 3, 0,
                                         FileTreeReplacement{file.item, tree.stat(file).version});
    upload->write(this->bytes("new"), 0);
    const auto item = upload->commit();
    // The new contents arrive as a new item, so a caller must go on with the returned id; the one
    // it replaced is stale.
    EXPECT_NE(item.id, file.item);
    EXPECT_EQ(this->harness.contents({"doc"}), "new");
    EXPECT_EQ(this->names(this->top()), std::vector<std::string>{"doc"});
}

TYPED_TEST_P(FileTreeAccessContract, FoldersAndRenamesNeverReplaceAndKeepIds) {
    auto& tree = this->tree();
    const auto made = tree.makeFolder(this->top(), this->name("b"));
    EXPECT_TRUE(made.isFolder);
    EXPECT_EQ(this->outcomeOf([&] { tree.makeFolder(this->top(), this->name("b")); }), FileRequestOutcome::exists);
    const auto file = this->harness.addFile({"a"}, "a");
    this->harness.addFile({".hidden"}, "h");
    // Exists beside the folder "b", so names that differ in case are different names.
    this->harness.addFile({"B"}, "B");
    // Puts the location together from the path and the id that `makeFolder` returned, as a caller
    // would.
    const auto b = FileTreeLocation{this->harness.volume(), FilePath::make({"b"}).value(), made.id};
    EXPECT_EQ(this->outcomeOf([&] { tree.rename(file, this->top(), this->name("b")); }), FileRequestOutcome::exists);
    const auto listed = tree.list(this->top());
    ASSERT_EQ(listed.size(), 4u);
    // The order follows the character codes: "." is 46, "B" 66, "a" 97 and "b" 98. Sorting without
    // regard to case would put "a" before "B". Hidden items are listed too, but marked.
    EXPECT_EQ(listed[0].name, ".hidden");
    EXPECT_TRUE(listed[0].isHidden);
    EXPECT_EQ(listed[1].name, "B");
    EXPECT_EQ(listed[2].name, "a");
    EXPECT_EQ(listed[3].name, "b");

    // Giving another folder makes the rename a move. The id stays the same, so the caller has to
    // update just the path in its location.
    const auto moved = tree.rename(file, b, this->name("c"));
    EXPECT_EQ(moved.id, file.item);
    EXPECT_EQ(this->harness.contents({"b", "c"}), "a");
    EXPECT_EQ(this->harness.contents({"a"}), std::nullopt);
    // A folder moved into itself would no longer be reachable from the top, so this is refused.
    EXPECT_EQ(this->outcomeOf([&] { tree.rename(b, b, this->name("inside")); }), FileRequestOutcome::invalid);

    // Uses the new path with the id and version the rename returned, which must be current enough
    // for the trash to accept them.
    tree.trash(FileTreeLocation{this->harness.volume(), FilePath::make({"b", "c"}).value(), moved.id}, moved.version);
    EXPECT_EQ(this->harness.contents({"b", "c"}), std::nullopt);
}

REGISTER_TYPED_TEST_SUITE_P(FileTreeAccessContract, LocationsWithoutTheirItemIdAreRefusedByRole,
                            AStaleIdFailsWithMovedAndAChangedVersionWithChanged, ReadsStopAtTheEndAndEndWithClose,
                            AnUploadAppearsOnlyWhenCommittedAndNeverPastItsSize, ACommitReplacesOnlyWhatTheComputerSaw,
                            FoldersAndRenamesNeverReplaceAndKeepIds);

} // namespace ov::testing
