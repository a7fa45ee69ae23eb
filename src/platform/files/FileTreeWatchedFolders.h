#pragma once

#include "ports/files/FileTreeAccess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <sys/inotify.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov {

/// What makes a folder's listing stale: entries added, removed, renamed, rewritten or touched.
inline constexpr std::uint32_t fileTreeContentEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                                       IN_CLOSE_WRITE | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF;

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

/// Which inotify watch is which folder, kept true across what happens to the folders. One watch may
/// be several followed folders: inotify gives a folder one watch whatever name it was added by, and
/// a folder bound to a second place of a volume has two names; each name is told of its changes,
/// and the watch is removed only once no name holds it. A followed folder renamed within sight is
/// named where it now is; its old place, and the place of one deleted, moved out of sight,
/// unmounted or mounted over, are waited for, so that a folder made or mounted there again is
/// followed again. Bookkeeping only: the stream makes the system calls it is asked for.
class FileTreeWatchedFolders {
public:
    /// What one batch of events says.
    struct Batch {
        /// The change to report; none when no event named a known folder.
        std::optional<FileTreeChange> change;
        /// Watches to remove: folders that went where no watch sees them.
        std::vector<int> unwatch;
        /// Waited-for folders whose place may hold a folder now: to open and watch.
        std::vector<FileTreeFolder> remade;
        /// Volumes whose top was mounted over or uncovered: their top to open and watch afresh.
        std::vector<std::uint32_t> tops;
    };

    /// `watch` is the volume's `top` now; returns the watches that were its top before, now
    /// forgotten.
    std::vector<int> watchTop(int watch, const FileTreeFolder& top);
    /// `watch` is now (also) the followed `folder`, which is no longer waited for; returns the
    /// watches that named it before (another folder stood there) and now name nothing.
    std::vector<int> watch(int watch, const FileTreeFolder& folder);
    bool isTop(int watch) const { return tops_.contains(watch); }
    bool isWaitedFor(const FileTreeFolder& folder) const { return waiting_.contains(folder); }
    /// Whether `folder` is followed, watched or waited for.
    bool isFollowed(const FileTreeFolder& folder) const;
    /// The followed folders, watched or waited for.
    std::size_t followed() const { return folders_.size() - tops_.size() + waiting_.size(); }
    /// The followed folders watched now (their place holds a folder), tops aside; a folder under
    /// two names counts twice.
    std::size_t following() const { return folders_.size() - tops_.size(); }
    /// The watches, tops included.
    std::size_t watches() const;
    /// Forgets every followed folder; returns their watches.
    std::vector<int> dropFollowed();
    /// The waited-for folders directly inside `folder`.
    std::vector<FileTreeFolder> waitedForIn(const FileTreeFolder& folder) const;

    Batch take(std::span<const FileTreeEvent> events);
    /// The mount table changed at these places (each a folder on a watched volume): what stood
    /// there and beneath is no longer what the watches see. Each followed folder there, and the
    /// watched folder holding the place, is changed; the followed ones are opened afresh.
    Batch mountsChanged(std::span<const FileTreeFolder> places);

private:
    /// A followed folder (and what is followed beneath it) left its place: `to` where it went in
    /// sight, none when out of sight.
    void leave(const FileTreeFolder& from, const std::optional<FileTreeFolder>& to, std::vector<int>& unwatch);
    /// Whether a watch that is no top names `folder`, or a folder beneath it.
    bool watchesAtOrBelow(const FileTreeFolder& folder) const;
    bool watches(const FileTreeFolder& folder, int besides = -1) const;
    /// The names `watch` is followed under.
    std::vector<FileTreeFolder> namesOf(int watch) const;
    /// The rename away that the arrival with `cookie` in `into` completes, or the end.
    std::unordered_multimap<std::uint32_t, FileTreeFolder>::iterator leavingTo(std::uint32_t cookie,
                                                                               const FileTreeFolder& into);
    /// Adds to `unwatch` each of `watches` that no name holds any more, once.
    void unwatchUnnamed(const std::vector<int>& watches, std::vector<int>& unwatch) const;

    /// Each watch under each name it is followed by (a top has one).
    std::unordered_multimap<int, FileTreeFolder> folders_;
    std::unordered_set<int> tops_;
    std::unordered_set<FileTreeFolder, FileTreeFolderHash> waiting_;
    /// Followed folders (or folders holding followed ones) renamed away from a watched folder, by
    /// cookie, until the other half arrives; a folder under two names leaves under each.
    std::unordered_multimap<std::uint32_t, FileTreeFolder> leaving_;
    /// Where watched folders renamed within sight went, until their own watch says it moved.
    std::unordered_set<FileTreeFolder, FileTreeFolderHash> arrived_;
    /// Watches whose file system was unmounted, until their end.
    std::unordered_set<int> unmounted_;
};

} // namespace ov
