/*
 * Tests how kernel file events and mount changes become notes about followed folders, at two
 * levels. The first tests hand made-up inotify events and mounted-over places straight to
 * FileTreeWatchedFolders and compare the batch it returns: the change, the watches to drop and the
 * folders to open afresh. The fixture tests run a PosixFileTree on a temporary home folder, where
 * real file operations come back through a watch's handler into a Changes collector that the test
 * thread waits on. Since one step may be reported in several batches, those tests let the
 * collector fall quiet and clear it before a step whose own note matters. Scenarios that mount
 * something run in a child process with a mount namespace of its own, and kernel limits are
 * imitated by an Inotify subclass.
 */
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/files/FileTreeEventStream.h"
#include "platform/files/FileTreeTestSupport.h"
#include "platform/files/PosixFileTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include <cstdio>
#include <cstdlib>
#include <set>

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The handler keeps a bare pointer to this object, so the object must outlive every call to
    // it. The tests declare their Changes before the watch, which makes the watch go first at the
    // end of the scope.
    FileTreeAccess::ChangeHandler handler() {
        return [this](const FileTreeChange& change) {
            const std::lock_guard lock(mutex_);
            changes_.push_back(change);
            arrived_.notify_all();
        };
    }
    /// Waits up to 2 s for a change that satisfies `wanted`.
    bool waitFor(const std::function<bool(const FileTreeChange&)>& wanted) {
        // Looks at everything collected since the last clear, so a change that came before the
        // call counts and returns at once. False comes only after the full 2 s, which is what each
        // expected absence in these tests costs.
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(2), [&] {
            return std::any_of(changes_.begin(), changes_.end(), wanted);
        });
    }
    // Returns a copy made under the lock, so a test can walk through it while the handler goes on
    // adding.
    std::vector<FileTreeChange> all() {
        const std::lock_guard lock(mutex_);
        return changes_;
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        changes_.clear();
    }
    /// Returns once nothing more has come for 300 ms.
    void waitUntilQuiet() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Each round compares with the count at its own start, so any arrival starts the 300
            // ms again: with changes 200 ms and 400 ms after the call, it returns at about 700 ms.
            // The wait gives up the lock, which lets the handler add meanwhile.
            const auto seen = changes_.size();
            if (!arrived_.wait_for(lock, std::chrono::milliseconds(300), [&] { return changes_.size() != seen; })) {
                return;
            }
        }
    }
    /// Clears what arrived once nothing more has come for 300 ms: one write can arrive as several
    /// batches, and a late one must not count as the next step's change.
    void clearOnceQuiet() {
        waitUntilQuiet();
        clear();
    }

private:
    // Guards changes_, which the handler fills on another thread than the one that reads and
    // clears it.
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<FileTreeChange> changes_;
};

// A change that says everything changed names no folder here, so a test that waits for a folder is
// not satisfied by the coarser report.
bool names(const FileTreeChange& change, const FileTreeFolder& folder) {
    const auto* folders = std::get_if<FileTreeChange::Folders>(&change.value);
    return folders && std::find(folders->folders.begin(), folders->folders.end(), folder) != folders->folders.end();
}

// Holds for a report of everything with or without a refusal in it; the test of the limits looks
// at the refusal itself.
bool isAll(const FileTreeChange& change) { return std::holds_alternative<FileTreeChange::All>(change.value); }

/// Watch 1 is the top of volume 1, 2 its folder a, 3 the folder b/c of volume 7.
FileTreeWatchedFolders someFolders() {
    // Built anew for each case, because taking a batch alters what the object knows: names move,
    // watches go and places start to be waited for.
    FileTreeWatchedFolders folders;
    // The top is registered by a call of its own because its loss means more: a move of watch 1
    // reports everything, a move of watch 2 just its folders.
    folders.watchTop(1, {1, FilePath()});
    folders.watch(2, {1, pathOf({"a"})});
    folders.watch(3, {7, pathOf({"b", "c"})});
    return folders;
}

TEST(FileTreeEventStreamTest, ABatchNamesEachKnownFolderOnceOrEverythingWhenEventsWereLost) {
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::optional<FileTreeChange> expected;
    };
    // An event is written as watch, mask, rename cookie and name, the last two left out where they
    // play no part. Three events on watch 2 must give a list with a in it once, since the whole
    // list is compared. The kernel reports a queue overflow with watch -1; events were lost then,
    // so the folder beside it is swallowed by the report of everything. IN_IGNORED tells that a
    // watch ended, which is no change of content.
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
        auto folders = someFolders();
        EXPECT_EQ(folders.take(c.events).change, c.expected) << c.what;
    }
    // Two folders in one batch are looked up one by one rather than compared as a list, so their
    // order is left open.
    auto folders = someFolders();
    const std::vector<Event> two{{1, IN_ATTRIB}, {3, IN_MOVED_TO}};
    const auto change = folders.take(two).change;
    ASSERT_TRUE(change);
    EXPECT_TRUE(names(*change, {1, FilePath()}));
    EXPECT_TRUE(names(*change, {7, pathOf({"b", "c"})}));
}

