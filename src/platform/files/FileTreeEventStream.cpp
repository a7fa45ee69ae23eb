#include "platform/files/FileTreeEventStream.h"

#include "core/concurrency/ThreadReaper.h"
#include "platform/files/FileStatus.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace ov {
namespace {

/// What makes a folder's listing stale: entries added, removed, renamed, rewritten or touched.
constexpr std::uint32_t contentEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                        IN_CLOSE_WRITE | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t watchMask = contentEvents | IN_ONLYDIR | IN_EXCL_UNLINK;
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

bool isAtOrBelow(const FileTreeFolder& folder, const FileTreeFolder& above) {
    const auto& names = folder.path.names();
    const auto& prefix = above.path.names();
    return folder.volume == above.volume && names.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), names.begin());
}

/// `folder` with its leading `from` replaced by `to`, when `from` is `folder` or a folder above it.
std::optional<FileTreeFolder> moved(const FileTreeFolder& folder, const FileTreeFolder& from, const FileTreeFolder& to) {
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

/// The limit behind a refused inotify call, or none when the failure is not a limit.
std::optional<std::string> limitOf(int error, bool isInstance) {
    if (isInstance && error == EMFILE) {
        return "fs.inotify.max_user_instances";
    }
    if (!isInstance && error == ENOSPC) {
        return "fs.inotify.max_user_watches";
    }
    return std::nullopt;
}

} // namespace

void FileTreeWatchedFolders::watchTop(int watch, const FileTreeFolder& top) {
    folders_.insert_or_assign(watch, top);
    tops_.insert(watch);
}

std::vector<int> FileTreeWatchedFolders::watch(int watch, const FileTreeFolder& folder) {
    std::vector<int> stale;
    for (auto entry = folders_.begin(); entry != folders_.end();) {
        if (entry->first != watch && entry->second == folder && !tops_.contains(entry->first)) {
            stale.push_back(entry->first);
            entry = folders_.erase(entry);
        } else {
            ++entry;
        }
    }
    if (!tops_.contains(watch)) {
        folders_.insert_or_assign(watch, folder);
    }
    waiting_.erase(folder);
    return stale;
}

bool FileTreeWatchedFolders::isFollowed(const FileTreeFolder& folder) const {
    return waiting_.contains(folder) || std::any_of(folders_.begin(), folders_.end(), [&](const auto& entry) {
               return entry.second == folder && !tops_.contains(entry.first);
           });
}

std::vector<int> FileTreeWatchedFolders::dropFollowed() {
    std::vector<int> dropped;
    for (auto entry = folders_.begin(); entry != folders_.end();) {
        if (tops_.contains(entry->first)) {
            ++entry;
            continue;
        }
        dropped.push_back(entry->first);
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

void FileTreeWatchedFolders::leave(const FileTreeFolder& from, const std::optional<FileTreeFolder>& to,
                                   std::vector<int>& unwatch) {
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
            unwatch.push_back(entry->first);
            entry = folders_.erase(entry);
        }
    }
}

