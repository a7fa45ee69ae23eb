#include "platform/files/FileTreeWatchedFolders.h"

#include <algorithm>
#include <utility>

namespace ov {
namespace {

/// Renames whose second half never came (moved out of sight) are forgotten past this many.
constexpr std::size_t maximumPendingRenames = 256;

/// `names` under `to`: the folder they name on its volume, none when they are no path.
std::optional<FileTreeFolder> beneath(const FileTreeFolder& to, std::span<const FileItemName> names) {
    std::vector<std::string> all;
    all.reserve(to.path.names().size() + names.size());
    for (const auto& each : to.path.names()) {
        all.push_back(each.rawValue());
    }
    for (const auto& each : names) {
        all.push_back(each.rawValue());
    }
    auto path = FilePath::make(all);
    if (!path) {
        return std::nullopt;
    }
    return FileTreeFolder{to.volume, std::move(*path)};
}

std::optional<FileTreeFolder> childOf(const FileTreeFolder& folder, const std::string& name) {
    const auto child = FileItemName::make(name);
    if (!child) {
        return std::nullopt;
    }
    return beneath(folder, std::span(&*child, 1));
}

std::optional<FileTreeFolder> parentOf(const FileTreeFolder& folder) {
    const auto& names = folder.path.names();
    if (names.empty()) {
        return std::nullopt;
    }
    return beneath(FileTreeFolder{folder.volume, FilePath()}, std::span(names).first(names.size() - 1));
}

bool isAtOrBelow(const FileTreeFolder& folder, const FileTreeFolder& above) {
    const auto& names = folder.path.names();
    const auto& prefix = above.path.names();
    return folder.volume == above.volume && names.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), names.begin());
}

/// `folder` with its leading `from` replaced by `to`, when `from` is `folder` or a folder above it.
std::optional<FileTreeFolder> moved(const FileTreeFolder& folder, const FileTreeFolder& from,
                                    const FileTreeFolder& to) {
    if (!isAtOrBelow(folder, from)) {
        return std::nullopt;
    }
    return beneath(to, std::span(folder.path.names()).subspan(from.path.names().size()));
}

bool isInside(const FileTreeFolder& folder, const FileTreeFolder& parent) {
    const auto& names = folder.path.names();
    const auto& above = parent.path.names();
    return folder.volume == parent.volume && names.size() == above.size() + 1 &&
           std::equal(above.begin(), above.end(), names.begin());
}

} // namespace

std::vector<int> FileTreeWatchedFolders::watchTop(int watch, const FileTreeFolder& top) {
    std::vector<int> before;
    for (auto entry = tops_.begin(); entry != tops_.end();) {
        const auto named = folders_.find(*entry);
        if (*entry != watch && named != folders_.end() && named->second.volume == top.volume) {
            before.push_back(*entry);
            folders_.erase(*entry);
            unmounted_.erase(*entry);
            entry = tops_.erase(entry);
        } else {
            ++entry;
        }
    }
    folders_.erase(watch);
    folders_.emplace(watch, top);
    tops_.insert(watch);
    return before;
}

std::vector<int> FileTreeWatchedFolders::watch(int watch, const FileTreeFolder& folder) {
    std::vector<int> named;
    for (auto entry = folders_.begin(); entry != folders_.end();) {
        if (entry->first != watch && entry->second == folder && !tops_.contains(entry->first)) {
            named.push_back(entry->first);
            entry = folders_.erase(entry);
        } else {
            ++entry;
        }
    }
    if (!tops_.contains(watch)) {
        const auto [first, last] = folders_.equal_range(watch);
        if (std::none_of(first, last, [&](const auto& entry) { return entry.second == folder; })) {
            folders_.emplace(watch, folder);
        }
    }
    waiting_.erase(folder);
    std::vector<int> stale;
    unwatchUnnamed(named, stale);
    return stale;
}

std::size_t FileTreeWatchedFolders::watches() const {
    // The names of one watch stand next to each other.
    std::size_t count = 0;
    const int* previous = nullptr;
    for (const auto& entry : folders_) {
        if (previous == nullptr || *previous != entry.first) {
            ++count;
        }
        previous = &entry.first;
    }
    return count;
}

std::vector<FileTreeFolder> FileTreeWatchedFolders::namesOf(int watch) const {
    std::vector<FileTreeFolder> names;
    const auto [first, last] = folders_.equal_range(watch);
    for (auto entry = first; entry != last; ++entry) {
        names.push_back(entry->second);
    }
    return names;
}

void FileTreeWatchedFolders::unwatchUnnamed(const std::vector<int>& watches, std::vector<int>& unwatch) const {
    for (const int watch : watches) {
        if (!folders_.contains(watch) && std::find(unwatch.begin(), unwatch.end(), watch) == unwatch.end()) {
            unwatch.push_back(watch);
        }
    }
}