// What the kernel says when a followed folder a (watch 2, with a/d followed as watch 4) is
// renamed, deleted or moved away: where its changes are named afterwards, which watches go and
// which folder made at a waited-for place is to be followed again.
TEST(FileTreeEventStreamTest, AFollowedFolderIsNamedWhereItIsAndItsOldPlaceIsWaitedFor) {
    const FileTreeFolder a{1, pathOf({"a"})};
    const FileTreeFolder ad{1, pathOf({"a", "d"})};
    const FileTreeFolder old{1, pathOf({"a-old"})};
    const FileTreeFolder oldd{1, pathOf({"a-old", "d"})};
    struct Case {
        const char* what;
        std::vector<Event> events;
        // Watches the batch asks the caller to remove. A watch the kernel has already ended, told
        // by IN_IGNORED, is not among them.
        std::vector<int> unwatched;
        /// Then: where a change seen by watch 2 is named, if anywhere.
        std::optional<FileTreeFolder> watch2;
        // Of the four places a, a/d, a-old and a-old/d, those waited for afterwards; the others
        // must not be.
        std::vector<FileTreeFolder> waited;
    };
    // The cookie pairs the two halves of a rename. In the first row cookie 9 joins a to a-old, so
    // watches 2 and 4 stay under new names and both old places are waited for. In the second no
    // IN_MOVED_TO carries cookie 9, so the folder left the watched area and watches 2 and 4 must
    // go. In the third the kernel itself ended watch 2, and a/d is not waited for because nothing
    // in the batch speaks of watch 4. In the last, cookies 9 and 10 lead back to a.
    const std::vector<Case> cases{
        {"renamed within the top",
         {{1, IN_MOVED_FROM | IN_ISDIR, 9, "a"}, {1, IN_MOVED_TO | IN_ISDIR, 9, "a-old"}, {2, IN_MOVE_SELF}},
         {}, old, {a, ad}},
        {"moved out of sight", {{1, IN_MOVED_FROM | IN_ISDIR, 9, "a"}, {2, IN_MOVE_SELF}}, {2, 4}, std::nullopt, {a, ad}},
        {"deleted", {{2, IN_DELETE_SELF}, {2, IN_IGNORED}, {1, IN_DELETE | IN_ISDIR, 0, "a"}}, {}, std::nullopt, {a}},
        {"renamed away and back", {{1, IN_MOVED_FROM | IN_ISDIR, 9, "a"}, {1, IN_MOVED_TO | IN_ISDIR, 9, "a-old"},
                                   {2, IN_MOVE_SELF}, {1, IN_MOVED_FROM | IN_ISDIR, 10, "a-old"},
                                   {1, IN_MOVED_TO | IN_ISDIR, 10, "a"}, {2, IN_MOVE_SELF}},
         {}, a, {old, oldd}},
    };
    for (const auto& c : cases) {
        auto folders = someFolders();
        folders.watch(4, ad);
        const auto batch = folders.take(c.events);
        // The size together with the membership checks below compares the two lists whatever their
        // order.
        EXPECT_EQ(batch.unwatch.size(), c.unwatched.size()) << c.what;
        for (const int watch : c.unwatched) {
            EXPECT_NE(std::find(batch.unwatch.begin(), batch.unwatch.end(), watch), batch.unwatch.end()) << c.what;
        }
        // A probe: an ordinary event on watch 2 in a later batch shows under which name the object
        // now keeps that watch, or that it has let it go.
        const std::vector<Event> later{{2, IN_CREATE}};
        const auto named = folders.take(later).change;
        EXPECT_EQ(named, c.watch2 ? std::optional(FileTreeChange::ofFolders({*c.watch2})) : std::nullopt) << c.what;
        // All four places are asked about, so a place wrongly waited for fails the row as much as
        // a missing one.
        for (const auto& folder : {a, ad, old, oldd}) {
            const bool waited = std::find(c.waited.begin(), c.waited.end(), folder) != c.waited.end();
            EXPECT_EQ(folders.isWaitedFor(folder), waited) << c.what;
        }
        // After the rename away and back, a stands at its own place again, so there is nothing to
        // make again in that row.
        if (!folders.isWaitedFor(a)) {
            continue;
        }
        // A folder made again at a's place, by creation or by a rename into it.
        for (const std::uint32_t mask : {IN_CREATE | IN_ISDIR, IN_MOVED_TO | IN_ISDIR}) {
            const std::vector<Event> made{{1, mask, 11, "a"}};
            // Both masks give the same answer one after the other: reporting a as remade does not
            // end the wait for it. The wait ends when a watch is registered for the place, as
            // watch 5 is below.
            EXPECT_EQ(folders.take(made).remade, std::vector<FileTreeFolder>{a}) << c.what;
        }
        // The mask lacks IN_ISDIR, which is how the kernel marks an event about a directory.
        const std::vector<Event> file{{1, IN_CREATE, 0, "a"}};
        EXPECT_TRUE(folders.take(file).remade.empty()) << c.what << ": a file made there is no folder";
        EXPECT_TRUE(folders.watch(5, a).empty());
        EXPECT_FALSE(folders.isWaitedFor(a));
        const bool dWaited = std::find(c.waited.begin(), c.waited.end(), ad) != c.waited.end();
        // Once a is followed again, what was followed beneath it may be there too. The call lists
        // those places: a/d after the rename and after the move out of sight, nothing after the
        // deletion, where a/d was not waited for.
        EXPECT_EQ(folders.waitedForIn(a), dWaited ? std::vector<FileTreeFolder>{ad} : std::vector<FileTreeFolder>{})
            << c.what;
    }
}

// A folder nobody follows that holds a followed one, x/y (watch 5): renamed within sight, x/y is
// named where it went; moved out of sight, x/y changed and is waited for.
TEST(FileTreeEventStreamTest, AFollowedFolderGoesWhereTheFolderHoldingItGoes) {
    const FileTreeFolder xy{1, pathOf({"x", "y"})};
    const FileTreeFolder zy{1, pathOf({"z", "y"})};
    const std::vector<Event> later{{5, IN_CREATE}};
    {
        auto folders = someFolders();
        folders.watch(5, xy);
        // Nobody watches x itself, so the rename shows just as two events of the top, joined by
        // cookie 12. The leading x of x/y is exchanged for z, and watch 5 goes on as z/y.
        const std::vector<Event> renamed{{1, IN_MOVED_FROM | IN_ISDIR, 12, "x"}, {1, IN_MOVED_TO | IN_ISDIR, 12, "z"}};
        EXPECT_TRUE(folders.take(renamed).unwatch.empty());
        EXPECT_EQ(folders.take(later).change, FileTreeChange::ofFolders({zy}));
        EXPECT_TRUE(folders.isWaitedFor(xy));
    }
    {
        auto folders = someFolders();
        folders.watch(5, xy);
        // With no second half for cookie 12, x has gone where no watch sees it. An inotify watch
        // sticks to the folder and not to its path, so watch 5 would go on reporting from outside
        // and has to be removed.
        const std::vector<Event> away{{1, IN_MOVED_FROM | IN_ISDIR, 12, "x"}};
        const auto batch = folders.take(away);
        EXPECT_EQ(batch.unwatch, std::vector<int>{5});
        ASSERT_TRUE(batch.change);
        EXPECT_TRUE(names(*batch.change, xy));
        EXPECT_TRUE(folders.isWaitedFor(xy));
        // Events of watch 5 may already be queued when its removal is asked for, so a late one
        // must name nothing.
        EXPECT_EQ(folders.take(later).change, std::nullopt);
    }
}

