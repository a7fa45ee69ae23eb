#pragma once

#include "core/concurrency/LockedValue.h"
#include "platform/files/FileTreeVolumes.h"
#include "platform/files/FreedesktopTrash.h"
#include "platform/files/OtherAppsData.h"
#include "ports/files/FileTreeAccess.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace ov {

class FileTreeEventStream;
class LogSink;

struct PosixFileTreeOptions {
    FileTreeVolumes::System system = FileTreeVolumes::System::live();
    std::filesystem::path mountInfo = "/proc/self/mountinfo";
    /// None: the desktop's home trash ($XDG_DATA_HOME/Trash).
    std::optional<std::filesystem::path> homeTrash;
    /// Folders each watch follows besides the volumes' tops.
    std::size_t maximumWatchedFolders = 512;
};

/// The shared places of this machine behind the file tree port: volume 1 is the account's home
/// folder, every other number a local disk the volume finder reported (its number stays in the
/// table, and requests for it fail as the disk's absence makes them, once it is gone). Each request
/// is handed to a `PosixRoot` over its volume's top; trash goes to the desktop's trash. A folder a
/// computer lists is followed by every running watch of its volume, so its changes are reported.
/// Safe to call from any thread at once; every call may block on the disk.
class PosixFileTree final : public FileTreeAccess {
public:
    using Options = PosixFileTreeOptions;

    /// `log` outlives the tree and every call into it.
    PosixFileTree(LogSink& log, std::filesystem::path home, Options options = Options());
    ~PosixFileTree() override;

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
    const std::filesystem::path home_;
    const Options options_;
    const OtherAppsData otherAppsData_;
    const FreedesktopTrash trash_;
    LockedValue<std::map<std::uint32_t, std::filesystem::path>> tops_;
    LockedValue<std::vector<std::weak_ptr<FileTreeEventStream>>> watches_;
};

} // namespace ov
