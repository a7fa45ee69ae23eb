#include "platform/files/FileTreeVolumes.h"

#include "core/concurrency/ThreadReaper.h"

#include <blkid/blkid.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <stop_token>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ov {
namespace {

/// Mountinfo writes space, tab, newline and backslash as three octal digits after a backslash.
std::string unescaped(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digit = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
            if (digit(i + 1) && digit(i + 2) && digit(i + 3)) {
                const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
                text.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        text.push_back(field[i]);
    }
    return text;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        const auto end = std::min(line.find(' ', at), line.size());
        if (end > at) {
            fields.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return fields;
}

bool isBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::string mountTableText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::string> blkidTag(blkid_cache cache, const char* tag, const std::string& device) {
    std::unique_ptr<char, decltype(&std::free)> value(blkid_get_tag_value(cache, tag, device.c_str()), &std::free);
    if (!value || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value.get());
}

/// The UUID whose /dev/disk/by-uuid link names the device, where udev keeps those links.
std::optional<std::string> uuidFromLinks(const std::string& device) {
    struct stat target {};
    if (::stat(device.c_str(), &target) != 0 || !S_ISBLK(target.st_mode)) {
        return std::nullopt;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-uuid", error)) {
        struct stat linked {};
        if (::stat(entry.path().c_str(), &linked) == 0 && S_ISBLK(linked.st_mode) && linked.st_rdev == target.st_rdev) {
            return entry.path().filename().string();
        }
    }
    return std::nullopt;
}

/// The event descriptor that ends a mount-table watch, closed when its last holder goes.
struct MountWatchWakeup {
    explicit MountWatchWakeup(int opened) : descriptor(opened) {}
    ~MountWatchWakeup() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    MountWatchWakeup(const MountWatchWakeup&) = delete;
    MountWatchWakeup& operator=(const MountWatchWakeup&) = delete;

    void signal() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(descriptor, &one, sizeof one);
    }

    const int descriptor;
};

} // namespace

FileTreeVolumes::System FileTreeVolumes::System::live() {
    System system;
    system.mountInfo = [] { return mountTableText("/proc/self/mountinfo"); };
    system.identity = [](const std::string& device) -> std::optional<std::pair<std::string, std::string>> {
        blkid_cache cache = nullptr;
        if (blkid_get_cache(&cache, nullptr) != 0) {
            cache = nullptr;
        }
        // Without read access to the device libblkid answers from its cache file, if any.
        auto uuid = blkidTag(cache, "UUID", device);
        auto label = blkidTag(cache, "LABEL", device);
        if (cache) {
            blkid_put_cache(cache);
        }
        if (!uuid) {
            uuid = uuidFromLinks(device);
        }
        if (!uuid) {
            return std::nullopt;
        }
        return std::pair{std::move(*uuid), label.value_or("")};
    };
    system.space = [](const std::filesystem::path& folder) -> std::optional<Space> {
        struct statvfs facts {};
        if (::statvfs(folder.c_str(), &facts) != 0) {
            return std::nullopt;
        }
        const auto bytes = [&](std::uint64_t blocks) {
            std::uint64_t total = 0;
            return __builtin_mul_overflow(blocks, std::uint64_t{facts.f_frsize}, &total) ? UINT64_MAX : total;
        };
        return Space{bytes(facts.f_blocks), bytes(facts.f_bavail), (facts.f_flag & ST_RDONLY) != 0};
    };
    return system;
}

std::vector<FileTreeVolumes::Mount> FileTreeVolumes::parseMountInfo(std::string_view text) {
    std::vector<Mount> mounts;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        const auto fields = fieldsOf(text.substr(at, end - at));
        at = end + 1;
        // id parent major:minor root point options [optional fields...] - type source superoptions
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || separator == fields.end() || separator - fields.begin() < 6 ||
            fields.end() - separator < 3) {
            continue;
        }
        mounts.push_back(Mount{unescaped(fields[3]), unescaped(fields[4]), unescaped(separator[1]),
                               unescaped(separator[2])});
    }
    return mounts;
}

bool FileTreeVolumes::isSharedDisk(const Mount& mount, const std::filesystem::path& home) {
    if (!mount.source.starts_with("/dev/") || mount.root != "/" || mount.point == "/") {
        return false;
    }
    const auto point = mount.point.lexically_normal();
    if (point == home.lexically_normal() || isBelow(home, point)) {
        return false;
    }
    return isBelow(point, "/media") || isBelow(point, "/run/media") || isBelow(point, "/mnt") || isBelow(point, home);
}