// An unmount the kernel tells a watch of, and places the mount table says changed, with a (watch
// 2) and a/d (watch 4) followed on volume 1: which folders change, which watches go and which
// places are opened afresh.
TEST(FileTreeEventStreamTest, AMountOrUnmountAtAFollowedFolderIsItsChangeAndItIsOpenedAfresh) {
    const FileTreeFolder top{1, FilePath()};
    const FileTreeFolder a{1, pathOf({"a"})};
    const FileTreeFolder ad{1, pathOf({"a", "d"})};
    const FileTreeFolder x{1, pathOf({"x"})};
    using Folders = std::vector<FileTreeFolder>;
    struct Case {
        const char* what;
        std::vector<Event> events;
        // Places reported as mounted over or unmounted. They are used when a row has no events; a
        // row gives one or the other.
        Folders places;
        std::optional<FileTreeChange> change;
        // Sorted by number, as the batch's list is before the comparison.
        std::vector<int> unwatched;
        // Followed folders to open afresh at their places, the shallower first.
        Folders remade;
        /// Volumes whose top is to be watched afresh.
        std::vector<std::uint32_t> tops = {};
    };
    // An unmount ends the kernel's watches by itself, so those rows ask for no removal, and a is
    // opened afresh when IN_IGNORED tells that its watch is over. A mount leaves the covered
    // watches alive on the hidden folders, so they must be removed: over a these are 2 and 4, over
    // a/d just 4. The folder above a mounted place changes too, which is why the top is named
    // beside a and a/d. Over the top itself everything changed, and volume 1 is listed for a new
    // top watch.
    const std::vector<Case> cases{
        {"a's file system unmounted", {{2, IN_UNMOUNT}, {2, IN_IGNORED}}, {}, FileTreeChange::ofFolders({a}), {}, {a}},
        {"the end of a's watch in a later batch", {{2, IN_UNMOUNT}}, {}, FileTreeChange::ofFolders({a}), {}, {}, {}},
        {"the top's file system unmounted", {{1, IN_UNMOUNT}, {1, IN_IGNORED}}, {}, FileTreeChange::all(), {}, {}, {}},
        {"a mounted over", {}, {a}, FileTreeChange::ofFolders({top, a, ad}), {2, 4}, {a, ad}, {}},
        {"a/d mounted over", {}, {ad}, FileTreeChange::ofFolders({a, ad}), {4}, {ad}, {}},
        {"a folder nobody follows mounted over", {}, {x}, FileTreeChange::ofFolders({top}), {}, {}, {}},
        {"the top mounted over", {}, {top}, FileTreeChange::all(), {2, 4}, {a, ad}, {1}},
        {"a place on another volume", {}, {{3, pathOf({"a"})}}, std::nullopt, {}, {}, {}},
    };
    // Orders folders by the depth of their path: top 0, a 1, a/d 2. No expected list here has two
    // folders of equal depth, so the order is settled. A report of everything or no change passes
    // through as it is.
    const auto sorted = [](std::optional<FileTreeChange> change) {
        if (change) {
            if (auto* folders = std::get_if<FileTreeChange::Folders>(&change->value)) {
                std::sort(folders->folders.begin(), folders->folders.end(), [](const auto& l, const auto& r) {
                    return l.path.names().size() < r.path.names().size();
                });
            }
        }
        return change;
    };
    for (const auto& c : cases) {
        auto folders = someFolders();
        folders.watch(4, ad);
        // The two sources of news, the inotify queue and the mount table, have separate entry
        // points that return the same kind of batch.
        auto batch = c.events.empty() ? folders.mountsChanged(c.places) : folders.take(c.events);
        EXPECT_EQ(sorted(batch.change), c.change) << c.what;
        std::sort(batch.unwatch.begin(), batch.unwatch.end());
        EXPECT_EQ(batch.unwatch, c.unwatched) << c.what;
        std::sort(batch.remade.begin(), batch.remade.end(),
                  [](const auto& l, const auto& r) { return l.path.names().size() < r.path.names().size(); });
        EXPECT_EQ(batch.remade, c.remade) << c.what;
        EXPECT_EQ(batch.tops, c.tops) << c.what;
    }
    // The object must remember the unmount from one batch to the next: IN_UNMOUNT alone reopens
    // nothing, and the IN_IGNORED that follows in another batch brings a back as remade.
    auto folders = someFolders();
    const std::vector<Event> unmounted{{2, IN_UNMOUNT}};
    const std::vector<Event> ended{{2, IN_IGNORED}};
    folders.take(unmounted);
    EXPECT_EQ(folders.take(ended).remade, Folders{a}) << "the end of the watch comes in the next batch";
}

// One folder under two names, a and c of volume 1 (c bound onto a), which inotify gives one watch
// (2): what each name is told, which watches go, and how many watches stay.
TEST(FileTreeEventStreamTest, AWatchUnderTwoNamesIsNotedUnderEachAndStaysWhileANameHoldsIt) {
    const FileTreeFolder top{1, FilePath()};
    const FileTreeFolder a{1, pathOf({"a"})};
    const FileTreeFolder c{1, pathOf({"c"})};
    using Folders = std::vector<FileTreeFolder>;
    struct Case {
        const char* what;
        std::vector<Event> events;
        Folders places;
        std::optional<FileTreeChange> change;
        std::vector<int> unwatched;
        // Of the names a and c, those whose place has lost its watch; the other must not be waited
        // for.
        Folders waitedFor;
        // The start is three watches, and c adds none because it shares watch 2. So 3 means that
        // watch 2 stayed and 2 that it went.
        std::size_t watchesLeft;
    };
    // Unbinding c takes one name off watch 2, which stays for a, so nothing is removed. When both
    // names are mounted over, the last holder is gone and watch 2 goes. A move of the folder
    // itself with no rename pair costs both names their watch. After IN_IGNORED the kernel has
    // dropped the watch already: one watch fewer, yet none to remove and no change to report.
    const std::vector<Case> cases{
        {"a file written in it", {{2, IN_CLOSE_WRITE, 0, "f"}}, {}, FileTreeChange::ofFolders({a, c}), {}, {}, 3},
        {"c unbound", {}, {c}, FileTreeChange::ofFolders({top, c}), {}, {c}, 3},
        {"a and c both mounted over", {}, {a, c}, FileTreeChange::ofFolders({top, a, c}), {2}, {a, c}, 2},
        {"its folder moved out of sight", {{2, IN_MOVE_SELF}}, {}, FileTreeChange::ofFolders({a, c}), {2}, {a, c}, 2},
        {"its watch ended", {{2, IN_IGNORED}}, {}, std::nullopt, {}, {a, c}, 2},
    };
    // The depth would not order a and c, which are both one level down, so the joined path is the
    // key: the top gives an empty string, then come "/a" and "/c".
    const auto sorted = [](std::optional<FileTreeChange> change) {
        if (change) {
            if (auto* folders = std::get_if<FileTreeChange::Folders>(&change->value)) {
                const auto key = [](const FileTreeFolder& folder) {
                    std::string joined;
                    for (const auto& name : folder.path.names()) {
                        joined += "/" + name.rawValue();
                    }
                    return joined;
                };
                std::sort(folders->folders.begin(), folders->folders.end(),
                          [&](const auto& l, const auto& r) { return key(l) < key(r); });
            }
        }
        return change;
    };
    for (const auto& row : cases) {
        auto folders = someFolders();
        // inotify returns the watch it already has when the same folder is added through another
        // path. A second call with number 2 must therefore add the name c and not replace a.
        EXPECT_TRUE(folders.watch(2, c).empty()) << row.what;
        auto batch = row.events.empty() ? folders.mountsChanged(row.places) : folders.take(row.events);
        EXPECT_EQ(sorted(batch.change), row.change) << row.what;
        EXPECT_EQ(batch.unwatch, row.unwatched) << row.what;
        for (const auto& name : {a, c}) {
            const bool waited = std::find(row.waitedFor.begin(), row.waitedFor.end(), name) != row.waitedFor.end();
            EXPECT_EQ(folders.isWaitedFor(name), waited) << row.what;
            // Followed and waited for are not opposites: a name stays followed while its place is
            // empty or covered, and that is what lets it be picked up again later.
            EXPECT_TRUE(folders.isFollowed(name)) << row.what;
        }
        EXPECT_EQ(folders.watches(), row.watchesLeft) << row.what;
    }
    // Another folder standing at a now takes its name; the watch stays for c.
    auto folders = someFolders();
    folders.watch(2, c);
    // The name a moves from watch 2 to watch 5. Watch 2 still has c, so it is not given back, and
    // its next event must name c alone.
    EXPECT_TRUE(folders.watch(5, a).empty());
    EXPECT_EQ(folders.take(std::vector<Event>{{2, IN_CLOSE_WRITE, 0, "f"}}).change, FileTreeChange::ofFolders({c}));

    // A folder followed beneath it (watch 4) renamed within it: named where it went under each name.
    auto renamed = someFolders();
    renamed.watch(2, c);
    // Watch 4 has two names as well, since a/d and c/d are the same folder seen through both names
    // of its parent.
    renamed.watch(4, {1, pathOf({"a", "d"})});
    renamed.watch(4, {1, pathOf({"c", "d"})});
    // The kernel tells the rename once, on watch 2, with the bare names d and e. It has to be
    // applied under both names of watch 2: a/d becomes a/e and c/d becomes c/e.
    const auto batch = renamed.take(std::vector<Event>{
        {2, IN_MOVED_FROM | IN_ISDIR, 9, "d"}, {2, IN_MOVED_TO | IN_ISDIR, 9, "e"}, {4, IN_MOVE_SELF}});
    EXPECT_TRUE(batch.unwatch.empty());
    for (const auto* name : {"a", "c"}) {
        EXPECT_TRUE(renamed.isFollowed({1, pathOf({name, "e"})}) && !renamed.isWaitedFor({1, pathOf({name, "e"})}))
            << name << "/e";
        // The old places stay waited for although the folder lives on as e, so a new d made there
        // is followed too.
        EXPECT_TRUE(renamed.isWaitedFor({1, pathOf({name, "d"})})) << name << "/d";
    }
}

