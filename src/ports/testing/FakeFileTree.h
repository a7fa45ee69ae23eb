#pragma once

#include "ports/files/FileTreeAccess.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov::testing {

/// A file tree in memory with the location rules of the real one: items have ids that survive
/// renames, versions (24 bytes) that change with every content change, stale locations fail with
/// `moved`, and uploads stay invisible until committed. Tests build the tree with `addFolder` and
/// `addFile`, change it behind the computer's back with `replaceFile` and `changeFile`, and can
/// make the next operation fail. Watches and volume changes are driven by hand.
class FakeFileTree final : public FileTreeAccess {
public:
    /// Starts with the home volume and its empty top folder.
    FakeFileTree();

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
    void readGuardedFolders(bool includingDisks) override;

    /// A disk volume (listed only with `includingDisks`).
    void addDisk(FileTreeVolume volume);
    /// Make intermediate folders as needed; returns the location of the new item.
    FileTreeLocation addFolder(std::uint32_t volume, const std::vector<std::string>& path);
    FileTreeLocation addFile(std::uint32_t volume, const std::vector<std::string>& path, std::string contents,
                             std::int64_t modified = 0);
    /// Another file takes the name (a new id).
    FileTreeLocation replaceFile(std::uint32_t volume, const std::vector<std::string>& path, std::string contents);
    /// The same file gets new contents (a new version).
    void changeFile(std::uint32_t volume, const std::vector<std::string>& path, std::string contents);
    /// None when nothing regular is at the path.
    std::optional<std::string> contents(std::uint32_t volume, const std::vector<std::string>& path) const;
    std::optional<FileTreeItem> itemAt(std::uint32_t volume, const std::vector<std::string>& path) const;
    /// Names of the items moved to the trash, in order.
    std::vector<std::string> trashed() const;
    std::size_t openUploads() const;
    std::size_t activeWatches() const;
    /// The volume ids of each active watch, oldest watch first.
    std::vector<std::vector<std::uint32_t>> watchedVolumes() const;
    /// The folders each active watch follows besides its tops, in the order followed, oldest watch first.
    std::vector<std::vector<FileTreeFolder>> followedFolders() const;
    int guardedFolderReads() const;

    /// The next location operation fails with this outcome.
    void failNextOperation(FileRequestOutcome outcome);
    /// Calls every active watch's handler with the change, on the calling thread.
    void emitChange(const FileTreeChange& change);
    void announceVolumeChange();

private:
    struct State;
    class Reader;
    class Upload;
    class Watch;

    /// Uploads keep it too: its caller may hold one past the tree and still commit or discard it.
    std::shared_ptr<State> state_;
};

} // namespace ov::testing
