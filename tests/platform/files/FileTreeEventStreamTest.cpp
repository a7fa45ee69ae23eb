#include "core/logging/testing/RecordingLogSink.h"
#include "platform/files/FileTreeEventStream.h"
#include "platform/files/FileTreeTestSupport.h"
#include "platform/files/PosixFileTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/inotify.h>

namespace ov::file_tree_event_stream_test {
namespace {

namespace fs = std::filesystem;
using testing::nameOf;
using testing::pathOf;
using testing::writeFile;
using Event = FileTreeEventStream::Event;

/// Collects what a watch reports, from its thread.
class Changes {
public:
    FileTreeAccess::ChangeHandler handler() {
        return [this](const FileTreeChange& change) {
            const std::lock_guard lock(mutex_);
            changes_.push_back(change);
            arrived_.notify_all();
        };
    }
    /// Waits up to 2 s for a change that satisfies `wanted`.
    bool waitFor(const std::function<bool(const FileTreeChange&)>& wanted) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(2), [&] {
            return std::any_of(changes_.begin(), changes_.end(), wanted);
        });
    }
    std::vector<FileTreeChange> all() {
        const std::lock_guard lock(mutex_);
        return changes_;
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        changes_.clear();
    }
    /// Clears what arrived once nothing more has come for 300 ms: one write can arrive as several
    /// batches, and a late one must not count as the next step's change.
    void clearOnceQuiet() {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto seen = changes_.size();
            if (!arrived_.wait_for(lock, std::chrono::milliseconds(300), [&] { return changes_.size() != seen; })) {
                break;
            }
        }
        changes_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<FileTreeChange> changes_;
};

bool names(const FileTreeChange& change, const FileTreeFolder& folder) {
    const auto* folders = std::get_if<FileTreeChange::Folders>(&change.value);
    return folders && std::find(folders->folders.begin(), folders->folders.end(), folder) != folders->folders.end();
}

bool isAll(const FileTreeChange& change) { return std::holds_alternative<FileTreeChange::All>(change.value); }

TEST(FileTreeEventStreamTest, ABatchNamesEachKnownFolderOnceOrEverythingWhenEventsWereLost) {
    const std::unordered_map<int, FileTreeFolder> folders{{1, {1, FilePath()}}, {2, {1, pathOf({"a"})}},
                                                          {3, {7, pathOf({"b", "c"})}}};
    const std::unordered_map<int, bool> tops{{1, true}};
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::optional<FileTreeChange> expected;
    };
    const std::vector<Case> cases{
        {"one folder named three times", {{2, IN_CREATE}, {2, IN_MODIFY}, {2, IN_DELETE}},
         FileTreeChange::ofFolders({{1, pathOf({"a"})}})},
        {"an overflow beside a folder", {{2, IN_CREATE}, {-1, IN_Q_OVERFLOW}}, FileTreeChange::all()},
        {"a watched top moved away", {{1, IN_MOVE_SELF}}, FileTreeChange::all()},
        {"a followed folder removed", {{3, IN_DELETE_SELF}}, FileTreeChange::ofFolders({{7, pathOf({"b", "c"})}})},
        {"only unknown watches", {{9, IN_CREATE}, {10, IN_DELETE}}, std::nullopt},
        {"only the end of a watch", {{2, IN_IGNORED}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTreeEventStream::changeOf(c.events, folders, tops), c.expected) << c.what;
    }
    const std::vector<Event> two{{1, IN_ATTRIB}, {3, IN_MOVED_TO}};
    const auto change = FileTreeEventStream::changeOf(two, folders, tops);
    ASSERT_TRUE(change);
    EXPECT_TRUE(names(*change, {1, FilePath()}));
    EXPECT_TRUE(names(*change, {7, pathOf({"b", "c"})}));
}

struct TreeFixture : ::testing::Test {
    testing::TemporaryFolder folder;
    fs::path home = folder.path() / "home";
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::unique_ptr<PosixFileTree> tree;

    void SetUp() override {
        fs::create_directories(home / "a");
        fs::create_directories(home / "b");
        fs::create_directories(home / "c");
        PosixFileTree::Options options;
        options.homeTrash = folder.path() / "Trash";
        options.maximumWatchedFolders = 2;
        tree = std::make_unique<PosixFileTree>(*log, home, std::move(options));
    }
    FileTreeLocation at(const std::string& name) {
        return {FileTreeVolume::homeID, pathOf({name}), testing::inodeOf(home / name)};
    }
    FileTreeVolume homeVolume() { return tree->volumes(false).front(); }
};

TEST_F(TreeFixture, AChangeInTheTopOrInAListedFolderIsReportedAsThatFolder) {
    Changes changes;
    auto watch = tree->watch({homeVolume()}, changes.handler());
    writeFile(home / "top.txt", "x");
    EXPECT_TRUE(changes.waitFor([](const auto& c) { return names(c, {1, FilePath()}); }));

    EXPECT_TRUE(watch->follow(at("a")));
    changes.clearOnceQuiet();
    writeFile(home / "a" / "inside.txt", "y");
    EXPECT_TRUE(changes.waitFor([](const auto& c) { return names(c, {1, pathOf({"a"})}); }));
    EXPECT_FALSE(changes.waitFor([](const auto& c) { return names(c, {1, FilePath()}); }))
        << "a change inside a folder is not a change of the folder above";
    watch->cancel();
}