// The members are built in this order and destroyed in reverse: the temporary folder comes first
// because home lies in it, and the tree comes last because it is handed the log. The Trash and the
// folder "away" of some tests lie beside home, on the same file system but outside the watched
// volume.
struct TreeFixture : ::testing::Test {
    testing::TemporaryFolder folder;
    fs::path home = folder.path() / "home";
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::unique_ptr<PosixFileTree> tree;

    // Also called by hand by a test that starts each of its cases on a fresh home, so it must work
    // after home was removed and while an older tree is still held.
    void SetUp() override {
        fs::create_directories(home / "a");
        fs::create_directories(home / "b");
        fs::create_directories(home / "c");
        PosixFileTree::Options options;
        options.homeTrash = folder.path() / "Trash";
        // The bound leaves out the top: with a and b followed, three folders are watched and the
        // bound is not yet passed.
        options.maximumWatchedFolders = 2;
        tree = std::make_unique<PosixFileTree>(*log, home, std::move(options));
    }
    // Reads the inode number at the moment of the call, so the item must exist then, and a
    // location taken before a folder was replaced stands for the old folder.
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
    // Removes the note about top.txt, which would otherwise satisfy the check below that the top
    // is not named.
    changes.clearOnceQuiet();
    writeFile(home / "a" / "inside.txt", "y");
    EXPECT_TRUE(changes.waitFor([](const auto& c) { return names(c, {1, pathOf({"a"})}); }));
    // Nothing was cleared after the write into a, so this covers what that write caused as well as
    // the next 2 s.
    EXPECT_FALSE(changes.waitFor([](const auto& c) { return names(c, {1, FilePath()}); }))
        << "a change inside a folder is not a change of the folder above";
    watch->cancel();
}

