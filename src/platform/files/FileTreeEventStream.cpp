#include "platform/files/FileTreeEventStream.h"

#include "core/concurrency/ThreadReaper.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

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

struct FolderHash {
    std::size_t operator()(const FileTreeFolder& folder) const noexcept { return std::hash<FileTreeFolder>{}(folder); }
};

} // namespace

struct FileTreeEventStream::Core {
    int inotify = -1;
    int stop = -1;
    std::size_t maximumFolders = 0;
    std::vector<std::uint32_t> volumes;
    FileTreeAccess::ChangeHandler changed;
    Opener open;

    mutable std::mutex mutex;
    bool isCancelled = false;
    std::unordered_map<int, FileTreeFolder> folders;
    std::unordered_map<int, bool> isTop;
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
        return ::inotify_add_watch(inotify, link.c_str(), watchMask);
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
                events.push_back(Event{event.wd, event.mask});
                at += sizeof(inotify_event) + event.len;
            }
            std::optional<FileTreeChange> change;
            {
                const std::lock_guard lock(mutex);
                change = changeOf(events, folders, isTop);
                for (const auto& event : events) {
                    if ((event.mask & IN_IGNORED) != 0) {
                        folders.erase(event.watch);
                        isTop.erase(event.watch);
                    }
                }
            }
            if (change) {
                deliver(*change);
            }
        }
    }
};

FileTreeEventStream::FileTreeEventStream(const std::vector<FileTreeVolumes::Found>& volumes,
                                         FileTreeAccess::ChangeHandler changed, std::size_t maximumFolders, Opener open)
    : core_(std::make_shared<Core>()) {
    core_->maximumFolders = maximumFolders;
    core_->changed = std::move(changed);
    core_->open = std::move(open);
    core_->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    core_->stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (core_->inotify < 0 || core_->stop < 0 || volumes.empty()) {
        return;
    }
    for (const auto& found : volumes) {
        core_->volumes.push_back(found.volume.id);
        const int top = ::open(found.top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top < 0) {
            continue;
        }
        const int watch = core_->add(top);
        ::close(top);
        if (watch >= 0) {
            core_->folders.insert_or_assign(watch, FileTreeFolder{found.volume.id, FilePath()});
            core_->isTop.insert_or_assign(watch, true);
        }
    }
    thread_ = std::jthread([core = core_] { core->run(); });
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
        const auto opened = core_->open(folder);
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
    {
        const std::lock_guard lock(core_->mutex);
        if (core_->isCancelled) {
            return false;
        }
        const FileTreeFolder wanted{volume, path};
        const bool known = std::any_of(core_->folders.begin(), core_->folders.end(),
                                       [&](const auto& entry) { return entry.second == wanted; });
        if (known) {
            return true;
        }
        const auto followed = core_->folders.size() - core_->isTop.size();
        if (followed >= core_->maximumFolders) {
            for (auto entry = core_->folders.begin(); entry != core_->folders.end();) {
                if (core_->isTop.contains(entry->first)) {
                    ++entry;
                    continue;
                }
                ::inotify_rm_watch(core_->inotify, entry->first);
                entry = core_->folders.erase(entry);
            }
            overflowed = true;
        }
        const int watch = core_->add(folder);
        if (watch >= 0 && !core_->isTop.contains(watch)) {
            core_->folders.insert_or_assign(watch, wanted);
        }
        watched = watch >= 0;
    }
    if (overflowed) {
        core_->deliver(FileTreeChange::all());
    }
    return watched;
}

std::size_t FileTreeEventStream::watchedFolders() const {
    const std::lock_guard lock(core_->mutex);
    return core_->folders.size();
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

std::optional<FileTreeChange> FileTreeEventStream::changeOf(std::span<const Event> events,
                                                            const std::unordered_map<int, FileTreeFolder>& folders,
                                                            const std::unordered_map<int, bool>& isTop) {
    std::unordered_set<FileTreeFolder, FolderHash> changed;
    for (const auto& event : events) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            return FileTreeChange::all();
        }
        const auto folder = folders.find(event.watch);
        if (folder == folders.end() || (event.mask & contentEvents) == 0) {
            continue;
        }
        if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0 && isTop.contains(event.watch)) {
            return FileTreeChange::all();
        }
        changed.insert(folder->second);
    }
    if (changed.empty()) {
        return std::nullopt;
    }
    return FileTreeChange::ofFolders(std::vector<FileTreeFolder>(changed.begin(), changed.end()));
}

} // namespace ov
