/*
 * Turns a location, meaning names below a top folder plus an item id, into open descriptors, and
 * turns file statuses into items and version bytes. A location below the top goes through `walk`,
 * which opens the top afresh and takes one `openBeneath` step per name, asking `otherAppsData_`
 * before and after each step. The inode found at the end is then compared with the location's
 * item. The only state that changes between calls is `kernelLacksOpenat2`, shared by the whole
 * process.
 */
#include "platform/files/FileTreeResolver.h"

#include "core/common/Utf8.h"
#include "platform/files/FileTreeErrors.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ov {
namespace {

// Goes from false to true once and guards no other data, so relaxed order is enough: a thread that
// still reads false just makes one more call that fails with ENOSYS.
std::atomic<bool> kernelLacksOpenat2{false};

// Going through unsigned keeps the shifts plain for negative values: 258 gives 02 01 and six zero
// bytes, -1 gives eight FF bytes.
void appendLittleEndian(FileTreeVersion& bytes, std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (int index = 0; index < 8; ++index) {
        bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        bits >>= 8;
    }
}

// AT_EACCESS asks for the effective user and group, the ones a real open is judged by. Any error
// counts as not writable.
bool isWritable(int folder, const char* name) {
    return ::faccessat(folder, name, W_OK, AT_EACCESS) == 0;
}

} // namespace

