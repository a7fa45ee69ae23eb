// The file sharing over this machine's real file tree, whose mount table the test writes: a folder
// an approved computer listed keeps giving change notes however often the volumes are read again,
// with the same volumes or with a disk come or gone, and a folder listed before the first watch is
// ready is followed by it.

#include "application/files/DisplayFileSharing.h"
#include "application/files/RecordingFilesConnection.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "platform/TemporaryFolder.h"
#include "platform/files/PosixFileTree.h"
#include "ports/files/FilesDiskQueue.h"
#include "ports/store/FilesApprovalStore.h"
#include "ports/testing/FakeSettingsStore.h"
#include "wire/files/FilesChanged.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov::followed_folders_across_mounts_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RecordingConnection;
using wire::FilesAccessState;

// Runs display file sharing over a real folder tree in a temporary folder, with the mount table,
// disk queue, settings and clock under the test's control. Coroutines move only when the test
// drains the step executor, so each helper acts and then drains it; file events alone come in real
// time. A mount change goes from the table's text, through the tree's volume queue, to sharing,
// which reads the volumes again. What the computer is told collects in the recording connection,
// and the helpers judge results by searching its messages.
PeerIdentityKey computerKey() { return PeerIdentityKey{std::vector<std::uint8_t>(32, 7)}; }

// Holds the same key that `connect()` presents, so the computer is let in with no question asked.
// Writes are dropped, so each read gives this one approval whatever sharing stores.
class OneApproval final : public FilesApprovalStore {
public:
    asio::awaitable<std::vector<FilesApproval>> approvals() override {
        co_return std::vector{FilesApproval{computerKey(), "Studio"}};
    }
    asio::awaitable<void> setApprovals(std::vector<FilesApproval>) override { co_return; }
};

/// The mount table the tree reads, as the test writes it.
struct MountTable {
    // Taken both by `set` and by the reader in `system()`, so the tree may read the table on
    // another thread while the test replaces it.
    std::mutex mutex;
    std::string text;

    void set(std::string lines) {
        const std::lock_guard lock(mutex);
        text = std::move(lines);
    }
    // The reader captures `this`, so the table must outlive the tree built on it. The fixture sees
    // to that by declaring `mounts` before `tree` and `sharing`.
    FileTreeVolumes::System system() {
        return FileTreeVolumes::System{
            [this] {
                const std::lock_guard lock(mutex);
                return text;
            },
            [](const std::string& device) -> std::optional<std::pair<std::string, std::string>> {
                // Only this device has an identity and a label. The system disk `/dev/sda1` and
                // the portal's source get none.
                if (device == "/dev/sdz1") {
                    return std::pair<std::string, std::string>{"0A1B-2C3D", "Backup"};
                }
                return std::nullopt;
            },
            [](const fs::path&) -> std::optional<FileTreeVolumes::Space> {
                // The same figures for any path, so nothing depends on how full the machine's own
                // disks are.
                return FileTreeVolumes::Space{1000, 500, false};
            }};
    }
};

// Builds one line in the layout of Linux's mountinfo. `mountLine(3, home / "Disk", "ext4",
// "/dev/sdz1")` gives `3 1 8:3 / <home>/Disk rw,relatime - ext4 /dev/sdz1 rw`. The id serves as
// the minor device number too, so lines of one table need different ids to be different devices.
// The path goes in unescaped and must hold no spaces, which part the fields. The closing newline
// lets tables be made by joining lines.
std::string mountLine(int id, const fs::path& point, const std::string& type, const std::string& source) {
    return std::to_string(id) + " 1 8:" + std::to_string(id) + " / " + point.string() + " rw,relatime - " + type + " " +
           source + " rw\n";
}

/// The real tree, but its volume changes come when the test says the mount table changed.
class TreeOfMountTable final : public FileTreeAccess {
public:
    explicit TreeOfMountTable(std::shared_ptr<PosixFileTree> tree) : tree_(std::move(tree)) {}

