#pragma once

#include "platform/files/FileStatus.h"
#include "platform/files/OpenDescriptor.h"
#include "platform/files/OtherAppsData.h"
#include "ports/files/FileTreeRecords.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace ov {

/// One walk under a volume's top folder. No path string is built below the top: each step opens
/// the next name relative to the folder above it, beneath it only and never through a symbolic
/// link, so no name can leave the top. Every location is checked against the item id the computer
/// saw, so a stale view fails with `moved` instead of acting on another item. Immutable; every
/// call opens its own descriptors. Throws `FileTreeFailure` only.
class FileTreeResolver {
public:
    struct Parent {
        OpenDescriptor folder;
        FileItemName name;
        FileStatus status;
    };

    /// Without `otherAppsData` no step is checked against other applications' data.
    FileTreeResolver(std::filesystem::path top, std::optional<OtherAppsData> otherAppsData);

    const std::filesystem::path& top() const noexcept { return top_; }
    const std::optional<OtherAppsData>& otherAppsData() const noexcept { return otherAppsData_; }

    /// The folder at the location, whose inode must be the location's item.
    OpenDescriptor openFolder(const FileTreeLocation& location) const;
    /// Whatever folder stands at `path` now.
    OpenDescriptor openFolder(const FilePath& path) const { return walk(path, path.names().size()); }
    /// None for the top location; else the open parent, the last name and the entry's status,
    /// whose inode must be the location's item.
    std::optional<Parent> openParent(const FileTreeLocation& location) const;
    FileTreeItem topItem() const;
    /// Refuses a step from `folder` into `name` that enters other applications' data, or an
    /// operation on `name` there that reaches it.
    void checkEntry(std::string_view name, int folder) const;
    /// As `checkEntry`, and refuses moving or trashing a folder that holds data kept out.
    void checkMove(std::string_view name, int folder) const;
    /// Refuses a file opened for a computer that is one of the program's own files, whatever name
    /// led to it (a hard link, a bind mount).
    void checkFile(const FileStatus& opened) const;

    /// The entry's status, links not followed; anything but a regular file or folder is `notFound`.
    static FileStatus status(const FileItemName& name, int folder);
    /// None for an entry that is neither a regular file nor a folder, or whose name is not valid.
    static std::optional<FileTreeItem> item(std::string_view name, const FileStatus& status, int folder);
    /// 24 bytes: modification time, size (0 when negative) and status-change time, each a signed
    /// 64-bit little-endian value.
    static FileTreeVersion version(const FileStatus& status);

private:
    OpenDescriptor openTop() const;
    /// Opens the first `count` names of the path below the top, with checks at every step.
    OpenDescriptor walk(const FilePath& path, std::size_t count) const;

    std::filesystem::path top_;
    std::optional<OtherAppsData> otherAppsData_;
};

/// Opens `name` in `folder` beneath it, never through a symbolic link (`openat2` with
/// `RESOLVE_BENEATH`, or `openat` with `O_NOFOLLOW` where the kernel lacks it). Returns -1 with errno.
int openBeneath(int folder, const char* name, int flags, unsigned mode = 0);

} // namespace ov
