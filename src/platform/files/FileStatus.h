#pragma once

#include "ports/files/FileTreeRecords.h"

#include <cstdint>
#include <string_view>

namespace ov {

/// What the file tree reads of one entry's status, taken with `statx` (times in nanoseconds since
/// 1970, saturated at the ends of the signed 64-bit range).
struct FileStatus {
    std::uint64_t device = 0;
    std::uint32_t mode = 0;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    /// The birth time where the file system records one, else the modification time.
    std::int64_t created = 0;
    std::int64_t size = 0;
    bool isImmutable = false;

    bool isRegularFile() const noexcept;
    bool isFolder() const noexcept;

    /// The entry `name` in the folder `folder`, links not followed. Throws `FileTreeFailure` by errno.
    static FileStatus of(int folder, std::string_view name);
    /// The open file itself. Throws `FileTreeFailure` by errno.
    static FileStatus ofDescriptor(int descriptor);

    friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

} // namespace ov