    std::vector<FileTreeVolume> volumes(bool includingDisks) override { return tree_->volumes(includingDisks); }
    // Each caller gets a queue of its own, and its feeder is kept so that `mountsChanged()`
    // reaches all of them.
    AsyncQueue<std::monostate> volumeChanges() override {
        AsyncQueue<std::monostate> queue;
        feeders_.push_back(queue.feeder());
        return queue;
    }
    std::vector<FileTreeItem> list(const FileTreeLocation& folder) override { return tree_->list(folder); }
    FileTreeItem stat(const FileTreeLocation& location) override { return tree_->stat(location); }
    std::shared_ptr<FileTreeReader> openForReading(const FileTreeLocation& file,
                                                   const FileTreeVersion& version) override {
        return tree_->openForReading(file, version);
    }
    std::shared_ptr<FileTreeUpload> beginUpload(const FileTreeLocation& folder, const FileItemName& name,
                                                std::uint64_t size, std::int64_t modified,
                                                const std::optional<FileTreeReplacement>& replacing) override {
        return tree_->beginUpload(folder, name, size, modified, replacing);
    }
    FileTreeItem makeFolder(const FileTreeLocation& parent, const FileItemName& name) override {
        return tree_->makeFolder(parent, name);
    }
    FileTreeItem rename(const FileTreeLocation& item, const FileTreeLocation& destination,
                        const FileItemName& name) override {
        return tree_->rename(item, destination, name);
    }
    void trash(const FileTreeLocation& item, const std::optional<FileTreeVersion>& version) override {
        tree_->trash(item, version);
    }
    // Passed on to the real tree, so the change notes the tests wait for come from true file
    // events and not from a call by the test.
    std::shared_ptr<FileTreeWatch> watch(const std::vector<FileTreeVolume>& volumes, ChangeHandler changed) override {
        return tree_->watch(volumes, std::move(changed));
    }
    void readGuardedFolders(bool includingDisks) override { tree_->readGuardedFolders(includingDisks); }

    // The push carries no data: whoever listens must read the volumes again. The new table
    // therefore has to be in place before this is called.
    void mountsChanged() {
        for (const auto& feeder : feeders_) {
            feeder.push(std::monostate{});
        }
    }

private:
    std::shared_ptr<PosixFileTree> tree_;
    std::vector<AsyncQueue<std::monostate>::Feeder> feeders_;
};

/// Disk work at once on the test's thread; while held, kept until the test runs it, newest first
/// if it likes.
class TestDisk final : public FilesDiskQueue {
public:
    // When not held, the work has finished before `post` returns, on the caller's own stack.
    void post(Work work) override {
        if (held) {
            waiting.push_back(std::move(work));
        } else {
            work();
        }
    }
    // Needs at least one piece of work waiting. The work is taken out of the queue before it runs,
    // since it may post more.
    void runNewest() {
        auto work = std::move(waiting.back());
        waiting.pop_back();
        work();
    }
    // `held` is cleared first, so work posted by the work run here goes through at once and is not
    // queued again. What was waiting runs oldest first. With nothing waiting this only opens the
    // queue, so it may be called twice.
    void letGo() {
        held = false;
        while (!waiting.empty()) {
            auto work = std::move(waiting.front());
            waiting.pop_front();
            work();
        }
    }
    bool held = false;
    std::deque<Work> waiting;
};

// Uses `lstat`, so a symbolic link would give its own inode and not its target's.
std::uint64_t inodeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// The order of the members matters, as they are built from top to bottom and destroyed in reverse:
// `home` is made from `scratch`, `clock` from `step`, and the tree uses `log` and `mounts` by
// reference.
struct FollowedFoldersAcrossMounts : ::testing::Test {
    testing::TemporaryFolder scratch;
    fs::path home = scratch.path() / "ada";
    MountTable mounts;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<TreeOfMountTable> tree;
    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<testing::FakeSettingsStore> settings = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<DisplayFileSharing> sharing;
    std::vector<std::shared_ptr<TestDisk>> disks;
    std::shared_ptr<RecordingConnection> connection;
    /// The next connection's disk work waits for the test.
    bool holdsNextDisk = false;