TEST_F(TreeFixture, FollowingMoreFoldersThanTheBoundReportsEverythingAndStartsAfresh) {
    Changes changes;
    auto watch = tree->watch({homeVolume()}, changes.handler());
    // The count of watched folders is not reached through the general watch type, so the test
    // needs the concrete one.
    auto* stream = dynamic_cast<FileTreeEventStream*>(watch.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(watch->follow(at("a")));
    EXPECT_TRUE(watch->follow(at("b")));
    // Following a folder twice must not take a second place: the count stays at the top, a and b,
    // and the bound of 2 is kept.
    EXPECT_TRUE(watch->follow(at("a")));
    EXPECT_EQ(stream->watchedFolders(), 3u);
    EXPECT_TRUE(changes.all().empty());
    // The third folder passes the bound of 2. The call still succeeds: a and b are let go, c is
    // followed, and since changes in a and b would now go unseen, everything is reported.
    EXPECT_TRUE(watch->follow(at("c")));
    EXPECT_EQ(stream->watchedFolders(), 2u) << "the top and the newest folder";
    EXPECT_TRUE(changes.waitFor(isAll));
    changes.clear();
    // Shows that the folder that passed the bound is really watched after the fresh start and not
    // just counted.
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
    // The path is right but the inode number is b's. Following compares the two, so a folder put
    // in another's place is not taken for it.
    EXPECT_FALSE(watch->follow({FileTreeVolume::homeID, pathOf({"a"}), testing::inodeOf(home / "b")}))
        << "another folder than the one the computer saw there";
    EXPECT_FALSE(watch->follow({FileTreeVolume::homeID, pathOf({"gone"}), 12345}));
    EXPECT_FALSE(watch->follow({42, pathOf({"a"}), testing::inodeOf(home / "a")})) << "a volume not watched";
    // The empty path with inode number 0 stands for the top, so no inode check can apply to it.
    EXPECT_TRUE(watch->follow({FileTreeVolume::homeID, FilePath(), 0})) << "the top is always followed";
    const auto d = at("d");
    // From here on the watch has to work with what it holds itself, for opening d as well as for
    // reporting.
    tree.reset();
    EXPECT_TRUE(watch->follow(d));
    changes.clearOnceQuiet();
    writeFile(home / ".var" / "app" / "org.example.Chat" / "secret", "s");
    writeFile(home / "a" / "unlisted", "u");
    // The followed folder is written last. inotify keeps the order of events within an instance,
    // so a wrong note about the two earlier writes would have been queued ahead of the one the
    // test waits for.
    writeFile(home / "d" / "listed", "l");
    EXPECT_TRUE(changes.waitFor([](const auto& c) { return names(c, {1, pathOf({"d"})}); }));
    for (const auto& change : changes.all()) {
        EXPECT_FALSE(names(change, {1, pathOf({".var", "app", "org.example.Chat"})})) << "a kept-out folder reported";
        EXPECT_FALSE(names(change, {1, pathOf({"a"})})) << "a folder never followed reported";
    }
    watch->cancel();
    EXPECT_FALSE(watch->follow(d)) << "after the cancel";
}

// Editors, sync tools and checkouts save a folder by renaming it away and making it again; people
// delete folders and make them again, or move them out and back.
TEST_F(TreeFixture, AFollowedFolderMadeAgainAtItsPlaceIsFollowedAgainAndARenamedOneIsNamedWhereItIs) {
    Changes changes;
    auto watch = tree->watch({homeVolume()}, changes.handler());
    ASSERT_TRUE(watch->follow(at("a")));
    const FileTreeFolder a{1, pathOf({"a"})};
    const auto namesA = [&](const FileTreeChange& c) { return names(c, a); };
    // Proves that the folder now at a is watched, which its announcement alone would not. The
    // clear keeps that announcement from counting, and the step in the file name makes the write
    // create a new entry each time.
    const auto aIsFollowed = [&](const std::string& step) {
        changes.clearOnceQuiet();
        writeFile(home / "a" / ("after " + step), "x");
        EXPECT_TRUE(changes.waitFor(namesA)) << step << ": a change in the new a";
    };

    // The watch goes along with the renamed folder, so the old place a has none until a new folder
    // appears there. The top's watch is what notices that.
    fs::rename(home / "a", home / "a-old");
    changes.clearOnceQuiet();
    fs::create_directory(home / "a");
    EXPECT_TRUE(changes.waitFor(namesA)) << "the new a is announced";
    aIsFollowed("renaming");
    changes.clearOnceQuiet();
    writeFile(home / "a-old" / "inside", "y");
    // Two watches exist now, one on a-old and one on the new a. A write into the first must not be
    // credited to the second.
    ASSERT_FALSE(changes.waitFor(namesA)) << "a change in the renamed folder is named by its old name";

    // This time the folder itself ends, and the kernel's watch with it, instead of living on under
    // another name.
    fs::remove_all(home / "a");
    changes.clearOnceQuiet();
    fs::create_directory(home / "a");
    EXPECT_TRUE(changes.waitFor(namesA)) << "the remade a is announced";
    aIsFollowed("deleting");

    // The target lies outside home, so the top sees the move away but no arrival. The folder keeps
    // its inode, and a watch left on it would still report the write below.
    fs::rename(home / "a", folder.path() / "away");
    changes.clearOnceQuiet();
    writeFile(folder.path() / "away" / "outside", "o");
    EXPECT_FALSE(changes.waitFor(namesA)) << "a change outside the shared volumes is reported";
    // A folder that comes back shows as moved into the waited-for place, not as created there, and
    // must be picked up just the same.
    fs::rename(folder.path() / "away", home / "a");
    EXPECT_TRUE(changes.waitFor(namesA)) << "a moved back is announced";
    aIsFollowed("moving out and back");
    watch->cancel();
}

/// Where a change written into `where` is named: whether a note names `folder` within 2 s.
bool isNamedAs(Changes& changes, const fs::path& where, const FileTreeFolder& folder, const std::string& file) {
    // Without this clear a note from an earlier step could answer for this write. When the answer
    // is no, the call takes the full 2 s after the quiet time.
    changes.clearOnceQuiet();
    writeFile(where / file, "x");
    return changes.waitFor([&](const FileTreeChange& c) { return names(c, folder); });
}

// Gives the first entry not listed in `besides`, or an empty path when there is none. The order of
// a directory walk is not fixed, so the answer is definite just where a single new entry can be
// there.
fs::path onlyEntryOf(const fs::path& folder, const std::set<fs::path>& besides = {}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!besides.contains(entry.path())) {
            return entry.path();
        }
    }
    return {};
}

