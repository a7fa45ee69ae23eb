/*
 * Runs the shared file tree contract against the fake's home volume, then tests the fake's own
 * controls: added disks, injected failures, changes sent by hand, and the counts of open watches
 * and uploads. The second test uses one tree throughout, and each part ends its own watch, upload
 * or injected failure before the next begins.
 */
#include "ports/files/FileTreeAccessContract.h"
#include "ports/testing/FakeFileTree.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

struct FakeFileTreeHarness {
    FakeFileTree fake;
    FileTreeAccess& tree() { return fake; }
    // Every path the harness handles is on this volume, and the contract builds its own locations
    // from the same number, so both sides look at the same tree.
    std::uint32_t volume() { return FileTreeVolume::homeID; }
    FileTreeLocation addFolder(const std::vector<std::string>& path) { return fake.addFolder(volume(), path); }
    FileTreeLocation addFile(const std::vector<std::string>& path, const std::string& contents) {
        return fake.addFile(volume(), path, contents);
    }
    FileTreeLocation replaceFile(const std::vector<std::string>& path, const std::string& contents) {
        return fake.replaceFile(volume(), path, contents);
    }
    void changeFile(const std::vector<std::string>& path, const std::string& contents) {
        fake.changeFile(volume(), path, contents);
    }
    std::optional<std::string> contents(const std::vector<std::string>& path) { return fake.contents(volume(), path); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, FileTreeAccessContract, ::testing::Types<FakeFileTreeHarness>);

TEST(FakeFileTreeTest, VolumesWatchesAndInjectedFailures) {
    FakeFileTree tree;
    tree.addDisk(FileTreeVolume{.id = 77, .name = "Disk", .capacity = 10, .available = 5, .isReadOnly = true});
    // The flag decides whether the added disk is listed: `false` gives 1 volume, `true` gives 2
    // with the home volume in front.
    EXPECT_EQ(tree.volumes(false).size(), 1u);
    ASSERT_EQ(tree.volumes(true).size(), 2u);
    EXPECT_TRUE(tree.volumes(true).front().isHome());

    // An empty path with item 0 names the top of a volume, here the disk added as 77. Being
    // read-only, it refuses a new folder but still answers `stat`.
    const FileTreeLocation diskTop{77, FilePath(), 0};
    EXPECT_THROW(tree.makeFolder(diskTop, FileItemName::make("x").value()), FileTreeFailure);
    EXPECT_EQ(tree.stat(diskTop).name, "Disk");
    EXPECT_TRUE(tree.stat(diskTop).isReadOnly);
    try {
        // No volume 5 was added, and that is reported as `notFound` through the exception rather
        // than as an empty list.
        tree.list(FileTreeLocation{5, FilePath(), 0});
        FAIL() << "an unknown volume";
    } catch (const FileTreeFailure& failure) {
        EXPECT_EQ(failure.outcome(), FileRequestOutcome::notFound);
    }

    // Applies to one operation and is then used up: the first `list(home)` fails with `noSpace`,
    // the second succeeds on the same location.
    tree.failNextOperation(FileRequestOutcome::noSpace);
    const FileTreeLocation home{1, FilePath(), 0};
    try {
        tree.list(home);
        FAIL() << "the injected failure";
    } catch (const FileTreeFailure& failure) {
        EXPECT_EQ(failure.outcome(), FileRequestOutcome::noSpace);
    }
    EXPECT_NO_THROW(tree.list(home)) << "only the next operation fails";

    std::vector<FileTreeChange> seen;
    // The handler writes to `seen` by reference, so the watch must be cancelled before `seen` goes
    // away. The two changes sent below differ in value, so the final comparison shows that the one
    // before `cancel()` arrived and the one after it did not.
    const auto watch = tree.watch(tree.volumes(true), [&](const FileTreeChange& change) { seen.push_back(change); });
    tree.emitChange(FileTreeChange::all());
    watch->cancel();
    tree.emitChange(FileTreeChange::ofFolders({}));
    EXPECT_EQ(seen, std::vector<FileTreeChange>{FileTreeChange::all()});
    EXPECT_EQ(tree.activeWatches(), 0u);

    // Taken before the announcement, so the change is held for this stream although nobody is
    // reading it yet.
    auto changes = tree.volumeChanges();
    tree.announceVolumeChange();
    EXPECT_EQ(changes.bufferedCount(), 1u);

    // Nothing is written to this upload; discarding it is enough to take the open count from 1
    // back to 0.
    const auto upload = tree.beginUpload(home, FileItemName::make("u").value(), 1, 0, std::nullopt);
    EXPECT_EQ(tree.openUploads(), 1u);
    upload->discard();
    EXPECT_EQ(tree.openUploads(), 0u);
}

} // namespace
} // namespace ov::testing
