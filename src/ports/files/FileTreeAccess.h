#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "ports/files/FileTreeFailure.h"
#include "ports/files/FileTreeRecords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace ov {

/// One file opened for a computer to read. Calls may come from different threads over its life and
/// `close()` may race a running `read`: the running read finishes on its own reference, later reads
/// fail with `cancelled`. Throws `FileTreeFailure` only.
class FileTreeReader {
public:
    virtual ~FileTreeReader() = default;
    /// Fills `buffer` from the file at `offset`; fewer bytes than asked only at the end of the file
    /// (0 at or past it).
    virtual std::size_t read(std::span<std::byte> buffer, std::uint64_t offset) = 0;
    /// Later reads fail with `cancelled`; a second close does nothing.
    virtual void close() = 0;
};

/// One file being received. The owner calls `commit()` or `discard()` exactly once; dropping the
/// last reference without either closes the file but leaves what was written behind. Throws
/// `FileTreeFailure` only.
class FileTreeUpload {
public:
    virtual ~FileTreeUpload() = default;
    /// Writes all of `bytes` at `offset`; pieces may come in any order.
    virtual void write(std::span<const std::byte> bytes, std::uint64_t offset) = 0;
    /// Moves the finished file into place and returns the item it became. Afterwards, failed or
    /// not, the upload is over: `write` and `commit` fail with `cancelled`, `discard` does nothing.
    virtual FileTreeItem commit() = 0;
    /// Abandons the upload and removes what it wrote; does nothing once the upload is over.
    virtual void discard() = 0;
};

/// A running watch of shared volumes: their tops, and the folders its holder asks it to follow.
class FileTreeWatch {
public:
    /// The folders a watch follows besides the volumes' tops: following one more drops every one
    /// of them and reports everything as changed, so that the computer lists again what it shows.
    static constexpr std::size_t maximumFollowed = 512;

    virtual ~FileTreeWatch() = default;
    /// Also reports the changes of `folder`'s direct contents, from now on. Opens the folder as a
    /// request does (so a folder no request may enter is never followed): it blocks on the disk
    /// and is called where the tree's calls are. Whether the folder is followed now: not when it
    /// is gone or refused, lies on a volume the watch does not cover, or the watch was cancelled.
    virtual bool follow(const FileTreeLocation& folder) = 0;
    /// How many of the folders handed to `follow` the watch follows now, the tops aside: not those
    /// gone from their place (deleted, moved away) until a folder stands there again.
    virtual std::size_t following() const = 0;
    /// Stops the watch; its event stream is stopped and released on the watcher's own queue.
    virtual void cancel() = 0;
};

/// The shared volumes and everything a computer may do in them. Every call blocks on the disk and
/// is made from the files service's own concurrent queue, never from the main thread or a
/// connection's queue; implementations allow concurrent calls. Location operations throw
/// `FileTreeFailure` only. A volume id not handed out by `volumes` fails with `notFound`.
class FileTreeAccess {
public:
    using ChangeHandler = std::function<void(const FileTreeChange&)>;

    virtual ~FileTreeAccess() = default;

    /// The home tree first, then (with `includingDisks`) the browsable local disks; remembers each
    /// volume's top so that later locations on it resolve.
    virtual std::vector<FileTreeVolume> volumes(bool includingDisks) = 0;
    /// One element each time a volume is mounted, unmounted or renamed.
    virtual AsyncQueue<std::monostate> volumeChanges() = 0;
    /// The folder's entries without "." and "..", sorted by name (plain byte order, case-sensitive);
    /// hidden entries included and marked.
    virtual std::vector<FileTreeItem> list(const FileTreeLocation& folder) = 0;
    /// The item at the location; the top folder's item for the top location.
    virtual FileTreeItem stat(const FileTreeLocation& location) = 0;
    /// A reader of the regular file whose id and version still match.
    virtual std::shared_ptr<FileTreeReader> openForReading(const FileTreeLocation& file,
                                                           const FileTreeVersion& version) = 0;
    /// An upload of `size` bytes that becomes `name` in `folder`: replacing `replacing` when given,
    /// replacing nothing otherwise. `modified` is in nanoseconds since 1970.
    virtual std::shared_ptr<FileTreeUpload> beginUpload(const FileTreeLocation& folder, const FileItemName& name,
                                                        std::uint64_t size, std::int64_t modified,
                                                        const std::optional<FileTreeReplacement>& replacing) = 0;
    virtual FileTreeItem makeFolder(const FileTreeLocation& parent, const FileItemName& name) = 0;
    /// Moves and/or renames within the item's volume; never replaces an item; compares no version.
    virtual FileTreeItem rename(const FileTreeLocation& item, const FileTreeLocation& destination,
                                const FileItemName& name) = 0;
    /// Moves the item to the trash; a given version must still match.
    virtual void trash(const FileTreeLocation& item, const std::optional<FileTreeVersion>& version) = 0;
    /// A watch of the volumes' tops; `changed` is called on the watcher's own queue, never on the
    /// caller's.
    virtual std::shared_ptr<FileTreeWatch> watch(const std::vector<FileTreeVolume>& volumes,
                                                 ChangeHandler changed) = 0;
    /// Touches the folders the desktop guards by consent so that any question comes before a
    /// computer needs them.
    virtual void readGuardedFolders(bool includingDisks) = 0;
};

} // namespace ov