    void SetUp() override {
        fs::create_directories(home / "a" / "b");
        fs::create_directories(home / "Disk");
        // One ext4 mount at the root covers the temporary folder, so the computer starts with a
        // single shared root.
        mounts.set(mountLine(1, "/", "ext4", "/dev/sda1"));
        PosixFileTree::Options options;
        options.system = mounts.system();
        // Keeps the trash in the temporary folder, away from that of the user who runs the tests.
        options.homeTrash = scratch.path() / "Trash";
        tree = std::make_shared<TreeOfMountTable>(std::make_shared<PosixFileTree>(*log, home, std::move(options)));
        // Both settings are stored before sharing starts. The second is there for the disk that
        // the first test brings in.
        run([&]() -> asio::awaitable<void> {
            co_await settings->setValue(true, SettingsCatalog::sharesFilesWithComputers().address());
            co_await settings->setValue(true, SettingsCatalog::sharesExternalDisks().address());
        });
        sharing = DisplayFileSharing::make(step.executor(), tree, std::make_unique<OneApproval>(), settings, clock,
                                           [this] {
                                               auto disk = std::make_shared<TestDisk>();
                                               // The flag is read when sharing asks for a queue, so
                                               // a test must set `holdsNextDisk` before it calls
                                               // `connect()`.
                                               disk->held = holdsNextDisk;
                                               // The fixture keeps a share of each queue, so that
                                               // tests can step it and `TearDown` can open it.
                                               return disks.emplace_back(std::move(disk));
                                           }, {}, log);
        run([&]() -> asio::awaitable<void> { co_await sharing->start(); });
    }
    // Held disk work is let through first, so that none is left waiting when the connection
    // closes. An hour on the virtual clock then brings due whatever still waits for a timer, and
    // only after that is sharing stopped. Each step is followed by a drain so that its effects are
    // done before the next.
    void TearDown() override {
        for (const auto& disk : disks) {
            disk->letGo();
        }
        if (connection) {
            connection->close();
        }
        step.runReady();
        clock->advance(TimeSpan::seconds(3600));
        step.runReady();
        sharing->stop();
        step.runReady();
    }
    // Returns when nothing more is ready, which need not mean that the body has ended: one that
    // waits for the clock or for held disk work stays suspended.
    void run(std::function<asio::awaitable<void>()> body) {
        auto task = spawnTask(step.executor(), std::move(body));
        step.runReady();
    }
    /// The approved computer connects: it is allowed at once.
    void connect() {
        connection = std::make_shared<RecordingConnection>(step.executor(), computerKey());
        PeerDescription computer;
        computer.name = "Studio";
        run([&]() -> asio::awaitable<void> { co_await sharing->serve(connection, computer, nullptr); });
    }
    void list(std::uint32_t id, const std::vector<std::string>& names) {
        fs::path at = home;
        for (const auto& name : names) {
            at /= name;
        }
        // Root 1 is the home folder. A folder below it is named by its path and its inode, so
        // `{"a", "b"}` carries the inode of `home/a/b`; the root itself has an empty path and 0.
        // The folder must exist already, or `inodeOf` fails the test.
        const wire::FileAddress folder{1, names, names.empty() ? 0 : inodeOf(at)};
        const wire::FilesRequest request{id, wire::FilesRequest::List{folder, std::nullopt}};
        // Posted so that the request arrives on the executor, as sharing's other work does. It is
        // captured by value because it runs after this statement.
        asio::post(step.executor(), [this, request] { connection->request(request); });
        step.runReady();
    }
    /// Every access state the computer was told, oldest first.
    std::vector<FilesAccessState> states() const {
        std::vector<FilesAccessState> found;
        for (const auto& message : connection->messages) {
            if (const auto* state = std::get_if<FilesAccessState>(&message.value)) {
                found.push_back(*state);
            }
        }
        return found;
    }
    std::size_t rootsLastAllowed() const {
        const auto all = states();
        // Gives 0 if no state was told yet. If the last state is anything but allowed, `std::get`
        // throws and the test fails.
        return all.empty() ? 0 : std::get<FilesAccessState::Allowed>(all.back().state).roots.size();
    }
    // A reply with any outcome but `ok` counts as none. The whole record is searched, so a test
    // must give each request an id of its own.
    bool replied(std::uint32_t id) const {
        return std::any_of(connection->messages.begin(), connection->messages.end(), [id](const auto& message) {
            const auto* reply = std::get_if<wire::FilesReply>(&message.value);
            return reply && reply->id == id && reply->outcome == wire::WireFileOutcome::ok;
        });
    }
    // The table is replaced before the signal, as the signal makes sharing read it.
    void mountsChange(std::string table) {
        mounts.set(std::move(table));
        tree->mountsChanged();
        step.runReady();
    }
    /// Writes a file in `folder` of `root`, a second on from the last note so it is sent at once,
    /// and waits for a note that names the folder (or everything).
    bool noteAfterWriting(const fs::path& in, std::uint32_t root, const std::vector<std::string>& folder) {
        // What an earlier write still gave is sent first, so that no note of it counts here.
        std::this_thread::sleep_for(200ms);
        // The first drain takes in events already here, the step of the clock releases notes held
        // back for their interval, and the second drain sends them. Only then is the starting
        // point taken.
        step.runReady();
        clock->advance(TimeSpan::seconds(2));
        step.runReady();
        const auto from = connection->messages.size();
        // A fresh name makes each write a creation. The stream is a temporary, so the file is
        // written and closed by the end of this statement.
        std::ofstream(in / ("new-" + std::to_string(++written))) << "x";
        // Real time, because file events do not follow the virtual clock. The full 10 s pass only
        // when no note comes. The virtual clock stands still in the loop, so a note put off to a
        // later time would not be seen.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            step.runReady();
            // Counted afresh from an index on each pass, since the drain may have added messages
            // and made older iterators invalid.
            for (auto message = connection->messages.begin() + static_cast<std::ptrdiff_t>(from);
                 message != connection->messages.end(); ++message) {
                const auto* note = std::get_if<wire::FilesChanged>(&message->value);
                if (!note) {
                    continue;
                }
                const auto* folders = std::get_if<wire::FilesChanged::Folders>(&note->scope);
                if (!folders || std::any_of(folders->folders.begin(), folders->folders.end(), [&](const auto& f) {
                        return f.root == root && f.path == folder;
                    })) {
                    return true;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Numbers the files over the whole test, so several calls on one folder create `new-1`,
    // `new-2` and so on.
    int written = 0;
};

TEST_F(FollowedFoldersAcrossMounts, AListedFolderGivesNotesAfterEveryRefreshWithTheSameOrOtherVolumes) {
    connect();
    ASSERT_EQ(rootsLastAllowed(), 1u);
    list(1, {});
    list(2, {"a"});
    list(3, {"a", "b"});
    ASSERT_TRUE(replied(3));
    // Shows that notes arrive at all, so that a failure further down points to the refresh.
    ASSERT_TRUE(noteAfterWriting(home / "a" / "b", 1, {"a", "b"})) << "no note before any refresh";

    // Something mounts that is no disk to share: the same volume is announced again, and followed on.
    mountsChange(mountLine(1, "/", "ext4", "/dev/sda1") + mountLine(2, "/run/user/1000/doc", "fuse.portal", "portal"));
    // One state came on connecting and one from this refresh. Without the second, the refresh
    // might not have happened and the note below would prove nothing.
    ASSERT_EQ(states().size(), 2u) << "the computer is told its roots again";
    EXPECT_EQ(rootsLastAllowed(), 1u);
    EXPECT_TRUE(noteAfterWriting(home / "a" / "b", 1, {"a", "b"})) << "no note after a refresh with the same volumes";

    // A disk comes: the new watch follows the listed folder and the disk's top.
    mountsChange(mountLine(1, "/", "ext4", "/dev/sda1") + mountLine(3, home / "Disk", "ext4", "/dev/sdz1"));
    // Must stop the test on failure, as the next line reads the second root.
    ASSERT_EQ(rootsLastAllowed(), 2u);
    // The disk's id is taken from what the computer was told, and the expected note must carry the
    // same one.
    const auto disk = std::get<FilesAccessState::Allowed>(states().back().state).roots[1].id;
    EXPECT_TRUE(noteAfterWriting(home / "a" / "b", 1, {"a", "b"})) << "no note for the listed folder once a disk came";
    // The empty path stands for the disk's top. The test did not list it, so this note shows that
    // a root's top is followed unasked.
    EXPECT_TRUE(noteAfterWriting(home / "Disk", disk, {})) << "no note for the new disk's top";
    // The expected count is 2 although three lists were sent, so a change in what counts as a
    // listed folder shows up here.
    EXPECT_TRUE(log->contains("the shared volumes changed (2 shared): a new watch follows 2 listed folders"));

    // It goes again: the computer hears of one root, and the listed folder is still followed.
    mountsChange(mountLine(1, "/", "ext4", "/dev/sda1"));
    EXPECT_EQ(rootsLastAllowed(), 1u);
    EXPECT_TRUE(noteAfterWriting(home / "a" / "b", 1, {"a", "b"})) << "no note once the disk went";
}

TEST_F(FollowedFoldersAcrossMounts, AFolderListedBeforeTheFirstWatchIsReadyIsFollowedByIt) {
    // Set before connecting, since the queue takes the flag when it is made.
    holdsNextDisk = true;
    connect();
    auto& disk = *disks.back();
    ASSERT_EQ(rootsLastAllowed(), 1u) << "the computer is let in before its watch is set up";
    // The one piece waiting is the set-up of the watch, which `letGo()` runs further down.
    ASSERT_EQ(disk.waiting.size(), 1u);
    // It lists at once, and its disk reads the folder before it sets the watch up.
    list(1, {"a", "b"});
    ASSERT_EQ(disk.waiting.size(), 2u);
    // The newest is the list's read, so it overtakes the watch set-up posted before it. This
    // forces the order in which the folder is listed while no watch exists yet.
    disk.runNewest();
    step.runReady();
    ASSERT_TRUE(replied(1));
    // Now the watch is set up, after the list was answered, and must take in the folder already
    // listed. Later disk work runs at once, which the wait for the note relies on.
    disk.letGo();
    EXPECT_TRUE(noteAfterWriting(home / "a" / "b", 1, {"a", "b"})) << "the folder listed first is not followed";
}

} // namespace
} // namespace ov::followed_folders_across_mounts_test