std::uint32_t FileTreeVolumes::identifier(std::string_view uuid, const std::set<std::uint32_t>& avoiding) {
    std::uint32_t hash = 2166136261u;
    for (const char c : uuid) {
        hash ^= static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(c)));
        hash *= 16777619u;
    }
    while (hash < 2 || avoiding.contains(hash)) {
        ++hash;
    }
    return hash;
}

std::vector<FileTreeVolumes::Found> FileTreeVolumes::find(const std::filesystem::path& home, bool includingDisks,
                                                          const System& system) {
    const auto volumeOf = [&](std::uint32_t id, std::string name, const std::filesystem::path& top) {
        FileTreeVolume volume{.id = id, .name = std::move(name)};
        if (const auto space = system.space(top)) {
            volume.capacity = space->capacity;
            volume.available = space->available;
            volume.isReadOnly = space->isReadOnly;
        }
        return volume;
    };
    const auto lastName = [](const std::filesystem::path& path) {
        const auto normal = path.lexically_normal();
        auto name = normal.filename().string();
        return name.empty() ? normal.parent_path().filename().string() : name;
    };
    std::vector<Found> found{Found{volumeOf(FileTreeVolume::homeID, lastName(home), home), home}};
    if (!includingDisks) {
        return found;
    }
    struct Disk {
        std::string uuid;
        std::string label;
        std::filesystem::path top;
    };
    std::vector<Disk> disks;
    for (const auto& mount : parseMountInfo(system.mountInfo())) {
        if (!isSharedDisk(mount, home)) {
            continue;
        }
        const auto identity = system.identity(mount.source);
        if (!identity || identity->first.empty()) {
            continue;
        }
        // A file system mounted twice is shared once, at its first mount point.
        if (std::any_of(disks.begin(), disks.end(), [&](const Disk& disk) { return disk.uuid == identity->first; })) {
            continue;
        }
        disks.push_back(Disk{identity->first, identity->second, mount.point});
    }
    std::stable_sort(disks.begin(), disks.end(), [](const Disk& a, const Disk& b) { return a.uuid < b.uuid; });
    std::set<std::uint32_t> taken{FileTreeVolume::homeID};
    for (const auto& disk : disks) {
        const auto id = identifier(disk.uuid, taken);
        taken.insert(id);
        found.push_back(Found{volumeOf(id, disk.label.empty() ? lastName(disk.top) : disk.label, disk.top), disk.top});
    }
    return found;
}

AsyncQueue<std::monostate> FileTreeVolumes::changes(const std::filesystem::path& mountInfo) {
    AsyncQueue<std::monostate> queue(StreamBuffering::bufferingNewest(1));
    const int table = ::open(mountInfo.c_str(), O_RDONLY | O_CLOEXEC);
    auto wakeup = std::make_shared<MountWatchWakeup>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (table < 0 || wakeup->descriptor < 0) {
        if (table >= 0) {
            ::close(table);
        }
        return queue;
    }
    auto feeder = queue.feeder();
    // The wake-up stays open while either side may still signal it, so no signal reaches a
    // descriptor number that has been given to something else.
    feeder.onTermination([wakeup] { wakeup->signal(); });
    // The thread owns the table and ends once the consumer has gone, or at the program's end.
    ThreadReaper::program().start("ov-mount-watch", [table, wakeup, feeder](std::stop_token stop) {
        {
            const std::stop_callback stopping(stop, [&wakeup] { wakeup->signal(); });
            std::array<pollfd, 2> watched{pollfd{table, POLLPRI, 0}, pollfd{wakeup->descriptor, POLLIN, 0}};
            for (;;) {
                const int ready = ::poll(watched.data(), watched.size(), -1);
                if (ready < 0 && errno == EINTR) {
                    continue;
                }
                if (ready < 0 || (watched[1].revents & POLLIN) != 0) {
                    break;
                }
                if ((watched[0].revents & (POLLPRI | POLLERR)) != 0) {
                    // Reading the table again re-arms the notification.
                    std::array<char, 4096> scratch{};
                    ::lseek(table, 0, SEEK_SET);
                    while (::read(table, scratch.data(), scratch.size()) > 0) {
                    }
                    if (feeder.push(std::monostate{}) == QueuePush::closed) {
                        break;
                    }
                }
            }
        }
        // Stopped at the program's end, the consumer learns that no change will come any more.
        feeder.close();
        ::close(table);
    });
    return queue;
}

} // namespace ov