FileTreeWatchedFolders::Batch FileTreeWatchedFolders::take(std::span<const FileTreeEvent> events) {
    Batch batch;
    bool everything = false;
    std::unordered_set<FileTreeFolder, FileTreeFolderHash> changed;
    for (const auto& event : events) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            // Anything may have happened, a waited-for folder made again too.
            everything = true;
            batch.remade.insert(batch.remade.end(), waiting_.begin(), waiting_.end());
            continue;
        }
        const auto found = folders_.find(event.watch);
        if (found == folders_.end()) {
            continue;
        }
        const FileTreeFolder here = found->second;
        const bool top = tops_.contains(event.watch);
        if ((event.mask & contentEvents) != 0) {
            if (top && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                everything = true;
            } else {
                changed.insert(here);
            }
        }
        if ((event.mask & IN_ISDIR) != 0 && !event.name.empty()) {
            if (const auto child = childOf(here, event.name)) {
                if ((event.mask & IN_MOVED_FROM) != 0) {
                    if (leaving_.size() >= maximumPendingRenames) {
                        leaving_.clear();
                    }
                    leaving_.insert_or_assign(event.cookie, *child);
                }
                if ((event.mask & IN_MOVED_TO) != 0) {
                    if (const auto from = leaving_.find(event.cookie); from != leaving_.end()) {
                        if (arrived_.size() >= maximumPendingRenames) {
                            arrived_.clear();
                        }
                        arrived_.insert_or_assign(from->second, *child);
                        leaving_.erase(from);
                    }
                }
                if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && waiting_.contains(*child)) {
                    batch.remade.push_back(*child);
                }
            }
        }
        if ((event.mask & IN_MOVE_SELF) != 0 && !top) {
            if (const auto to = arrived_.find(here); to != arrived_.end()) {
                const auto where = to->second;
                arrived_.erase(to);
                leave(here, where, batch.unwatch);
            } else if (std::none_of(arrived_.begin(), arrived_.end(),
                                    [&](const auto& entry) { return entry.second == here; })) {
                // Moved where no watch saw it arrive: its changes can no longer be named.
                leave(here, std::nullopt, batch.unwatch);
            }
        }
        if ((event.mask & IN_IGNORED) != 0) {
            if (!top) {
                waiting_.insert(here);
            }
            folders_.erase(event.watch);
            tops_.erase(event.watch);
        }
    }
    if (everything) {
        batch.change = FileTreeChange::all();
    } else if (!changed.empty()) {
        batch.change = FileTreeChange::ofFolders(std::vector<FileTreeFolder>(changed.begin(), changed.end()));
    }
    return batch;
}

