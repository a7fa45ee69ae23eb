// Change notes: what the watch of the allowed volumes saw, coalesced and sent at most as often as
// the coalescer lets, and only while access is allowed; and the folders a computer listed, which
// the watch follows from their listing on and across every new watch.

#include "application/files/DisplayFileService.h"

#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogSink.h"
#include "wire/files/FilesChanged.h"
#include "wire/files/FilesMessage.h"

#include <asio/post.hpp>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

// Takes each change the watch reports on the connection's queue, drops the kept listing if the
// change touches it, and lets the coalescer decide whether a note goes now or after a wait. The
// folders to follow live in state.followed, apart from the watch itself, so that a new watch can
// take them over from the old one. follow() and replaceWatch() may overlap: each changes that map
// under the lock and talks to the watch outside it, then compares item identifiers before erasing
// an entry the other may have renewed.
void DisplayFileService::watchChanged(const FileTreeChange& change) {
    if (const auto* all = std::get_if<FileTreeChange::All>(&change.value); all && all->refusal) {
        logRefusal(*all->refusal);
    }
    state_.withLock([&](State& state) {
        state.changes.add(change);
        if (!state.listing) {
            return;
        }
        if (const auto* folders = std::get_if<FileTreeChange::Folders>(&change.value)) {
            const auto& kept = state.listing->folder;
            if (std::any_of(folders->folders.begin(), folders->folders.end(), [&](const FileTreeFolder& folder) {
                    return folder.volume == kept.volume && folder.path == kept.path;
                })) {
                state.listing.reset();
            }
        } else {
            state.listing.reset();
        }
    });
    flushChanges();
}

void DisplayFileService::logRefusal(const FileTreeWatchRefusal& refusal) {
    // The flag is read and set in one step, so that only the first refusal on this connection is
    // logged, however many follow.
    if (state_.withLock([](State& state) { return std::exchange(state.hasLoggedRefusal, true); })) {
        return;
    }
    // A refusal that names no folder, or names a volume's top, is told as being about the volumes
    // as a whole.
    const auto what = !refusal.folder || refusal.folder->path.isRoot()
                          ? std::string("the shared volumes")
                          : asked("follow", FileTreeLocation{refusal.folder->volume, refusal.folder->path, 0}).path;
    log_->warning(LogCategory::displaySession, "Files: this machine refused to follow more folders (its limit " +
                                                   refusal.limit + " was reached); the view of " + what +
                                                   " may not update");
}

void DisplayFileService::flushChanges() {
    const bool allowed = state_.withLock([](const State& state) { return std::holds_alternative<Allowed>(state.access); });
    // The changes stay in the coalescer, since next() has not been asked yet, and can still go out
    // with a flush after access is allowed.
    if (!allowed) {
        return;
    }
    const auto now = clock_->now();
    auto step = state_.withLock([&](State& state) { return state.changes.next(now); });
    if (auto* send = std::get_if<FilesChangeCoalescer::Send>(&step)) {
        // The scope starts as everything and is narrowed only when the change names its folders.
        wire::FilesChanged note{.epoch = epoch_, .counter = send->counter, .scope = wire::FilesChanged::All{}};
        if (const auto* folders = std::get_if<FileTreeChange::Folders>(&send->change.value)) {
            wire::FilesChanged::Folders scope;
            for (const auto& folder : folders->folders) {
                std::vector<std::string> names;
                for (const auto& name : folder.path.names()) {
                    names.push_back(name.rawValue());
                }
                scope.folders.push_back(wire::FilesChanged::FileFolder{folder.volume, std::move(names)});
            }
            note.scope = std::move(scope);
        }
        connection_->send(wire::FilesMessage{std::move(note)});
    } else if (auto* wait = std::get_if<FilesChangeCoalescer::Wait>(&step)) {
        // One timer at a time: further changes during the wait are already in the coalescer and go
        // with the flush that timer makes.
        const bool schedules = state_.withLock([](State& state) { return !std::exchange(state.isFlushScheduled, true); });
        if (!schedules) {
            return;
        }
        // Holds the service weakly, so a pending wait does not keep it alive after its connection
        // is gone.
        auto timer = spawnTask(connection_->queue(), [weak = weak_from_this(), clock = clock_,
                                                      until = wait->until]() -> asio::awaitable<void> {
            // A wait cut short still goes on to the flush; if that is too early, the coalescer
            // asks for another wait. Leaving here instead would keep isFlushScheduled set and no
            // later wait would get a timer.
            try {
                co_await clock->sleep(until);
            } catch (const std::exception&) {
            }
            if (auto service = weak.lock()) {
                // Cleared before the flush, which may itself need to schedule the next timer.
                service->state_.withLock([](State& state) { state.isFlushScheduled = false; });
                service->flushChanges();
            }
        });
        timer.release();
    }
}

