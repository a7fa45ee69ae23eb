#include "platform/files/FileTreeEventStream.h"

#include "core/concurrency/ThreadReaper.h"
#include "platform/files/FileStatus.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ov {
namespace {

constexpr std::uint32_t watchMask = fileTreeContentEvents | IN_ONLYDIR | IN_EXCL_UNLINK;

/// `name` with the number the system holds it to, when it can be read.
std::string limitNamed(const std::string& name, std::optional<std::uint64_t> value) {
    return value ? name + " = " + std::to_string(*value) : name;
}

std::optional<std::uint64_t> sysctlValue(const char* file) {
    std::ifstream in(file);
    std::uint64_t value = 0;
    if (in >> value) {
        return value;
    }
    return std::nullopt;
}

/// Whether the process holds (about) as many descriptors as its own limit lets it: then a refused
/// inotify instance is that limit's doing, not the per-user count of instances.
bool usesEveryDescriptor(rlim_t limit) {
    DIR* open = ::opendir("/proc/self/fd");
    if (open == nullptr) {
        return errno == EMFILE;
    }
    rlim_t count = 0;
    while (const dirent* entry = ::readdir(open)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    ::closedir(open);
    // The listing's own descriptor is counted; it was free when the instance was refused only if
    // another thread let one go since.
    return count >= limit;
}

/// The limit behind a refused inotify call, named as a person sets it, or none when the failure
/// is not a limit.
std::optional<std::string> limitOf(int error, bool isInstance) {
    if (isInstance && error == EMFILE) {
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
            usesEveryDescriptor(files.rlim_cur)) {
            return limitNamed("ulimit -n", files.rlim_cur);
        }
        return limitNamed("fs.inotify.max_user_instances", sysctlValue("/proc/sys/fs/inotify/max_user_instances"));
    }
    if (!isInstance && error == ENOSPC) {
        return limitNamed("fs.inotify.max_user_watches", sysctlValue("/proc/sys/fs/inotify/max_user_watches"));
    }
    return std::nullopt;
}

/// The whole mount table, read from its start (which also re-arms its change notification).
std::string mountTableOf(int table) {
    std::string text;
    std::array<char, 4096> chunk{};
    ::lseek(table, 0, SEEK_SET);
    for (;;) {
        const auto length = ::read(table, chunk.data(), chunk.size());
        if (length <= 0) {
            return text;
        }
        text.append(chunk.data(), static_cast<std::size_t>(length));
    }
}

/// One mount as the watch compares tables: where, and what is mounted there (a disk swapped for
/// another at the same place between two readings is a change too).
using MountKey = std::tuple<std::filesystem::path, std::string, std::string, std::string>;

std::vector<MountKey> mountsOf(const std::string& table) {
    std::vector<MountKey> mounts;
    for (auto& mount : FileTreeVolumes::parseMountInfo(table)) {
        mounts.emplace_back(std::move(mount.point), std::move(mount.source), std::move(mount.type),
                            std::move(mount.root));
    }
    std::sort(mounts.begin(), mounts.end());
    return mounts;
}

/// The folder of the volume whose top holds `point`, none when no watched top does.
std::optional<FileTreeFolder> folderAt(const std::filesystem::path& point,
                                       const std::vector<std::pair<std::uint32_t, std::filesystem::path>>& tops) {
    for (const auto& [volume, top] : tops) {
        const auto relative = point.lexically_normal().lexically_relative(top);
        if (relative.empty() || *relative.begin() == "..") {
            continue;
        }
        std::vector<std::string> names;
        for (const auto& name : relative) {
            if (name != ".") {
                names.push_back(name.string());
            }
        }
        if (auto path = FilePath::make(names)) {
            return FileTreeFolder{volume, std::move(*path)};
        }
    }
    return std::nullopt;
}

} // namespace