int openBeneath(int folder, const char* name, int flags, unsigned mode) {
    if (!kernelLacksOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
        // `openat2` refuses a nonzero mode with EINVAL unless the flags create a file, so callers
        // that open existing entries must leave `mode` at 0.
        how.mode = mode;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const auto result = ::syscall(SYS_openat2, folder, name, &how, sizeof how);
        // Any error but ENOSYS is the kernel's answer about this name and goes back with errno
        // untouched; only a missing system call leads on to `openat`.
        if (result >= 0 || errno != ENOSYS) {
            return static_cast<int>(result);
        }
        kernelLacksOpenat2.store(true, std::memory_order_relaxed);
    }
    // The names reaching here are single valid names (no "/", never ".."), so a step cannot climb
    // out; O_NOFOLLOW refuses a link as the last and only component.
    return ::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

FileTreeResolver::FileTreeResolver(std::filesystem::path top, std::optional<OtherAppsData> otherAppsData)
    : top_(std::move(top)), otherAppsData_(std::move(otherAppsData)) {}

OpenDescriptor FileTreeResolver::openTop() const {
    // The top itself may be reached through a link; everything below it may not.
    const int raw = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (raw < 0) {
        throw fileTreeFailure(errno);
    }
    return OpenDescriptor(raw);
}

void FileTreeResolver::checkEntry(std::string_view name, int folder) const {
    if (otherAppsData_) {
        otherAppsData_->checkEntry(name, folder);
    }
}

void FileTreeResolver::checkMove(std::string_view name, int folder) const {
    if (otherAppsData_) {
        otherAppsData_->checkMove(name, folder);
    }
}

void FileTreeResolver::checkFile(const FileStatus& opened) const {
    if (otherAppsData_) {
        // The status keeps the device as its major and minor numbers; the folders' identities are
        // the kernel's device numbers.
        const auto device = makedev(static_cast<unsigned>(opened.device >> 32), static_cast<unsigned>(opened.device));
        otherAppsData_->checkFile(static_cast<std::uint64_t>(device), opened.inode);
    }
}

// `count` must not exceed the number of names; 0 gives the top itself, which is checked as well.
// The next folder is opened relative to `current`, so `current` is replaced only after that open
// succeeded.
OpenDescriptor FileTreeResolver::walk(const FilePath& path, std::size_t count) const {
    auto current = openTop();
    if (otherAppsData_) {
        otherAppsData_->checkFolder(current.raw());
    }
    for (std::size_t index = 0; index < count; ++index) {
        const auto& name = path.names()[index].rawValue();
        checkEntry(name, current.raw());
        const int next = openBeneath(current.raw(), name.c_str(), O_RDONLY | O_DIRECTORY);
        if (next < 0) {
            throw fileTreeFailure(errno);
        }
        current = OpenDescriptor(next);
        // Judged again on what was opened: whatever stood under the name a moment before, the
        // folder this descriptor is is the one the walk goes on in.
        if (otherAppsData_) {
            otherAppsData_->checkFolder(current.raw());
        }
    }
    return current;
}

OpenDescriptor FileTreeResolver::openFolder(const FileTreeLocation& location) const {
    const auto& names = location.path.names();
    // Item 0 stands for the top, so an empty path with any other item contradicts itself.
    if (names.empty() && location.item != 0) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    auto folder = walk(location.path, names.size());
    // The inode is read from the open descriptor, so the folder compared is the very one returned.
    // If the location says item 50 and a folder with inode 61 now has that name, the result is
    // `moved`.
    if (!names.empty() && FileStatus::ofDescriptor(folder.raw()).inode != location.item) {
        throw FileTreeFailure(FileRequestOutcome::moved);
    }
    return folder;
}

std::optional<FileTreeResolver::Parent> FileTreeResolver::openParent(const FileTreeLocation& location) const {
    const auto& names = location.path.names();
    if (names.empty()) {
        if (location.item != 0) {
            throw FileTreeFailure(FileRequestOutcome::invalid);
        }
        return std::nullopt;
    }
    auto parent = walk(location.path, names.size() - 1);
    // A named entry cannot carry the top's item 0. As this comes after the walk, a failure in the
    // folders above is reported first.
    if (location.item == 0) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    const auto& name = names.back();
    // The walk stopped one name short, so the last name has not been through `checkEntry` or
    // `checkMove`; that is left to the caller.
    auto entry = status(name, parent.raw());
    if (entry.inode != location.item) {
        throw FileTreeFailure(FileRequestOutcome::moved);
    }
    return Parent{std::move(parent), name, entry};
}

FileTreeItem FileTreeResolver::topItem() const {
    const auto top = openTop();
    const auto status = FileStatus::ofDescriptor(top.raw());
    auto name = top_.filename().string();
    // A top written with a trailing slash has an empty filename: "/srv/data/" takes "data" from
    // its parent path. For "/" the name stays empty.
    if (name.empty()) {
        name = top_.parent_path().filename().string();
    }
    return FileTreeItem{.id = 0,
                        .name = std::move(name),
                        .isFolder = true,
                        .size = std::nullopt,
                        .modified = status.modified,
                        .created = status.created,
                        .version = version(status),
                        .isHidden = false,
                        .isReadOnly = !isWritable(top.raw(), ".")};
}

FileStatus FileTreeResolver::status(const FileItemName& name, int folder) {
    auto entry = FileStatus::of(folder, name.rawValue());
    if (!entry.isRegularFile() && !entry.isFolder()) {
        throw FileTreeFailure(FileRequestOutcome::notFound);
    }
    return entry;
}

// Gives none instead of throwing, so one unusable entry need not fail its caller. Linux names can
// be arbitrary bytes, hence the separate UTF-8 test.
std::optional<FileTreeItem> FileTreeResolver::item(std::string_view name, const FileStatus& status, int folder) {
    if ((!status.isRegularFile() && !status.isFolder()) || !FileItemName::isValid(name) || !utf8::isWellFormed(name)) {
        return std::nullopt;
    }
    // A `string_view` need not end in a null byte, which the access check below requires.
    const std::string terminated(name);
    FileTreeItem result{.id = status.inode,
                        .name = terminated,
                        .isFolder = status.isFolder(),
                        .size = std::nullopt,
                        .modified = status.modified,
                        .created = status.created,
                        .version = version(status),
                        .isHidden = name.front() == '.',
                        .isReadOnly = false};
    if (status.isRegularFile()) {
        // Clamped before the cast, as -1 would otherwise become an enormous unsigned size. Folders
        // keep no size at all.
        result.size = static_cast<std::uint64_t>(std::max<std::int64_t>(status.size, 0));
    }
    result.isReadOnly = status.isImmutable || !isWritable(folder, terminated.c_str());
    return result;
}

// The status-change time also moves when only permissions or ownership change, so the version then
// differs though size and modification time are the same.
FileTreeVersion FileTreeResolver::version(const FileStatus& status) {
    FileTreeVersion bytes;
    bytes.reserve(24);
    appendLittleEndian(bytes, status.modified);
    appendLittleEndian(bytes, std::max<std::int64_t>(status.size, 0));
    appendLittleEndian(bytes, status.changed);
    return bytes;
}

} // namespace ov
