/*
 * Reads one entry's status with a single `statx` call, by name within an open folder or from an
 * open descriptor, and converts it to the record the file tree uses; a failed call throws.
 */
#include "platform/files/FileStatus.h"

#include "core/time/Saturating.h"
#include "platform/files/FileTreeErrors.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace ov {
namespace {

std::int64_t nanoseconds(const struct statx_timestamp& time) {
    return addingSaturating(multiplyingSaturating<std::int64_t>(time.tv_sec, 1'000'000'000),
                            static_cast<std::int64_t>(time.tv_nsec));
}

FileStatus statusOf(int directory, const char* name, int flags) {
    struct statx record {};
    constexpr unsigned mask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_MTIME | STATX_CTIME | STATX_SIZE | STATX_BTIME;
    if (::statx(directory, name, flags | AT_STATX_SYNC_AS_STAT, mask, &record) != 0) {
        throw fileTreeFailure(errno);
    }
    FileStatus status;
    // Major number in the high 32 bits, minor in the low: 8 and 1 give 0x800000001.
    status.device = (static_cast<std::uint64_t>(record.stx_dev_major) << 32) | record.stx_dev_minor;
    status.mode = record.stx_mode;
    status.inode = record.stx_ino;
    status.modified = nanoseconds(record.stx_mtime);
    status.changed = nanoseconds(record.stx_ctime);
    // The returned mask tells whether the file system supplied a birth time; without the check a
    // missing one would read as 1970.
    status.created = (record.stx_mask & STATX_BTIME) != 0 ? nanoseconds(record.stx_btime) : status.modified;
    status.size = record.stx_size > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX
                                                                          : static_cast<std::int64_t>(record.stx_size);
    // The attribute counts only where the file system reports it; otherwise the entry is taken as
    // not immutable.
    status.isImmutable = (record.stx_attributes_mask & STATX_ATTR_IMMUTABLE) != 0 &&
                         (record.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    return status;
}

} // namespace

bool FileStatus::isRegularFile() const noexcept { return S_ISREG(mode); }
bool FileStatus::isFolder() const noexcept { return S_ISDIR(mode); }

FileStatus FileStatus::of(int folder, std::string_view name) {
    // `statx` needs a terminated string, which a view does not promise.
    const std::string terminated(name);
    return statusOf(folder, terminated.c_str(), AT_SYMLINK_NOFOLLOW);
}

// With an empty name, `AT_EMPTY_PATH` makes `statx` describe the descriptor itself.
FileStatus FileStatus::ofDescriptor(int descriptor) { return statusOf(descriptor, "", AT_EMPTY_PATH); }

} // namespace ov