int FileTreeEventStream::Inotify::open() { return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

int FileTreeEventStream::Inotify::add(int inotify, const char* path, std::uint32_t mask) {
    return ::inotify_add_watch(inotify, path, mask);
}

struct FileTreeEventStream::Core {
    int inotify = -1;
    int stop = -1;
    /// The mount table, whose changes may put another folder at a followed folder's place.
    int mounts = -1;
    std::size_t maximumFolders = 0;
    std::vector<std::uint32_t> volumes;
    /// The watched volumes' tops, as the mount table names places.
    std::vector<std::pair<std::uint32_t, std::filesystem::path>> tops;
    /// The mounts, sorted, as last read (only the watching thread uses them).
    std::vector<MountKey> mountTable;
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
        if (mounts >= 0) {
            ::close(mounts);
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

    /// The places on the watched volumes where something was mounted or unmounted since the
    /// table was last read.
    std::vector<FileTreeFolder> remounted() {
        auto now = mountsOf(mountTableOf(mounts));
        std::vector<MountKey> differing;
        std::set_symmetric_difference(mountTable.begin(), mountTable.end(), now.begin(), now.end(),
                                      std::back_inserter(differing));
        mountTable = std::move(now);
        std::vector<FileTreeFolder> places;
        for (const auto& [point, source, type, root] : differing) {
            if (auto place = folderAt(point, tops);
                place && std::find(places.begin(), places.end(), *place) == places.end()) {
                places.push_back(std::move(*place));
            }
        }
        return places;
    }

    std::vector<Event> eventsRead(const std::array<char, 64 * 1024>& buffer, std::size_t length) {
        std::vector<Event> events;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof(inotify_event);
            events.push_back(Event{event.wd, event.mask, event.cookie, std::string(name, ::strnlen(name, event.len))});
            at += sizeof(inotify_event) + event.len;
        }
        return events;
    }

    /// Watches the tops of `remounted` volumes on what stands at their place now, in place of
    /// the watches of what was there.
    void watchTopsAgain(const std::vector<std::uint32_t>& remounted, std::optional<FileTreeWatchRefusal>& refused) {
        for (const auto volume : remounted) {
            const auto at =
                std::find_if(tops.begin(), tops.end(), [&](const auto& top) { return top.first == volume; });
            if (at == tops.end()) {
                continue;
            }
            const int top = ::open(at->second.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (top < 0) {
                continue; // nothing stands there now: the volume's requests fail and say so
            }
            const std::lock_guard lock(mutex);
            const int watch = isCancelled ? -1 : add(top);
            const int error = errno;
            ::close(top);
            const FileTreeFolder folder{volume, FilePath()};
            if (watch >= 0) {
                unwatch(folders.watchTop(watch, folder));
            } else if (!isCancelled) {
                if (auto refusing = refusal(error, false, folder)) {
                    refused = std::move(refusing);
                }
            }
        }
    }

    /// Makes the calls a batch asks for and reports what it says.
    void settle(FileTreeWatchedFolders::Batch batch) {
        {
            const std::lock_guard lock(mutex);
            unwatch(batch.unwatch);
        }
        std::optional<FileTreeWatchRefusal> refused;
        watchTopsAgain(batch.tops, refused);
        const auto remade = watchRemade(std::move(batch.remade), refused);
        bool overflowed = false;
        {
            const std::lock_guard lock(mutex);
            overflowed = dropPastBound();
        }
        report(std::move(batch.change), remade, std::move(refused), overflowed);
    }

    void run() {
        std::array<pollfd, 3> watched{pollfd{inotify, POLLIN, 0}, pollfd{stop, POLLIN, 0}, pollfd{mounts, POLLPRI, 0}};
        alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
        for (;;) {
            const int ready = ::poll(watched.data(), watched.size(), -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0 || (watched[1].revents & POLLIN) != 0) {
                return;
            }
            if ((watched[0].revents & POLLIN) != 0) {
                const auto length = ::read(inotify, buffer.data(), buffer.size());
                if (length > 0) {
                    const auto events = eventsRead(buffer, static_cast<std::size_t>(length));
                    FileTreeWatchedFolders::Batch batch;
                    {
                        const std::lock_guard lock(mutex);
                        batch = folders.take(events);
                    }
                    settle(std::move(batch));
                }
            }
            if ((watched[2].revents & (POLLPRI | POLLERR)) != 0) {
                const auto places = remounted();
                if (!places.empty()) {
                    FileTreeWatchedFolders::Batch batch;
                    {
                        const std::lock_guard lock(mutex);
                        batch = folders.mountsChanged(places);
                    }
                    settle(std::move(batch));
                }
            }
        }
    }
};

FileTreeEventStream::FileTreeEventStream(const std::vector<FileTreeVolumes::Found>& volumes,
                                         FileTreeAccess::ChangeHandler changed, std::size_t maximumFolders, Opener open,
                                         std::shared_ptr<Inotify> inotify, const std::filesystem::path& mountTable)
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
            std::error_code unresolved;
            auto resolved = std::filesystem::weakly_canonical(found.top, unresolved);
            core_->tops.emplace_back(found.volume.id, unresolved ? found.top.lexically_normal() : std::move(resolved));
            const int top = ::open(found.top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (top < 0) {
                continue;
            }
            const int watch = core_->add(top);
            const int error = errno;
            ::close(top);
            const FileTreeFolder folder{found.volume.id, FilePath()};
            if (watch >= 0) {
                core_->unwatch(core_->folders.watchTop(watch, folder));
            } else if (auto refusing = core_->refusal(error, false, folder)) {
                refused = std::move(refusing);
            }
        }
        if (!mountTable.empty()) {
            core_->mounts = ::open(mountTable.c_str(), O_RDONLY | O_CLOEXEC);
            if (core_->mounts >= 0) {
                core_->mountTable = mountsOf(mountTableOf(core_->mounts));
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

std::size_t FileTreeEventStream::following() const {
    const std::lock_guard lock(core_->mutex);
    return core_->folders.following();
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