// What people do with folders a computer shows: a followed folder's changes are named where it is
// and never as another folder's, however the folders around it were renamed before.
TEST_F(TreeFixture, AFollowedFolderIsNamedWhereItIsWhateverWasRenamedBefore) {
    struct Case {
        const char* what;
        // Gets a watch and a collector made for its row alone, with nothing followed yet but the
        // top.
        std::function<void(FileTreeWatch&, Changes&)> act;
    };
    const FileTreeFolder a{1, pathOf({"a"})};
    const FileTreeFolder photos{1, pathOf({"Photos"})};
    const std::vector<Case> cases{
        {"a followed folder to the Trash, then another folder renamed to its old name, twice",
         [&](FileTreeWatch& watch, Changes& changes) {
             ASSERT_TRUE(watch.follow(at("a")));
             const auto trashed = folder.path() / "Trash" / "files";
             // What earlier rounds left in the Trash, so that the folder trashed in this round can
             // be told from them.
             std::set<fs::path> before;
             for (const char* next : {"b", "c"}) {
                 // In the first round this is the original a, in the second the former b, which by
                 // then stands at a. The folder's inode is read anew each time.
                 tree->trash(at("a"), std::nullopt);
                 const auto now = onlyEntryOf(trashed, before);
                 ASSERT_FALSE(now.empty());
                 before.insert(now);
                 changes.clearOnceQuiet();
                 // No follow call is made for the folder that arrives: the place a is waited for
                 // since its folder went to the Trash, and the rename into it must be enough.
                 fs::rename(home / next, home / "a");
                 EXPECT_TRUE(changes.waitFor([&](const FileTreeChange& c) { return names(c, a); }))
                     << "the folder renamed to a is announced";
                 EXPECT_TRUE(isNamedAs(changes, home / "a", a, std::string("in a, once ") + next));
             }
             // Both trashed folders once stood at a and were watched there. If a watch had kept
             // the old name, writing into them would look like a change in the new a.
             for (const auto& old : before) {
                 EXPECT_FALSE(isNamedAs(changes, old, a, "in the Trash")) << old << " named as the new a";
             }
         }},
        {"\"untitled folder\" renamed, followed, then moved out",
         [&](FileTreeWatch& watch, Changes& changes) {
             fs::create_directory(home / "untitled folder");
             changes.clearOnceQuiet();
             // The rename happens before the folder is followed, so the watch must not tie the
             // later follow to the old name or to this finished rename.
             fs::rename(home / "untitled folder", home / "Photos");
             ASSERT_TRUE(watch.follow(at("Photos")));
             EXPECT_TRUE(isNamedAs(changes, home / "Photos", photos, "first"));
             fs::rename(home / "Photos", folder.path() / "away");
             EXPECT_FALSE(isNamedAs(changes, folder.path() / "away", photos, "outside"))
                 << "the move out is not noted";
             changes.clearOnceQuiet();
             // A new folder at Photos is a different one from the folder moved out, and it has to
             // be found without another follow call.
             fs::create_directory(home / "Photos");
             EXPECT_TRUE(changes.waitFor([&](const FileTreeChange& c) { return names(c, photos); }))
                 << "a new Photos is announced";
             EXPECT_TRUE(isNamedAs(changes, home / "Photos", photos, "in the new one"));
         }},
        {"a folder holding a followed one renamed",
         [&](FileTreeWatch& watch, Changes& changes) {
             fs::create_directories(home / "c" / "d");
             // Just c/d is followed and c is not, so the rename below reaches the watch through
             // the top.
             ASSERT_TRUE(watch.follow({FileTreeVolume::homeID, pathOf({"c", "d"}), testing::inodeOf(home / "c" / "d")}));
             fs::rename(home / "c", home / "e");
             EXPECT_TRUE(isNamedAs(changes, home / "e" / "d", {1, pathOf({"e", "d"})}, "inside"));
             // The same folder written into once more: its former path c/d must no longer be used
             // for it.
             EXPECT_FALSE(isNamedAs(changes, home / "e" / "d", {1, pathOf({"c", "d"})}, "again"));
         }},
        {"a folder holding a followed one moved out",
         [&](FileTreeWatch& watch, Changes& changes) {
             fs::create_directories(home / "c" / "d");
             const FileTreeFolder cd{1, pathOf({"c", "d"})};
             ASSERT_TRUE(watch.follow({FileTreeVolume::homeID, cd.path, testing::inodeOf(home / "c" / "d")}));
             changes.clearOnceQuiet();
             fs::rename(home / "c", folder.path() / "away");
             // c/d gets no event of its own when its parent moves, so this note must come from the
             // top's event about c.
             EXPECT_TRUE(changes.waitFor([&](const FileTreeChange& c) { return names(c, cd); })) << "the move is noted";
             EXPECT_FALSE(isNamedAs(changes, folder.path() / "away" / "d", cd, "outside"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A row starts from nothing: leftovers in home would change what the names stand for, and
        // a filled "away" would make the next rename onto it fail. SetUp then makes the folders
        // and a new tree, with new inode numbers read through at().
        fs::remove_all(home);
        fs::remove_all(folder.path() / "Trash");
        fs::remove_all(folder.path() / "away");
        SetUp();
        Changes changes;
        auto watch = tree->watch({homeVolume()}, changes.handler());
        c.act(*watch, changes);
        watch->cancel();
    }
}

/// Why this process cannot have a mount namespace of its own, none when it can: a child tries.
std::optional<std::string> mountNamespaceRefusal() {
    const pid_t child = ::fork();
    // The attempt is made in a child because a namespace, once left, is left for the rest of the
    // process. The child's exit status carries the answer, 0 for success or else the errno, and
    // _exit keeps it from running the parent's exit handlers or flushing its buffers.
    if (child == 0) {
        ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : errno);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return std::string("no child could try it");
    }
    // For example, a refusal with EPERM, which is 1 on Linux, comes back as status 1 and reads
    // "Operation not permitted".
    if (WEXITSTATUS(status) != 0) {
        return std::string("no mount namespace could be made: ") + std::strerror(WEXITSTATUS(status));
    }
    return std::nullopt;
}

/// In a death test's child (a fresh process with no other thread): gives the process a mount
/// namespace of its own, where the tmpfs `scenario` mounts is seen by no one else, runs it and ends
/// with 0 when it found nothing wrong, else with 1 after writing what it found.
[[noreturn]] void inMountNamespace(const std::function<std::string()>& scenario) {
    // A new namespace starts as a copy whose mounts may still be shared with the old one. Making
    // all of them private from the root down keeps the scenario's mounts from spreading back, and
    // is needed for MS_MOVE too, which the kernel refuses for a mount whose parent is shared.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::fprintf(stderr, "no mount namespace: %s\n", std::strerror(errno));
        std::_Exit(2);
    }
    const auto wrong = scenario();
    if (!wrong.empty()) {
        std::fprintf(stderr, "%s\n", wrong.c_str());
    }
    // _Exit is the end of the child, so the result has to be written before it. The parent accepts
    // status 0 alone; 1 for a finding and 2 for a failed setup both fail the test.
    std::_Exit(wrong.empty() ? 0 : 1);
}

// Another file system mounted over a followed folder, or over the folder holding it, and then
// unmounted: each time the folder's note comes and it is followed on what is there now.
TEST_F(TreeFixture, AFollowedFolderIsNotedAndFollowedAcrossAMountOverItAndItsUnmount) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root (in a mount namespace of the test's own): mounts over followed folders "
                        "are not checked";
    }
    // Being root is not enough: in a container root may lack the right to make a mount namespace,
    // so it is tried out.
    if (const auto refused = mountNamespaceRefusal()) {
        GTEST_SKIP() << *refused << ": mounts over followed folders are not checked";
    }
    // Each row runs in a fresh process, which alone may take a mount namespace of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        fs::path mountedOver;
        // The followed folder's path in parts, below home.
        std::vector<std::string> followed;
    };
    // In the second row b is mounted over while b/d is followed, so the followed folder vanishes
    // from view without anything happening at its own place.
    const std::vector<Case> cases{
        {"over the followed folder", home / "a", {"a"}},
        {"over the folder holding it", home / "b", {"b", "d"}},
    };
    for (const auto& c : cases) {
        fs::create_directories(home / "b" / "d");
        const FileTreeFolder followed{1, pathOf(c.followed)};
        // Becomes home/a in the first row and home/b/d in the second.
        fs::path inside = home;
        for (const auto& name : c.followed) {
            inside /= name;
        }
        // A failed system call ends the scenario with its reason. Failed expectations are gathered
        // in `wrong` instead, so one run tells about all of them.
        const auto scenario = [&]() -> std::string {
            Changes changes;
            auto watch = tree->watch({homeVolume()}, changes.handler());
            std::string wrong;
            const auto expect = [&](bool holds, const std::string& what) {
                if (!holds) {
                    wrong += what + "; ";
                }
            };
            expect(watch->follow({1, followed.path, testing::inodeOf(inside)}), "not followed");
            const auto noted = [&] { return changes.waitFor([&](const FileTreeChange& x) { return names(x, followed); }); };
            // The file system is made ready elsewhere and then moved over, as a disk comes with
            // its folders.
            const auto staged = folder.path() / "staged";
            fs::create_directory(staged);
            if (::mount("tmpfs", staged.c_str(), "tmpfs", 0, "size=1m") != 0) {
                return std::string("cannot mount: ") + std::strerror(errno);
            }
            // The relative path is "." when the followed folder itself is covered and "d" when b
            // is. The folder thus exists before the file system arrives, and no creation event can
            // give it away: the mount alone must be noticed.
            fs::create_directories(staged / fs::relative(inside, c.mountedOver));
            // Mounting the staged tmpfs already changed the mount table, so anything said about
            // that must not pass for the note of the move.
            changes.clearOnceQuiet();
            if (::mount(staged.c_str(), c.mountedOver.c_str(), nullptr, MS_MOVE, nullptr) != 0) {
                return std::string("cannot move the mount: ") + std::strerror(errno);
            }
            expect(noted(), "no note when mounted over");
            // A write on the tmpfs is seen just by a watch on the folder there; one still on the
            // covered folder would stay silent.
            expect(isNamedAs(changes, inside, followed, "on the tmpfs"), "a change on the tmpfs not named");
            changes.clearOnceQuiet();
            if (::umount(c.mountedOver.c_str()) != 0) {
                return std::string("cannot unmount: ") + std::strerror(errno);
            }
            expect(noted(), "no note when unmounted");
            // The original folder is in view again, and the watch has to have come back to it from
            // the unmounted tmpfs.
            expect(isNamedAs(changes, inside, followed, "after the unmount"), "a change after the unmount not named");
            watch->cancel();
            return wrong;
        };
        // The empty pattern accepts any output of the child; what a failed child wrote is shown in
        // the failure message.
        EXPECT_EXIT(inMountNamespace(scenario), ::testing::ExitedWithCode(0), "") << c.what;
    }
}

