#pragma once

#include "core/files/FilePath.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// The opaque version of an item: callers only compare it for equality and send it back.
using FileTreeVersion = std::vector<std::uint8_t>;

/// One shared volume. The home tree is always volume 1; no other volume is ever 0 or 1.
struct FileTreeVolume {
    static constexpr std::uint32_t homeID = 1;

    std::uint32_t id = 0;
    std::string name;
    std::uint64_t capacity = 0;
    std::uint64_t available = 0;
    bool isReadOnly = false;

    bool isHome() const noexcept { return id == homeID; }

    friend bool operator==(const FileTreeVolume&, const FileTreeVolume&) = default;
};

/// An item as the computer names it: its volume, the names down from the volume's top, and the
/// item id it last saw there. The top is the empty path with item 0; any other location carries
/// the item's non-zero id, so an operation on a stale view fails instead of acting on another item.
struct FileTreeLocation {
    std::uint32_t volume = 0;
    FilePath path;
    std::uint64_t item = 0;

    friend bool operator==(const FileTreeLocation&, const FileTreeLocation&) = default;
};

/// One entry of a folder. Times are nanoseconds since 1970-01-01 00:00 UTC.
struct FileTreeItem {
    /// The inode number; 0 for a volume's top folder. Kept across renames within the volume.
    std::uint64_t id = 0;
    std::string name;
    bool isFolder = false;
    /// Absent for folders.
    std::optional<std::uint64_t> size;
    std::int64_t modified = 0;
    std::int64_t created = 0;
    FileTreeVersion version;
    bool isHidden = false;
    bool isReadOnly = false;

    friend bool operator==(const FileTreeItem&, const FileTreeItem&) = default;
};

/// The existing item an upload is to replace, as the computer last saw it.
struct FileTreeReplacement {
    std::uint64_t item = 0;
    FileTreeVersion version;

    friend bool operator==(const FileTreeReplacement&, const FileTreeReplacement&) = default;
};

/// A folder named without an item id (change reports).
struct FileTreeFolder {
    std::uint32_t volume = 0;
    FilePath path;

    friend bool operator==(const FileTreeFolder&, const FileTreeFolder&) = default;
};

/// The system would not follow one more folder: the limit it holds the program to, named as a
/// person sets it, with its value where it could be read ("fs.inotify.max_user_watches = 8192",
/// "ulimit -n = 1024"), and the folder it refused (none: the shared volumes themselves).
struct FileTreeWatchRefusal {
    std::string limit;
    std::optional<FileTreeFolder> folder;

    friend bool operator==(const FileTreeWatchRefusal&, const FileTreeWatchRefusal&) = default;
};

/// What changed on disk: the direct contents of some folders, or everything when changes were
/// lost or cannot be narrowed down (never a partial list in that case).
struct FileTreeChange {
    struct Folders {
        /// No duplicates, no particular order.
        std::vector<FileTreeFolder> folders;
        friend bool operator==(const Folders&, const Folders&) = default;
    };
    struct All {
        /// Set when everything counts as changed because the system refused to follow a folder:
        /// from then on some changes go unseen.
        std::optional<FileTreeWatchRefusal> refusal;
        friend bool operator==(const All&, const All&) = default;
    };

    std::variant<Folders, All> value;

    static FileTreeChange ofFolders(std::vector<FileTreeFolder> folders) { return {Folders{std::move(folders)}}; }
    static FileTreeChange all() { return {All{}}; }
    static FileTreeChange refused(FileTreeWatchRefusal refusal) { return {All{std::move(refusal)}}; }

    friend bool operator==(const FileTreeChange&, const FileTreeChange&) = default;
};

namespace detail {
std::size_t hashFileTreeVersion(const FileTreeVersion& version) noexcept;
}

} // namespace ov

template <>
struct std::hash<ov::FileTreeVolume> {
    std::size_t operator()(const ov::FileTreeVolume& v) const noexcept {
        return ov::hashValues(v.id, v.name, v.capacity, v.available, v.isReadOnly);
    }
};
template <>
struct std::hash<ov::FileTreeLocation> {
    std::size_t operator()(const ov::FileTreeLocation& l) const noexcept {
        return ov::hashValues(l.volume, l.path, l.item);
    }
};
template <>
struct std::hash<ov::FileTreeItem> {
    std::size_t operator()(const ov::FileTreeItem& i) const noexcept {
        std::size_t seed = ov::hashValues(i.id, i.name, i.isFolder, i.size, i.modified, i.created);
        ov::hashCombine(seed, ov::detail::hashFileTreeVersion(i.version));
        ov::hashCombine(seed, ov::hashValues(i.isHidden, i.isReadOnly));
        return seed;
    }
};
template <>
struct std::hash<ov::FileTreeReplacement> {
    std::size_t operator()(const ov::FileTreeReplacement& r) const noexcept {
        std::size_t seed = std::hash<std::uint64_t>{}(r.item);
        ov::hashCombine(seed, ov::detail::hashFileTreeVersion(r.version));
        return seed;
    }
};
template <>
struct std::hash<ov::FileTreeFolder> {
    std::size_t operator()(const ov::FileTreeFolder& f) const noexcept { return ov::hashValues(f.volume, f.path); }
};
template <>
struct std::hash<ov::FileTreeChange> {
    std::size_t operator()(const ov::FileTreeChange& change) const noexcept {
        std::size_t seed = change.value.index();
        if (const auto* folders = std::get_if<ov::FileTreeChange::Folders>(&change.value)) {
            for (const auto& folder : folders->folders) {
                ov::hashCombine(seed, std::hash<ov::FileTreeFolder>{}(folder));
            }
        }
        return seed;
    }
};
