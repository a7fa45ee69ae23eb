#pragma once

#include "platform/files/FileTreeResolver.h"
#include "platform/files/PosixFileUpload.h"
#include "ports/files/FileTreeAccess.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

/// The file operations of one shared volume, made per call for the volume's top folder. Every
/// operation walks again from the top with descriptors, so a change on disk between two requests
/// is always seen; nothing is cached and nothing is logged. Safe to call from any thread at once.
/// Throws `FileTreeFailure` only. A location's volume is not looked at: the root is the volume's.
class PosixRoot {
public:
    /// The item handed to the trash: its open parent folder, its name there and the absolute path
    /// the parent had when it was asked (for the trash's record of where the item came from).
    struct TrashItem {
        const OpenDescriptor& parent;
        const FileItemName& name;
        std::filesystem::path path;
    };
    /// Disposes of the item; may throw a `FileTreeFailure` (passed on unchanged) or a system error.
    using Remove = std::function<void(const TrashItem&)>;

    PosixRoot(std::filesystem::path top, std::optional<OtherAppsData> otherAppsData,
              PosixFileUpload::PartFiles partFiles = PosixFileUpload::PartFiles::anonymousWherePossible);

    const FileTreeResolver& resolver() const noexcept { return resolver_; }

    std::vector<FileTreeItem> list(const FileTreeLocation& folder) const;
    FileTreeItem stat(const FileTreeLocation& location) const;
    std::shared_ptr<FileTreeReader> openForReading(const FileTreeLocation& file, const FileTreeVersion& version) const;
    std::shared_ptr<FileTreeUpload> beginUpload(const FileTreeLocation& folder, const FileItemName& name,
                                                std::uint64_t size, std::int64_t modified,
                                                const std::optional<FileTreeReplacement>& replacing) const;
    FileTreeItem makeFolder(const FileTreeLocation& parent, const FileItemName& name) const;
    /// Never replaces an existing item; compares no version.
    FileTreeItem rename(const FileTreeLocation& item, const FileTreeLocation& destination,
                        const FileItemName& name) const;
    void trash(const FileTreeLocation& item, const std::optional<FileTreeVersion>& version, const Remove& remove) const;

private:
    FileTreeResolver resolver_;
    PosixFileUpload::PartFiles partFiles_;
};

} // namespace ov