bool FileTreeWatchedFolders::watches(const FileTreeFolder& folder, int besides) const {
    return std::any_of(folders_.begin(), folders_.end(), [&](const auto& entry) {
        return entry.first != besides && entry.second == folder && !tops_.contains(entry.first);
    });
}

bool FileTreeWatchedFolders::watchesAtOrBelow(const FileTreeFolder& folder) const {
    return std::any_of(folders_.begin(), folders_.end(), [&](const auto& entry) {
        return !tops_.contains(entry.first) && isAtOrBelow(entry.second, folder);
    });
}

bool FileTreeWatchedFolders::isFollowed(const FileTreeFolder& folder) const {
    return waiting_.contains(folder) || watches(folder);
}

std::vector<int> FileTreeWatchedFolders::dropFollowed() {
    std::vector<int> dropped;
    for (auto entry = folders_.begin(); entry != folders_.end();) {
        if (tops_.contains(entry->first)) {
            ++entry;
            continue;
        }
        if (std::find(dropped.begin(), dropped.end(), entry->first) == dropped.end()) {
            dropped.push_back(entry->first);
        }
        unmounted_.erase(entry->first);
        entry = folders_.erase(entry);
    }
    waiting_.clear();
    leaving_.clear();
    arrived_.clear();
    return dropped;
}

std::vector<FileTreeFolder> FileTreeWatchedFolders::waitedForIn(const FileTreeFolder& folder) const {
    std::vector<FileTreeFolder> inside;
    for (const auto& waited : waiting_) {
        if (isInside(waited, folder)) {
            inside.push_back(waited);
        }
    }
    return inside;
}

std::unordered_multimap<std::uint32_t, FileTreeFolder>::iterator
FileTreeWatchedFolders::leavingTo(std::uint32_t cookie, const FileTreeFolder& into) {
    // A folder under two names renamed within itself left under each name and arrives under each;
    // each arrival is the departure from the same name.
    const auto [first, last] = leaving_.equal_range(cookie);
    const auto same = std::find_if(first, last, [&](const auto& entry) { return parentOf(entry.second) == into; });
    if (same != last) {
        return same;
    }
    return first == last ? leaving_.end() : first;
}

void FileTreeWatchedFolders::leave(const FileTreeFolder& from, const std::optional<FileTreeFolder>& to,
                                   std::vector<int>& unwatch) {
    // A watch that is another followed folder too stays for that name.
    std::vector<int> unnamed;
    for (auto entry = folders_.begin(); entry != folders_.end();) {
        if (tops_.contains(entry->first) || !isAtOrBelow(entry->second, from)) {
            ++entry;
            continue;
        }
        waiting_.insert(entry->second);
        const auto now = to ? moved(entry->second, from, *to) : std::nullopt;
        if (now) {
            entry->second = *now;
            waiting_.erase(*now);
            ++entry;
        } else {
            unnamed.push_back(entry->first);
            entry = folders_.erase(entry);
        }
    }
    for (const int watch : unnamed) {
        if (!folders_.contains(watch)) {
            unmounted_.erase(watch);
        }
    }
    unwatchUnnamed(unnamed, unwatch);
}