int FileTreeEventStream::Inotify::open() { return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

int FileTreeEventStream::Inotify::add(int inotify, const char* path, std::uint32_t mask) {
    return ::inotify_add_watch(inotify, path, mask);
}

struct FileTreeEventStream::Core {
    int inotify = -1;
    int stop = -1;
    std::size_t maximumFolders = 0;
    std::vector<std::uint32_t> volumes;
    FileTreeAccess::ChangeHandler changed;
    Opener open;
    std::shared_ptr<Inotify> calls;

    mutable std::mutex mutex;
    bool isCancelled = false;
    bool hasReportedRefusal = false;
    FileTreeWatchedFolders folders;
    /// Serialises the handler against `cancel()`, so nothing is reported once it returned.
    std::mutex delivering;

    ~Core() {
        if (inotify >= 0) {
            ::close(inotify);
        }
        if (stop >= 0) {
            ::close(stop);
        }
    }

    /// Adds a watch by the open descriptor's own link, so no path is walked again.
    int add(int folder) const {
        const auto link = "/proc/self/fd/" + std::to_string(folder);
        return calls->add(inotify, link.c_str(), watchMask);
    }

    void unwatch(const std::vector<int>& watches) const {
        for (const int watch : watches) {
            ::inotify_rm_watch(inotify, watch);
        }
    }

    /// The refusal to report, the first time the system refuses: later ones change nothing more
    /// for the computer, which was told to list again already.
    std::optional<FileTreeWatchRefusal> refusal(int error, bool isInstance, std::optional<FileTreeFolder> folder) {
        const auto limit = limitOf(error, isInstance);
        if (!limit || std::exchange(hasReportedRefusal, true)) {
            return std::nullopt;
        }
        return FileTreeWatchRefusal{*limit, std::move(folder)};
    }

    /// Under the lock: past the bound, every followed folder is dropped; whether that happened.
    bool dropPastBound() {
        if (folders.followed() <= maximumFolders) {
            return false;
        }
        unwatch(folders.dropFollowed());
        return true;
    }

    /// Opens and watches waited-for folders whose place holds a folder again, and the waited-for
    /// folders inside each of them; the folders now watched.
    std::vector<FileTreeFolder> watchRemade(std::vector<FileTreeFolder> remade,
                                            std::optional<FileTreeWatchRefusal>& refused) {
        std::vector<FileTreeFolder> watched;
        std::deque<FileTreeFolder> next(remade.begin(), remade.end());
        while (!next.empty()) {
            const auto folder = std::move(next.front());
            next.pop_front();
            {
                const std::lock_guard lock(mutex);
                if (isCancelled || !folders.isWaitedFor(folder) || !open) {
                    continue;
                }
            }
            std::optional<OpenDescriptor> opened;
            try {
                opened.emplace(open(folder.volume, folder.path));
            } catch (const FileTreeFailure&) {
                continue; // not there, or no request may enter it: it stays waited for
            }
            const std::lock_guard lock(mutex);
            if (isCancelled || !folders.isWaitedFor(folder)) {
                continue;
            }
            const int watch = add(opened->raw());
            if (watch < 0) {
                if (auto refusing = refusal(errno, false, folder)) {
                    refused = std::move(refusing);
                }
                continue;
            }
            unwatch(folders.watch(watch, folder));
            watched.push_back(folder);
            for (auto& inside : folders.waitedForIn(folder)) {
                next.push_back(std::move(inside));
            }
        }
        return watched;
    }

    void deliver(const FileTreeChange& change) {
        const std::lock_guard lock(delivering);
        {
            const std::lock_guard state(mutex);
            if (isCancelled) {
                return;
            }
        }
        changed(change);
    }

    void report(std::optional<FileTreeChange> change, const std::vector<FileTreeFolder>& remade,
                std::optional<FileTreeWatchRefusal> refused, bool overflowed) {
        if (refused) {
            deliver(FileTreeChange::refused(std::move(*refused)));
            return;
        }
        if (overflowed) {
            change = FileTreeChange::all();
        }
        if (!remade.empty() && (!change || std::holds_alternative<FileTreeChange::Folders>(change->value))) {
            auto folders = change ? std::get<FileTreeChange::Folders>(change->value).folders : std::vector<FileTreeFolder>{};
            for (const auto& folder : remade) {
                if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                    folders.push_back(folder);
                }
            }
            change = FileTreeChange::ofFolders(std::move(folders));
        }
        if (change) {
            deliver(*change);
        }
    }

    void run() {
        std::array<pollfd, 2> watched{pollfd{inotify, POLLIN, 0}, pollfd{stop, POLLIN, 0}};
        alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
        std::vector<Event> events;
        for (;;) {
            const int ready = ::poll(watched.data(), watched.size(), -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0 || (watched[1].revents & POLLIN) != 0) {
                return;
            }
            const auto length = ::read(inotify, buffer.data(), buffer.size());
            if (length <= 0) {
                continue;
            }
            events.clear();
            for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(length);) {
                inotify_event event{};
                std::memcpy(&event, buffer.data() + at, sizeof event);
                const char* name = buffer.data() + at + sizeof(inotify_event);
                events.push_back(Event{event.wd, event.mask, event.cookie, std::string(name, ::strnlen(name, event.len))});
                at += sizeof(inotify_event) + event.len;
            }
            FileTreeWatchedFolders::Batch batch;
            {
                const std::lock_guard lock(mutex);
                batch = folders.take(events);
                unwatch(batch.unwatch);
            }
            std::optional<FileTreeWatchRefusal> refused;
            const auto remade = watchRemade(std::move(batch.remade), refused);
            bool overflowed = false;
            {
                const std::lock_guard lock(mutex);
                overflowed = dropPastBound();
            }
            report(std::move(batch.change), remade, std::move(refused), overflowed);
        }
    }
};