// One folder followed under two names (another place of the volume bound onto it), and a file
// system mounted over the volume's top: each name of the folder is noted, losing one name leaves
// the other followed, and the top is noted as the volume's change and followed on what is there.
TEST_F(TreeFixture, AFolderUnderTwoNamesIsNotedUnderEachAndAMountOverTheTopIsTheVolumesChange) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root (in a mount namespace of the test's own): folders under two names and "
                        "mounts over the top are not checked";
    }
    if (const auto refused = mountNamespaceRefusal()) {
        GTEST_SKIP() << *refused << ": folders under two names and mounts over the top are not checked";
    }
    // In this style the child starts the program anew and runs this test from its beginning up to
    // its own EXPECT_EXIT. Set-up code before the loop therefore runs again there, on a temporary
    // home of the child's own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FileTreeFolder top{1, FilePath()};
    const FileTreeFolder a{1, pathOf({"a"})};
    const FileTreeFolder c{1, pathOf({"c"})};
    using Expect = std::function<void(bool, const std::string&)>;
    struct Case {
        const char* what;
        // Returns the reason when a system call failed, else an empty string; what the watch did
        // wrong goes through the third parameter.
        std::function<std::string(FileTreeWatch&, Changes&, const Expect&)> act;
    };
    const std::vector<Case> cases{
        {"a bound onto c, both followed, then c unbound",
         [&](FileTreeWatch& watch, Changes& changes, const Expect& expect) -> std::string {
             // From here home/a and home/c are the same folder with the same inode, so inotify has
             // one watch for both, while the watch must keep two names.
             if (::mount((home / "a").c_str(), (home / "c").c_str(), nullptr, MS_BIND, nullptr) != 0) {
                 return std::string("cannot bind: ") + std::strerror(errno);
             }
             expect(watch.follow({1, a.path, testing::inodeOf(home / "a")}), "a not followed");
             expect(watch.follow({1, c.path, testing::inodeOf(home / "c")}), "c not followed");
             expect(isNamedAs(changes, home / "a", a, "one"), "a change not named as a");
             // The write goes through a although c is expected: a change is told under both names
             // whichever path it came by.
             expect(isNamedAs(changes, home / "a", c, "two"), "a change not named as c");
             changes.clearOnceQuiet();
             // Uncovers the original c, a different folder from a. The name c has to move to it
             // while a keeps the old watch.
             if (::umount((home / "c").c_str()) != 0) {
                 return std::string("cannot unbind: ") + std::strerror(errno);
             }
             expect(changes.waitFor([&](const FileTreeChange& x) { return names(x, c); }), "no note when unbound");
             expect(isNamedAs(changes, home / "a", a, "three"), "a not noted once c is unbound");
             // c was followed by one call, made while it was bound. That it is followed now on
             // another inode is the watch's own doing.
             expect(isNamedAs(changes, home / "c", c, "four"), "c not followed on what is there now");
             return {};
         }},
        {"a tmpfs moved over the top, then unmounted",
         [&](FileTreeWatch&, Changes& changes, const Expect& expect) -> std::string {
             const auto staged = folder.path() / "staged";
             fs::create_directory(staged);
             if (::mount("tmpfs", staged.c_str(), "tmpfs", 0, "size=1m") != 0) {
                 return std::string("cannot mount: ") + std::strerror(errno);
             }
             changes.clearOnceQuiet();
             // The path home now leads to the tmpfs, while a watch made earlier stays on the
             // covered folder. The top has to be opened again through its path.
             if (::mount(staged.c_str(), home.c_str(), nullptr, MS_MOVE, nullptr) != 0) {
                 return std::string("cannot move the mount: ") + std::strerror(errno);
             }
             // What was shown of the volume no longer holds once its top is covered, so the report
             // is of everything and not of one folder.
             expect(changes.waitFor(isAll), "no change of the volume when mounted over");
             expect(isNamedAs(changes, home, top, "on-the-tmpfs"), "a change in the tmpfs at the top not named");
             changes.clearOnceQuiet();
             if (::umount(home.c_str()) != 0) {
                 return std::string("cannot unmount: ") + std::strerror(errno);
             }
             expect(changes.waitFor(isAll), "no change of the volume when unmounted");
             // The unmount took the tmpfs and its watch away, so this write is named just if the
             // original top is watched once more.
             expect(isNamedAs(changes, home, top, "after-the-unmount"),
                    "a change at the top not named after the unmount");
             return {};
         }},
    };
    for (const auto& row : cases) {
        const auto scenario = [&]() -> std::string {
            Changes changes;
            auto watch = tree->watch({homeVolume()}, changes.handler());
            std::string wrong;
            const Expect expect = [&](bool holds, const std::string& what) {
                if (!holds) {
                    wrong += what + "; ";
                }
            };
            // A reason from the row comes before the gathered expectations, since after a failed
            // mount those would mean little.
            if (auto refused = row.act(*watch, changes, expect); !refused.empty()) {
                return refused;
            }
            watch->cancel();
            return wrong;
        };
        EXPECT_EXIT(inMountNamespace(scenario), ::testing::ExitedWithCode(0), "") << row.what;
    }
}