TEST_F(TreeFixture, FollowingMoreFoldersThanTheBoundReportsEverythingAndStartsAfresh) {
    Changes changes;
    auto watch = tree->watch({homeVolume()}, changes.handler());
    auto* stream = dynamic_cast<FileTreeEventStream*>(watch.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(watch->follow(at("a")));
    EXPECT_TRUE(watch->follow(at("b")));
    EXPECT_TRUE(watch->follow(at("a")));
    EXPECT_EQ(stream->watchedFolders(), 3u);
    EXPECT_TRUE(changes.all().empty());
    EXPECT_TRUE(watch->follow(at("c")));
    EXPECT_EQ(stream->watchedFolders(), 2u) << "the top and the newest folder";
    EXPECT_TRUE(changes.waitFor(isAll));
    changes.clear();
    writeFile(home / "c" / "new", "z");
    EXPECT_TRUE(changes.waitFor([](const auto& c) { return names(c, {1, pathOf({"c"})}); }));
}

// A watch opens what it follows as a request would: never into data kept out, never a folder the
// computer did not see there, and it still does once the tree that made it is gone.
TEST_F(TreeFixture, AWatchFollowsOnlyFoldersARequestCouldEnterAndOutlivesItsTree) {
    fs::create_directories(home / ".var" / "app" / "org.example.Chat");
    fs::create_directories(home / "d");
    Changes changes;
    auto watch = tree->watch({homeVolume()}, changes.handler());
    const FileTreeLocation keptOut{FileTreeVolume::homeID, pathOf({".var", "app", "org.example.Chat"}),
                                   testing::inodeOf(home / ".var" / "app" / "org.example.Chat")};
    EXPECT_FALSE(watch->follow(keptOut));
    EXPECT_FALSE(watch->follow({FileTreeVolume::homeID, pathOf({"a"}), testing::inodeOf(home / "b")}))
        << "another folder than the one the computer saw there";
    EXPECT_FALSE(watch->follow({FileTreeVolume::homeID, pathOf({"gone"}), 12345}));
    EXPECT_FALSE(watch->follow({42, pathOf({"a"}), testing::inodeOf(home / "a")})) << "a volume not watched";
    EXPECT_TRUE(watch->follow({FileTreeVolume::homeID, FilePath(), 0})) << "the top is always followed";
    const auto d = at("d");
    tree.reset();
    EXPECT_TRUE(watch->follow(d));
    changes.clearOnceQuiet();
    writeFile(home / ".var" / "app" / "org.example.Chat" / "secret", "s");
    writeFile(home / "a" / "unlisted", "u");
    writeFile(home / "d" / "listed", "l");
    EXPECT_TRUE(changes.waitFor([](const auto& c) { return names(c, {1, pathOf({"d"})}); }));
    for (const auto& change : changes.all()) {
        EXPECT_FALSE(names(change, {1, pathOf({".var", "app", "org.example.Chat"})})) << "a kept-out folder reported";
        EXPECT_FALSE(names(change, {1, pathOf({"a"})})) << "a folder never followed reported";
    }
    watch->cancel();
    EXPECT_FALSE(watch->follow(d)) << "after the cancel";
}

TEST_F(TreeFixture, ACancelledWatchOrOneOfUnknownVolumesReportsNothing) {
    Changes changes;
    auto unknown = tree->watch({FileTreeVolume{.id = 99, .name = "gone"}}, changes.handler());
    auto watch = tree->watch({homeVolume()}, changes.handler());
    watch->cancel();
    watch->cancel();
    writeFile(home / "after.txt", "x");
    EXPECT_FALSE(changes.waitFor([](const auto&) { return true; }));
}

TEST_F(TreeFixture, VolumeOneIsTheHomeFolderAndUnknownVolumesAreNotFound) {
    writeFile(home / "note.txt", "hello");
    const auto items = tree->list({FileTreeVolume::homeID, FilePath(), 0});
    EXPECT_EQ(items.size(), 4u);
    try {
        tree->list({5, FilePath(), 0});
        FAIL() << "volume 5 was never reported";
    } catch (const FileTreeFailure& failure) {
        EXPECT_EQ(failure.outcome(), FileRequestOutcome::notFound);
    }
    const auto volumes = tree->volumes(false);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].id, FileTreeVolume::homeID);
    EXPECT_EQ(volumes[0].name, "home");
    EXPECT_GT(volumes[0].capacity, 0u);
}

TEST_F(TreeFixture, TheGuardedFolderReadCountsTheFoldersThatOpened) {
    fs::create_directories(home / "Desktop");
    fs::create_directories(home / "Downloads");
    tree->readGuardedFolders(false);
    EXPECT_TRUE(log->contains("Read the shared folders the desktop guards: 2 of 3 open"));
}

TEST_F(TreeFixture, TrashMovesTheItemIntoTheGivenTrash) {
    writeFile(home / "old.txt", "bye");
    tree->trash(at("old.txt"), std::nullopt);
    EXPECT_FALSE(fs::exists(home / "old.txt"));
    EXPECT_TRUE(fs::exists(folder.path() / "Trash" / "files" / "old.txt"));
}

} // namespace
} // namespace ov::file_tree_event_stream_test
