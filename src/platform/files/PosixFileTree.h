#pragma once

#include "core/concurrency/LockedValue.h"
#include "platform/files/FileTreeEventStream.h"
#include "platform/files/FileTreeVolumes.h"
#include "platform/files/FreedesktopTrash.h"
#include "platform/files/OtherAppsData.h"
#include "platform/files/PosixFileUpload.h"
#include "ports/files/FileTreeAccess.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace ov {

class LogSink;

struct PosixFileTreeOptions {
    FileTreeVolumes::System system = FileTreeVolumes::System::live();
    std::filesystem::path mountInfo = "/proc/self/mountinfo";
    /// None: the desktop's home trash ($XDG_DATA_HOME/Trash).
    std::optional<std::filesystem::path> homeTrash;
    /// Folders each watch follows besides the volumes' tops.
    std::size_t maximumWatchedFolders = FileTreeWatch::maximumFollowed;
    /// The program's own folders (see `PosixFileTree::programFolders`), kept out with the home's
    /// sandboxes and secret stores.
    std::vector<std::filesystem::path> programFolders;
    /// How uploads keep their bytes until committed; the named form is for file systems without
    /// anonymous files, and for tests that stand in for one.
    PosixFileUpload::PartFiles partFiles = PosixFileUpload::PartFiles::anonymousWherePossible;
    /// The inotify calls watches make; none: the system's (a test plays a kernel that refuses).
    std::shared_ptr<FileTreeEventStream::Inotify> inotify;
};

/// The shared places of this machine behind the file tree port: volume 1 is the account's home
/// folder, every other number a local disk the volume finder reported (its number stays in the
/// table, and requests for it fail as the disk's absence makes them, once it is gone). Each request
/// is handed to a `PosixRoot` over its volume's top; trash goes to the desktop's trash. A watch
/// follows the folders its holder hands it, each opened beneath its volume's top as a request
/// would open it. Without a home folder nothing at all is shared.
///
/// What is not the person's files is kept out on every volume, by identity (taken afresh for every
/// request, so a folder made later is kept out too): the program's own
/// folders, Flatpak's and Snap's sandboxes ("~/.var/app", "~/snap") and the desktop's secret
/// stores ("keyrings" and "kwalletd" of the data folder). Nothing inside them is listed, read,
/// written, made, moved or trashed (`denied`), and they themselves are not moved, trashed or
/// replaced; the folder that holds one still lists it.
///
/// Safe to call from any thread at once; every call may block on the disk.
class PosixFileTree final : public FileTreeAccess {
public:
    using Options = PosixFileTreeOptions;

    /// `log` outlives the tree and every call into it. No `home`: nothing is shared.
    PosixFileTree(LogSink& log, std::optional<std::filesystem::path> home, Options options = Options());
    ~PosixFileTree() override;

    /// Where this program keeps its own things, found as its stores find them (the XDG variables,
    /// else the home folder): its configuration folder (the settings), its data folder (the secret
    /// store with the connection identity, the installed versions), its state folder (the log's,
    /// given as `logFolder`, which also holds analytics and crash reports) and its cache folder.
    static std::vector<std::filesystem::path> programFolders(const std::filesystem::path& logFolder);
    /// Every folder kept out of a tree over `home` whose program keeps `programFolders`.
    static std::vector<std::filesystem::path> keptOutFolders(const std::filesystem::path& home,
                                                             const std::vector<std::filesystem::path>& programFolders);

    std::vector<FileTreeVolume> volumes(bool includingDisks) override;
    AsyncQueue<std::monostate> volumeChanges() override;
    std::vector<FileTreeItem> list(const FileTreeLocation& folder) override;
    FileTreeItem stat(const FileTreeLocation& location) override;
    std::shared_ptr<FileTreeReader> openForReading(const FileTreeLocation& file, const FileTreeVersion& version) override;
    std::shared_ptr<FileTreeUpload> beginUpload(const FileTreeLocation& folder, const FileItemName& name,
                                                std::uint64_t size, std::int64_t modified,
                                                const std::optional<FileTreeReplacement>& replacing) override;
    FileTreeItem makeFolder(const FileTreeLocation& parent, const FileItemName& name) override;
    FileTreeItem rename(const FileTreeLocation& item, const FileTreeLocation& destination,
                        const FileItemName& name) override;
    void trash(const FileTreeLocation& item, const std::optional<FileTreeVersion>& version) override;
    std::shared_ptr<FileTreeWatch> watch(const std::vector<FileTreeVolume>& volumes, ChangeHandler changed) override;
    /// Opens Desktop, Documents and Downloads under the home folder (and with `includingDisks` the
    /// disks' tops) once each and logs how many opened.
    void readGuardedFolders(bool includingDisks) override;

private:
    PosixRoot root(std::uint32_t volume) const;

    LogSink& log_;
    const std::optional<std::filesystem::path> home_;
    const Options options_;
    /// Looked up again for every request: the program makes its secret store and cache folders,
    /// and the desktop's programs theirs, after the tree is made, and any may be made anew.
    const std::vector<std::filesystem::path> keptOut_;
    const FreedesktopTrash trash_;
    LockedValue<std::map<std::uint32_t, std::filesystem::path>> tops_;
};

} // namespace ov