/// A kernel that has no inotify instance, or no watch, left for the program; or a process that
/// has used up its own descriptors (its soft limit brought down to none), whose instance the
/// kernel then refuses for that reason.
class RefusingInotify final : public FileTreeEventStream::Inotify {
public:
    enum class Short { watches, instances, descriptors };
    // The number of watches granted before the refusals start; it counts for each kind of
    // shortage.
    RefusingInotify(Short what, int watchesLeft) : what_(what), left_(watchesLeft) {}
    int open() override {
        // The kernel gives EMFILE for the limit of instances per user and also when a process is
        // out of descriptors, so the error number alone does not tell these two rows apart.
        if (what_ == Short::instances) {
            errno = EMFILE;
            return -1;
        }
        if (what_ == Short::descriptors) {
            ::getrlimit(RLIMIT_NOFILE, &before_);
            // Keeps the hard limit as it was and lowers the soft one to 0. Open descriptors stay
            // usable, new ones are refused, and the soft limit can be raised again without special
            // rights. The call then goes on to the real open, which fails by itself.
            rlimit none = before_;
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_NOFILE, &none);
        }
        return Inotify::open();
    }
    int add(int inotify, const char* path, std::uint32_t mask) override {
        // fetch_sub gives the value before the subtraction: starting from 1, the first call sees 1
        // and passes, and the second sees 0 and gets ENOSPC, the kernel's error for a used-up
        // watch limit.
        if (left_.fetch_sub(1) <= 0) {
            errno = ENOSPC;
            return -1;
        }
        return Inotify::add(inotify, path, mask);
    }
    /// Gives the process its descriptors back.
    void restore() {
        // The saved limits start as zeros, so a hard limit other than 0 shows that open() has
        // filled them in. Calling this again sets the same limits, so the test and the destructor
        // can both do it.
        if (what_ == Short::descriptors && before_.rlim_max != 0) {
            ::setrlimit(RLIMIT_NOFILE, &before_);
        }
    }
    // Covers the paths on which the test does not restore the limit itself; otherwise the whole
    // process would stay unable to open files.
    ~RefusingInotify() override { restore(); }

private:
    Short what_;
    std::atomic<int> left_;
    rlimit before_{};
};

TEST_F(TreeFixture, TheFirstWatchOrInstanceTheSystemRefusesIsReportedOnceAsEverythingWithTheLimitReached) {
    struct Case {
        const char* what;
        RefusingInotify::Short shortOf;
        /// The limit's name as a person sets it; its value follows.
        std::string limit;
        // The folder whose watch was refused. There is none when the instance itself could not be
        // had.
        std::optional<FileTreeFolder> folder;
    };
    // In the first row the one watch granted goes to the top, so following a is the first refusal.
    // In the other two there is no instance at all, and the refusal comes with the making of the
    // watch.
    const std::vector<Case> cases{
        {"no watch left", RefusingInotify::Short::watches, "fs.inotify.max_user_watches", FileTreeFolder{1, pathOf({"a"})}},
        {"no instance left", RefusingInotify::Short::instances, "fs.inotify.max_user_instances", std::nullopt},
        {"no descriptor left", RefusingInotify::Short::descriptors, "ulimit -n", std::nullopt},
    };
    for (const auto& c : cases) {
        auto inotify = std::make_shared<RefusingInotify>(c.shortOf, 1);
        PosixFileTree::Options options;
        options.homeTrash = folder.path() / "Trash";
        options.inotify = inotify;
        PosixFileTree refusing(*log, home, std::move(options));
        const auto volume = homeVolume();
        Changes changes;
        auto watch = refusing.watch({volume}, changes.handler());
        // Done before anything else needs a descriptor, such as reading inodes or logging. The
        // follow calls below must fail even so, because the refused instance is not asked for
        // again.
        inotify->restore();
        EXPECT_FALSE(watch->follow(at("a"))) << c.what;
        // The second refusal must add no second report, which the count of one below checks.
        EXPECT_FALSE(watch->follow(at("b"))) << c.what;
        changes.waitUntilQuiet();
        const auto all = changes.all();
        ASSERT_EQ(all.size(), 1u) << c.what << ": reported once";
        const auto* everything = std::get_if<FileTreeChange::All>(&all.front().value);
        ASSERT_TRUE(everything && everything->refusal) << c.what;
        EXPECT_EQ(everything->refusal->folder, c.folder) << c.what;
        const auto& limit = everything->refusal->limit;
        // The expected form is the name, " = " and at least one digit, up to the end; the 3 is the
        // length of " = ". The prefix and length are checked first, so the iterator offset stays
        // within the string.
        EXPECT_TRUE(limit.starts_with(c.limit + " = ") && limit.size() > c.limit.size() + 3 &&
                    std::all_of(limit.begin() + static_cast<std::ptrdiff_t>(c.limit.size() + 3), limit.end(),
                                [](char digit) { return digit >= '0' && digit <= '9'; }))
            << c.what << ": " << limit;
        watch->cancel();
    }
}

TEST_F(TreeFixture, ACancelledWatchOrOneOfUnknownVolumesReportsNothing) {
    Changes changes;
    // The tree has no volume 99. Asking for it must neither throw nor report anything.
    auto unknown = tree->watch({FileTreeVolume{.id = 99, .name = "gone"}}, changes.handler());
    auto watch = tree->watch({homeVolume()}, changes.handler());
    watch->cancel();
    // A second cancel must do no harm.
    watch->cancel();
    writeFile(home / "after.txt", "x");
    // Any change at all would satisfy this, from either watch, since both share the collector.
    EXPECT_FALSE(changes.waitFor([](const auto&) { return true; }));
}

TEST_F(TreeFixture, VolumeOneIsTheHomeFolderAndUnknownVolumesAreNotFound) {
    writeFile(home / "note.txt", "hello");
    const auto items = tree->list({FileTreeVolume::homeID, FilePath(), 0});
    // The folders a, b and c from SetUp and the note.
    EXPECT_EQ(items.size(), 4u);
    try {
        // Listing a volume the tree does not have must throw and not return an empty list, which
        // would look like an empty folder.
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
    // Two of the three folders it tries were made above. The third is missing from this home, so
    // it counts among those tried but not among those opened.
    tree->readGuardedFolders(false);
    EXPECT_TRUE(log->contains("Read the shared folders the desktop guards: 2 of 3 open"));
}

TEST_F(TreeFixture, TrashMovesTheItemIntoTheGivenTrash) {
    writeFile(home / "old.txt", "bye");
    tree->trash(at("old.txt"), std::nullopt);
    EXPECT_FALSE(fs::exists(home / "old.txt"));
    // The Trash keeps items in its subfolder "files", as the desktop trash layout has it. It was
    // empty before, so the name needs no change to be unique.
    EXPECT_TRUE(fs::exists(folder.path() / "Trash" / "files" / "old.txt"));
}

} // namespace
} // namespace ov::file_tree_event_stream_test