// Runs on the disk queue, posted by allow(). The new watch is made and filled without the lock,
// then put in place in one step, after which the old one is cancelled.
void DisplayFileService::replaceWatch(const std::vector<FileTreeVolume>& volumes, std::uint64_t turn, bool isRefresh) {
    auto watch =
        tree_->watch(volumes, [weak = weak_from_this(), queue = connection_->queue()](const FileTreeChange& change) {
            // The watch may report from a thread of its own, so the change hops to the
            // connection's queue, and the weak pointer lets a late report find the service gone.
            asio::post(queue, [weak, change] {
                if (auto service = weak.lock()) {
                    service->watchChanged(change);
                }
            });
        });
    // Every folder followed now is followed by the new watch before it replaces the old one, so
    // no change falls between the two; one listed while this runs is followed once it is in place.
    const auto wanted = state_.withLock([](const State& state) { return state.followed; });
    std::vector<FileTreeFolder> gone;
    if (watch) {
        for (const auto& [folder, item] : wanted) {
            if (!watch->follow(FileTreeLocation{folder.volume, folder.path, item})) {
                gone.push_back(folder);
            }
        }
    }
    std::vector<FileTreeLocation> late;
    std::size_t followed = 0;
    std::shared_ptr<FileTreeWatch> dropped;
    const bool takesPlace = state_.withLock([&](State& state) {
        // With turns 1 and 2 set up side by side, if 2 is placed first then 1 finds watchTurn at 2
        // and is dropped. The watch given up is this new one, and it is cancelled below like a
        // replaced one.
        if (std::holds_alternative<Ended>(state.access) || turn < state.watchTurn) {
            dropped = std::exchange(watch, nullptr);
            return false;
        }
        state.watchTurn = turn;
        for (const auto& folder : gone) {
            // Unless the computer listed it again meanwhile, as another item.
            if (const auto entry = state.followed.find(folder);
                entry != state.followed.end() && entry->second == wanted.at(folder)) {
                state.followed.erase(entry);
            }
        }
        // Catches folders that follow() added, or listed again as another item, after the copy was
        // taken: follow() gave those to the old watch, or to none.
        for (const auto& [folder, item] : state.followed) {
            if (const auto before = wanted.find(folder); before == wanted.end() || before->second != item) {
                late.push_back(FileTreeLocation{folder.volume, folder.path, item});
            }
        }
        dropped = std::exchange(state.watch, watch);
        return true;
    });
    if (takesPlace && watch) {
        for (const auto& folder : late) {
            watch->follow(folder);
        }
        followed = watch->following();
    }
    // Cancelled outside the lock, and only after the new watch is in place and has taken the late
    // folders.
    if (dropped) {
        dropped->cancel();
    }
    if (takesPlace && isRefresh) {
        log_->info(LogCategory::displaySession, "Files: the shared volumes changed (" + std::to_string(volumes.size()) +
                                                    " shared): a new watch follows " + std::to_string(followed) +
                                                    " listed folders");
    }
}

// Called on the disk queue before a folder is read. Volume tops are passed over, as they are not
// kept among the followed folders.
void DisplayFileService::follow(const FileTreeLocation& folder) {
    if (folder.path.isRoot()) {
        return;
    }
    const FileTreeFolder key{folder.volume, folder.path};
    bool startsAfresh = false;
    const auto watch = state_.withLock([&](State& state) -> std::shared_ptr<FileTreeWatch> {
        if (std::holds_alternative<Ended>(state.access)) {
            return nullptr;
        }
        // Only a folder not yet in the map can overflow it; listing a known one again just renews
        // its item. At the limit the whole map is emptied and this folder becomes its first entry.
        if (!state.followed.contains(key) && state.followed.size() >= FileTreeWatch::maximumFollowed) {
            state.followed.clear();
            startsAfresh = true;
        }
        state.followed.insert_or_assign(key, folder.item);
        // A watch still being made finds the folder here and follows it once it is in place.
        return state.watch;
    });
    if (watch && !watch->follow(folder)) {
        // Gone or kept out: its listing says so. One the system refused to follow, the watch
        // reports as everything changed, with the refusal.
        state_.withLock([&](State& state) {
            // The item is compared because another listing may have put a newer one under the same
            // path while the lock was open; that entry must stay.
            if (const auto entry = state.followed.find(key);
                entry != state.followed.end() && entry->second == folder.item) {
                state.followed.erase(entry);
            }
        });
    }
    // The forgotten folders will no longer be carried to a new watch, so the computer is told that
    // everything changed and can list again what it still shows. It goes through watchChanged(),
    // which also drops the kept listing.
    if (startsAfresh) {
        asio::post(connection_->queue(), [weak = weak_from_this()] {
            if (auto service = weak.lock()) {
                service->watchChanged(FileTreeChange::all());
            }
        });
    }
}

} // namespace ov
