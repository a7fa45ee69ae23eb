#pragma once

#include "platform/files/FileTreeVolumes.h"
#include "platform/files/OpenDescriptor.h"
#include "ports/files/FileTreeAccess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov {

struct FileTreeFolderHash {
    std::size_t operator()(const FileTreeFolder& folder) const noexcept { return std::hash<FileTreeFolder>{}(folder); }
};

/// One inotify event as the watch sees it: the watch it came from, its mask, the cookie that pairs
/// the two halves of a rename, and the entry it names in a watched folder (empty for the folder
/// itself).
struct FileTreeEvent {
    int watch = -1;
    std::uint32_t mask = 0;
    std::uint32_t cookie = 0;
    std::string name;
};

/// Which inotify watch is which folder, kept true across what happens to the folders: a followed
/// folder renamed within sight is named where it now is; its old place, and the place of one
/// deleted or moved out of sight, are waited for, so that a folder made there again is followed
/// again. Bookkeeping only: the stream makes the system calls it is asked for.
class FileTreeWatchedFolders {
public:
    /// What one batch of events says.
    struct Batch {
        /// The change to report; none when no event named a known folder.
        std::optional<FileTreeChange> change;
        /// Watches to remove: folders that went where no watch sees them.
        std::vector<int> unwatch;
        /// Waited-for folders whose place now holds a folder: to open and watch.
        std::vector<FileTreeFolder> remade;
    };

    void watchTop(int watch, const FileTreeFolder& top);
    /// `watch` is now the followed `folder`, which is no longer waited for; returns the watches
    /// that named it before (another folder stood there), now forgotten.
    std::vector<int> watch(int watch, const FileTreeFolder& folder);
    bool isTop(int watch) const { return tops_.contains(watch); }
    bool isWaitedFor(const FileTreeFolder& folder) const { return waiting_.contains(folder); }
    /// Whether `folder` is followed, watched or waited for.
    bool isFollowed(const FileTreeFolder& folder) const;
    /// The followed folders, watched or waited for.
    std::size_t followed() const { return folders_.size() - tops_.size() + waiting_.size(); }
    /// The watches, tops included.
    std::size_t watches() const { return folders_.size(); }
    /// Forgets every followed folder; returns their watches.
    std::vector<int> dropFollowed();
    /// The waited-for folders directly inside `folder`.
    std::vector<FileTreeFolder> waitedForIn(const FileTreeFolder& folder) const;

    Batch take(std::span<const FileTreeEvent> events);

private:
    /// A followed folder (and what is followed beneath it) left its place: `to` where it went in
    /// sight, none when out of sight.
    void leave(const FileTreeFolder& from, const std::optional<FileTreeFolder>& to, std::vector<int>& unwatch);

    std::unordered_map<int, FileTreeFolder> folders_;
    std::unordered_set<int> tops_;
    std::unordered_set<FileTreeFolder, FileTreeFolderHash> waiting_;
    /// Folders renamed away from a watched folder, by cookie, until the other half arrives.
    std::unordered_map<std::uint32_t, FileTreeFolder> leaving_;
    /// Where folders renamed within sight went, until their own watch says it moved.
    std::unordered_map<FileTreeFolder, FileTreeFolder, FileTreeFolderHash> arrived_;
};

/// Watches the top folders of some volumes, and the folders its holder follows on them (those its
/// computer listed), with inotify, and reports each batch of changes as the folders whose direct
/// contents changed. Only followed folders are watched, at most `maximumFolders` of them besides
/// the tops: following one more drops every followed folder and reports everything as changed, so
/// computers list again what they show and that is watched afresh. A followed folder that is
/// renamed, deleted or moved away and then made again at its place is followed again and
/// reported. A lost event queue (the kernel's overflow) and a watched top that moved or went away
/// also report everything. When the system refuses an inotify instance or a watch (its per-user
/// limits), the first refusal is reported as everything changed, with the refusal. The handler
/// runs on the stream's own thread, one batch at a time, never after `cancel()` has returned.
class FileTreeEventStream final : public FileTreeWatch {
public:
    static constexpr std::size_t defaultMaximumFolders = FileTreeWatch::maximumFollowed;
    /// Opens whatever folder stands at a path of a watched volume, beneath the volume's top, as a
    /// request would; throws `FileTreeFailure` where a request would be refused.
    using Opener = std::function<OpenDescriptor(std::uint32_t volume, const FilePath& path)>;
    using Event = FileTreeEvent;

    /// The inotify calls the stream makes, so that a test can play a kernel that refuses them.
    class Inotify {
    public:
        virtual ~Inotify() = default;
        /// A non-blocking instance, or -1 with errno.
        virtual int open();
        /// A watch of `path`, or -1 with errno.
        virtual int add(int inotify, const char* path, std::uint32_t mask);
    };

    /// `open` none: only folders handed over open are followed. `inotify` none: the system's.
    FileTreeEventStream(const std::vector<FileTreeVolumes::Found>& volumes, FileTreeAccess::ChangeHandler changed,
                        std::size_t maximumFolders = defaultMaximumFolders, Opener open = {},
                        std::shared_ptr<Inotify> inotify = nullptr);
    ~FileTreeEventStream() override;

    FileTreeEventStream(const FileTreeEventStream&) = delete;
    FileTreeEventStream& operator=(const FileTreeEventStream&) = delete;

    /// Whether the stream watches this volume.
    bool covers(std::uint32_t volume) const noexcept;
    /// Starts watching the open `folder`, which is `path` on `volume`; whether it is watched now.
    /// Does nothing for a volume the stream does not cover or after `cancel()`.
    bool follow(std::uint32_t volume, const FilePath& path, int folder);
    /// Opens the folder through the stream's opener, then as above; a top is always watched.
    bool follow(const FileTreeLocation& folder) override;
    /// How many folders are watched now, tops included.
    std::size_t watchedFolders() const;

    void cancel() override;

private:
    struct Core;

    /// Also kept by the watching thread, which outlives the stream when its last holder lets go
    /// inside the change handler.
    std::shared_ptr<Core> core_;
    std::jthread thread_;
};

} // namespace ov