FileTreeEventStream::FileTreeEventStream(const std::vector<FileTreeVolumes::Found>& volumes,
                                         FileTreeAccess::ChangeHandler changed, std::size_t maximumFolders, Opener open,
                                         std::shared_ptr<Inotify> inotify)
    : core_(std::make_shared<Core>()) {
    core_->maximumFolders = maximumFolders;
    core_->changed = std::move(changed);
    core_->open = std::move(open);
    core_->calls = inotify ? std::move(inotify) : std::make_shared<Inotify>();
    if (volumes.empty()) {
        return;
    }
    core_->inotify = core_->calls->open();
    const int refusedInstance = core_->inotify < 0 ? errno : 0;
    core_->stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::optional<FileTreeWatchRefusal> refused;
    if (core_->inotify < 0) {
        refused = core_->refusal(refusedInstance, true, std::nullopt);
    }
    if (core_->inotify >= 0 && core_->stop >= 0) {
        for (const auto& found : volumes) {
            core_->volumes.push_back(found.volume.id);
            const int top = ::open(found.top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (top < 0) {
                continue;
            }
            const int watch = core_->add(top);
            const int error = errno;
            ::close(top);
            const FileTreeFolder folder{found.volume.id, FilePath()};
            if (watch >= 0) {
                core_->folders.watchTop(watch, folder);
            } else if (auto refusing = core_->refusal(error, false, folder)) {
                refused = std::move(refusing);
            }
        }
        thread_ = std::jthread([core = core_] { core->run(); });
    }
    if (refused) {
        core_->deliver(FileTreeChange::refused(std::move(*refused)));
    }
}

FileTreeEventStream::~FileTreeEventStream() {
    cancel();
    if (thread_.joinable()) {
        // The last holder may let go inside the handler: the thread then ends on its own, and the
        // program's reaper joins it.
        if (thread_.get_id() == std::this_thread::get_id()) {
            ThreadReaper::program().adoptCurrent(std::move(thread_));
        } else {
            thread_.join();
        }
    }
}

bool FileTreeEventStream::covers(std::uint32_t volume) const noexcept {
    return std::find(core_->volumes.begin(), core_->volumes.end(), volume) != core_->volumes.end();
}

bool FileTreeEventStream::follow(const FileTreeLocation& folder) {
    if (!covers(folder.volume)) {
        return false;
    }
    if (folder.path.isRoot()) {
        const std::lock_guard lock(core_->mutex);
        return !core_->isCancelled;
    }
    if (!core_->open) {
        return false;
    }
    try {
        const auto opened = core_->open(folder.volume, folder.path);
        if (FileStatus::ofDescriptor(opened.raw()).inode != folder.item) {
            return false; // another folder stands there now: the computer's listing says so
        }
        return follow(folder.volume, folder.path, opened.raw());
    } catch (const FileTreeFailure&) {
        // Gone or refused: a request for it fails and says so.
        return false;
    }
}

bool FileTreeEventStream::follow(std::uint32_t volume, const FilePath& path, int folder) {
    if (!covers(volume) || path.isRoot()) {
        return false;
    }
    bool overflowed = false;
    bool watched = false;
    std::optional<FileTreeWatchRefusal> refused;
    {
        const std::lock_guard lock(core_->mutex);
        if (core_->isCancelled) {
            return false;
        }
        const FileTreeFolder wanted{volume, path};
        if (!core_->folders.isFollowed(wanted) && core_->folders.followed() >= core_->maximumFolders) {
            core_->unwatch(core_->folders.dropFollowed());
            overflowed = true;
        }
        const int watch = core_->add(folder);
        if (watch < 0) {
            refused = core_->refusal(errno, false, wanted);
        } else if (!core_->folders.isTop(watch)) {
            core_->unwatch(core_->folders.watch(watch, wanted));
        }
        watched = watch >= 0;
    }
    if (refused) {
        core_->deliver(FileTreeChange::refused(std::move(*refused)));
    } else if (overflowed) {
        core_->deliver(FileTreeChange::all());
    }
    return watched;
}

std::size_t FileTreeEventStream::watchedFolders() const {
    const std::lock_guard lock(core_->mutex);
    return core_->folders.watches();
}

void FileTreeEventStream::cancel() {
    {
        const std::lock_guard lock(core_->mutex);
        if (core_->isCancelled) {
            return;
        }
        core_->isCancelled = true;
    }
    if (core_->stop >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(core_->stop, &one, sizeof one);
    }
    // A handler running now finishes before cancel returns, unless it is the caller itself.
    if (thread_.get_id() != std::this_thread::get_id()) {
        const std::lock_guard wait(core_->delivering);
    }
}

} // namespace ov