FileTreeWatchedFolders::Batch FileTreeWatchedFolders::take(std::span<const FileTreeEvent> events) {
    Batch batch;
    bool everything = false;
    std::unordered_set<FileTreeFolder, FileTreeFolderHash> changed;
    /// Renames away of folders that only hold followed ones: no watch of theirs says where they
    /// went, so one whose arrival the batch does not hold went out of sight.
    std::vector<std::pair<std::uint32_t, FileTreeFolder>> holdersLeaving;
    for (const auto& event : events) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            // Anything may have happened, a waited-for folder made again too; renames half seen
            // are lost with the rest.
            everything = true;
            batch.remade.insert(batch.remade.end(), waiting_.begin(), waiting_.end());
            leaving_.clear();
            arrived_.clear();
            continue;
        }
        // A folder under two names: what happened to it happened under each.
        const auto names = namesOf(event.watch);
        if (names.empty()) {
            continue;
        }
        const bool top = tops_.contains(event.watch);
        const bool movedInSight =
            (event.mask & IN_MOVE_SELF) != 0 && !top &&
            std::count_if(names.begin(), names.end(), [&](const auto& name) { return arrived_.erase(name) > 0; }) > 0;
        for (const auto& here : names) {
            if ((event.mask & fileTreeContentEvents) != 0) {
                if (top && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                    everything = true;
                } else {
                    changed.insert(here);
                }
            }
            if ((event.mask & IN_UNMOUNT) != 0) {
                // What the watch saw is gone with its file system; whatever is there now is followed
                // once the watch has ended.
                if (top) {
                    everything = true;
                } else {
                    changed.insert(here);
                    unmounted_.insert(event.watch);
                }
            }
            if ((event.mask & IN_ISDIR) != 0 && !event.name.empty()) {
                if (const auto child = childOf(here, event.name)) {
                    // Only renames of what is followed are kept: a record of any other folder could
                    // later pass for the arrival of a followed folder that went out of sight.
                    if ((event.mask & IN_MOVED_FROM) != 0 && watchesAtOrBelow(*child)) {
                        if (leaving_.size() >= maximumPendingRenames) {
                            leaving_.clear();
                        }
                        leaving_.emplace(event.cookie, *child);
                        if (!watches(*child)) {
                            holdersLeaving.emplace_back(event.cookie, *child);
                        }
                    }
                    if ((event.mask & IN_MOVED_TO) != 0) {
                        if (const auto from = leavingTo(event.cookie, here); from != leaving_.end()) {
                            const auto source = from->second;
                            leaving_.erase(from);
                            // The folder's own watch says it moved next, unless no watch is on it
                            // (only folders beneath it are followed).
                            if (watches(source)) {
                                if (arrived_.size() >= maximumPendingRenames) {
                                    arrived_.clear();
                                }
                                arrived_.insert(*child);
                            }
                            leave(source, *child, batch.unwatch);
                        }
                    }
                    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && waiting_.contains(*child)) {
                        batch.remade.push_back(*child);
                    }
                }
            }
            if ((event.mask & IN_MOVE_SELF) != 0 && !top) {
                if (!movedInSight) {
                    // Moved where no watch saw it arrive: its changes can no longer be named.
                    std::erase_if(leaving_, [&](const auto& entry) { return entry.second == here; });
                    leave(here, std::nullopt, batch.unwatch);
                }
            }
            if ((event.mask & IN_IGNORED) != 0) {
                // Another watch may follow the folder's place already (a folder renamed onto it).
                if (!top && !watches(here, event.watch)) {
                    waiting_.insert(here);
                    if (unmounted_.contains(event.watch)) {
                        batch.remade.push_back(here);
                    }
                }
            }
        }
        if ((event.mask & IN_IGNORED) != 0) {
            unmounted_.erase(event.watch);
            folders_.erase(event.watch);
            tops_.erase(event.watch);
        }
    }
    for (const auto& [cookie, leaving] : holdersLeaving) {
        const auto [first, last] = leaving_.equal_range(cookie);
        const auto gone = std::find_if(first, last, [&](const auto& entry) { return entry.second == leaving; });
        if (gone == last) {
            continue;
        }
        const auto holder = gone->second;
        leaving_.erase(gone);
        for (const auto& [watch, folder] : folders_) {
            if (!tops_.contains(watch) && isAtOrBelow(folder, holder)) {
                changed.insert(folder);
            }
        }
        leave(holder, std::nullopt, batch.unwatch);
    }
    if (everything) {
        batch.change = FileTreeChange::all();
    } else if (!changed.empty()) {
        batch.change = FileTreeChange::ofFolders(std::vector<FileTreeFolder>(changed.begin(), changed.end()));
    }
    return batch;
}

FileTreeWatchedFolders::Batch FileTreeWatchedFolders::mountsChanged(std::span<const FileTreeFolder> places) {
    Batch batch;
    bool everything = false;
    std::unordered_set<FileTreeFolder, FileTreeFolderHash> changed;
    for (const auto& place : places) {
        if (place.path.isRoot()) {
            // A volume's top itself: what it holds is not what its watch sees, which is then
            // watched on what stands there now, as is each folder followed on it.
            everything = true;
            if (std::find(batch.tops.begin(), batch.tops.end(), place.volume) == batch.tops.end()) {
                batch.tops.push_back(place.volume);
            }
        }
        const auto holder = parentOf(place);
        if (holder &&
            std::any_of(folders_.begin(), folders_.end(), [&](const auto& entry) { return entry.second == *holder; })) {
            changed.insert(*holder);
        }
        for (const auto& [watch, folder] : folders_) {
            if (!tops_.contains(watch) && isAtOrBelow(folder, place)) {
                changed.insert(folder);
            }
        }
        leave(place, std::nullopt, batch.unwatch);
        for (const auto& waited : waiting_) {
            if (isAtOrBelow(waited, place)) {
                batch.remade.push_back(waited);
            }
        }
    }
    if (everything) {
        batch.change = FileTreeChange::all();
    } else if (!changed.empty()) {
        batch.change = FileTreeChange::ofFolders(std::vector<FileTreeFolder>(changed.begin(), changed.end()));
    }
    return batch;
}

} // namespace ov
