#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "ports/files/FileTreeRecords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

/// The places the file tree shares: the home folder (volume 1) and, on request, the local disks
/// the desktop shows (block-device file systems mounted under /media, /run/media, /mnt or the home
/// folder). A disk's number comes from its file system's UUID, so the same disk keeps its number
/// from one mount to the next whatever the mount order. Nothing throws: a disk whose facts cannot
/// be read is left out, a place whose space cannot be read reports 0 bytes.
class FileTreeVolumes {
public:
    struct Found {
        FileTreeVolume volume;
        std::filesystem::path top;
        friend bool operator==(const Found&, const Found&) = default;
    };

    /// One line of /proc/self/mountinfo, its escapes (\040 and the like) decoded.
    struct Mount {
        /// The folder of the mounted file system that is mounted ("/" for a whole file system).
        std::string root;
        std::filesystem::path point;
        std::string type;
        std::string source;
        friend bool operator==(const Mount&, const Mount&) = default;
    };

    struct Space {
        std::uint64_t capacity = 0;
        std::uint64_t available = 0;
        bool isReadOnly = false;
    };

    /// What the finder asks of the system; tests give their own.
    struct System {
        std::function<std::string()> mountInfo;
        /// The file system UUID and label of a block device; none when the device has no UUID.
        std::function<std::optional<std::pair<std::string, std::string>>(const std::string& device)> identity;
        std::function<std::optional<Space>(const std::filesystem::path&)> space;

        /// /proc/self/mountinfo, libblkid (its cache, then /dev/disk/by-uuid), statvfs.
        static System live();
    };

    /// Home first (named after its last path component), then with `includingDisks` the shared
    /// disks sorted by UUID.
    static std::vector<Found> find(const std::filesystem::path& home, bool includingDisks, const System& system);

    /// 32-bit FNV-1a of the upper-cased UUID, moved up past 0, 1 and the numbers in `avoiding`.
    static std::uint32_t identifier(std::string_view uuid, const std::set<std::uint32_t>& avoiding);

    static std::vector<Mount> parseMountInfo(std::string_view text);

    /// Whether a mount is a disk the desktop shows: a whole file system on a block device, mounted
    /// under /media, /run/media, /mnt or inside the home folder (not the home folder itself nor "/").
    static bool isSharedDisk(const Mount& mount, const std::filesystem::path& home);

    /// One element each time the mount table changes (the kernel flags /proc/self/mountinfo with
    /// POLLPRI); a value left unread stands for any number of changes. Watching stops when the
    /// consumer drops the queue, or when the program's thread reaper ends it at the program's end
    /// (the stream then ends). A table that cannot be opened gives a stream that never yields.
    static AsyncQueue<std::monostate> changes(const std::filesystem::path& mountInfo = "/proc/self/mountinfo");
};

} // namespace ov
