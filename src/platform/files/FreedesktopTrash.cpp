#include "platform/files/FreedesktopTrash.h"
#include "platform/account/HomeFolder.h"

#include "platform/files/FileTreeErrors.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {
namespace {

/// A trash folder's "files" and "info" folders, open.
struct TrashFolders {
    OpenDescriptor files;
    OpenDescriptor info;
    /// The folder that "Path=" values are relative to; empty for absolute paths.
    std::filesystem::path relativeTo;
};

/// Opens (creating as needed, 0700) one folder below an open folder, never through a link.
OpenDescriptor openOrMake(int folder, const char* name) {
    if (::mkdirat(folder, name, 0700) != 0 && errno != EEXIST) {
        throw fileTreeFailure(errno);
    }
    const int raw = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0) {
        throw fileTreeFailure(errno);
    }
    return OpenDescriptor(raw);
}

/// `inSharedPlace`: a trash at the top of a file system others can write must be private too.
std::optional<TrashFolders> openTrash(const std::filesystem::path& trash, bool create, bool inSharedPlace) {
    if (create) {
        std::error_code ignored;
        std::filesystem::create_directories(trash.parent_path(), ignored);
        if (::mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::nullopt;
        }
    }
    const int raw = ::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0) {
        return std::nullopt;
    }
    const OpenDescriptor folder(raw);
    // A trash another user made (or opened to others) in a shared place is not this user's.
    struct stat record {};
    if (::fstat(folder.raw(), &record) != 0 || record.st_uid != ::geteuid() ||
        (inSharedPlace && (record.st_mode & 0077) != 0)) {
        return std::nullopt;
    }
    return TrashFolders{openOrMake(folder.raw(), "files"), openOrMake(folder.raw(), "info"), {}};
}

/// The top of the file system that holds `path`: the last folder upwards on the same device.
std::filesystem::path topOfFileSystem(std::filesystem::path path, std::uint64_t device) {
    while (path.has_parent_path() && path.parent_path() != path) {
        struct stat record {};
        const auto parent = path.parent_path();
        if (::stat(parent.c_str(), &record) != 0 || static_cast<std::uint64_t>(record.st_dev) != device) {
            break;
        }
        path = parent;
    }
    return path;
}

/// The trash of another file system's top folder, by the layout's two rules.
std::optional<TrashFolders> openTopTrash(const std::filesystem::path& top) {
    const auto uid = std::to_string(::getuid());
    struct stat shared {};
    const auto sharedTrash = top / ".Trash";
    // A shared ".Trash" counts only as a real sticky folder, never through a link.
    if (::lstat(sharedTrash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
        if (auto folders = openTrash(sharedTrash / uid, true, true)) {
            folders->relativeTo = top;
            return folders;
        }
    }
    if (auto folders = openTrash(top / (".Trash-" + uid), true, true)) {
        folders->relativeTo = top;
        return folders;
    }
    return std::nullopt;
}

std::uint64_t deviceOf(int descriptor) {
    struct stat record {};
    if (::fstat(descriptor, &record) != 0) {
        throw fileTreeFailure(errno);
    }
    return static_cast<std::uint64_t>(record.st_dev);
}

std::string deletionDate(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec);
}

/// The name in the trash: the item's own, then with " 2", " 3" ... before the extension; kept
/// short enough that the info record's name (with ".trashinfo") stays within 255 bytes.
std::string candidateName(const std::string& name, int attempt) {
    constexpr std::size_t longest = 255 - 10 - 12;
    std::string stem = name;
    std::string extension;
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    if (extension.size() > 32) {
        stem = name;
        extension.clear();
    }
    const auto suffix = attempt == 1 ? std::string() : fmt::format(" {}", attempt);
    const auto room = longest - std::min(longest, extension.size() + suffix.size());
    if (stem.size() > room) {
        // Cut at a character boundary so the name stays valid text.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        stem.resize(cut);
    }
    return stem + suffix + extension;
}

} // namespace

FreedesktopTrash::FreedesktopTrash(std::filesystem::path homeTrash, std::function<std::time_t()> now)
    : homeTrash_(std::move(homeTrash)), now_(now ? std::move(now) : [] { return std::time(nullptr); }) {}

std::optional<std::filesystem::path> FreedesktopTrash::homeTrashFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return std::filesystem::path(data) / "Trash";
    }
    if (const auto home = homeFolder()) {
        return *home / ".local" / "share" / "Trash";
    }
    return std::nullopt;
}

std::string FreedesktopTrash::escapedPath(std::string_view path) {
    std::string escaped;
    for (const char character : path) {
        const auto byte = static_cast<unsigned char>(character);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/';
        if (plain) {
            escaped += character;
        } else {
            escaped += fmt::format("%{:02X}", byte);
        }
    }
    return escaped;
}

void FreedesktopTrash::moveToTrash(const PosixRoot::TrashItem& item) const {
    struct stat entry {};
    if (::fstatat(item.parent.raw(), item.name.rawValue().c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        throw fileTreeFailure(errno);
    }
    const auto device = static_cast<std::uint64_t>(entry.st_dev);

    std::optional<TrashFolders> folders = openTrash(homeTrash_, true, false);
    if (!folders || deviceOf(folders->files.raw()) != device) {
        folders = openTopTrash(topOfFileSystem(item.path.parent_path(), device));
        if (!folders || deviceOf(folders->files.raw()) != device) {
            // No trash on the item's file system: refuse rather than copy across or delete.
            throw FileTreeFailure(FileRequestOutcome::failed);
        }
    }

    const auto originalPath =
        folders->relativeTo.empty() ? item.path : item.path.lexically_relative(folders->relativeTo);
    const auto record = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", escapedPath(originalPath.string()),
                                    deletionDate(now_()));

    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const auto name = candidateName(item.name.rawValue(), attempt);
        const auto infoName = name + ".trashinfo";
        const int info =
            ::openat(folders->info.raw(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (info < 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw fileTreeFailure(errno);
        }
        const auto written = ::write(info, record.data(), record.size());
        const bool recorded = written == static_cast<ssize_t>(record.size()) && ::fsync(info) == 0;
        ::close(info);
        if (!recorded) {
            ::unlinkat(folders->info.raw(), infoName.c_str(), 0);
            throw FileTreeFailure(FileRequestOutcome::failed);
        }
        if (::renameat2(item.parent.raw(), item.name.rawValue().c_str(), folders->files.raw(), name.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return;
        }
        const int error = errno;
        ::unlinkat(folders->info.raw(), infoName.c_str(), 0);
        if (error != EEXIST) {
            throw fileTreeFailure(error);
        }
    }
    throw FileTreeFailure(FileRequestOutcome::failed);
}

PosixRoot::Remove FreedesktopTrash::remover() const {
    return [trash = *this](const PosixRoot::TrashItem& item) { trash.moveToTrash(item); };
}

} // namespace ov
