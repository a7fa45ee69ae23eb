#include "platform/files/OtherAppsData.h"

#include "platform/files/FileStatus.h"
#include "platform/files/FileTreeErrors.h"

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace ov {
namespace {

OtherAppsData::Folder identity(const struct stat& record) {
    return OtherAppsData::Folder{static_cast<std::uint64_t>(record.st_dev), static_cast<std::uint64_t>(record.st_ino)};
}

std::optional<OtherAppsData::Folder> folderAt(const std::filesystem::path& path) {
    struct stat record {};
    if (::fstatat(AT_FDCWD, path.c_str(), &record, 0) != 0 || !S_ISDIR(record.st_mode)) {
        return std::nullopt;
    }
    return identity(record);
}

bool holds(const std::vector<OtherAppsData::Folder>& folders, const OtherAppsData::Folder& folder) {
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

void addOnce(std::vector<OtherAppsData::Folder>& folders, const OtherAppsData::Folder& folder) {
    if (!holds(folders, folder)) {
        folders.push_back(folder);
    }
}

} // namespace

OtherAppsData OtherAppsData::make(const std::filesystem::path& home, std::set<std::string> ownGroups,
                                  const std::vector<std::filesystem::path>& keptOutFolders,
                                  const std::vector<std::filesystem::path>& programFolders) {
    OtherAppsData data{.containers = folderAt(home / "Library" / "Containers"),
                       .groupContainers = folderAt(home / "Library" / "Group Containers"),
                       .ownGroups = std::move(ownGroups),
                       .keptOut = {},
                       .programsOwn = {},
                       .holdingKeptOut = {}};
    for (const auto& path : programFolders) {
        if (const auto own = path.is_absolute() ? folderAt(path) : std::nullopt) {
            addOnce(data.programsOwn, *own);
            data.programFolderPaths.push_back(path);
        }
    }
    // The folders share most of their parents (the home, ".local", ".local/share"): each is looked
    // up once.
    std::set<std::filesystem::path> parents;
    for (const auto& path : keptOutFolders) {
        // A relative path would be looked up from wherever the program happens to run.
        if (!path.is_absolute()) {
            continue;
        }
        const auto kept = folderAt(path);
        if (!kept) {
            continue;
        }
        addOnce(data.keptOut, *kept);
        for (auto parent = path.lexically_normal().parent_path(); parent != parent.root_path();
             parent = parent.parent_path()) {
            parents.insert(parent);
        }
    }
    for (const auto& parent : parents) {
        if (const auto holding = folderAt(parent)) {
            addOnce(data.holdingKeptOut, *holding);
        }
    }
    return data;
}

std::optional<OtherAppsData::Folder> OtherAppsData::folderNamed(std::string_view name, int folder) {
    const std::string terminated(name);
    struct stat record {};
    if (::fstatat(folder, terminated.c_str(), &record, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(record.st_mode)) {
        // A name that is not there yet (a folder to make, a file to upload) enters nothing.
        return std::nullopt;
    }
    return identity(record);
}

void OtherAppsData::checkEntry(std::string_view name, int folder) const {
    if (checksNothing()) {
        return;
    }
    struct stat record {};
    if (::fstat(folder, &record) != 0) {
        throw fileTreeFailure(errno);
    }
    const Folder current = identity(record);
    if (containers && *containers == current) {
        throw FileTreeFailure(FileRequestOutcome::denied, "kept out: another application's data");
    }
    if (groupContainers && *groupContainers == current && !ownGroups.contains(std::string(name))) {
        throw FileTreeFailure(FileRequestOutcome::denied, "kept out: another application's data");
    }
    if (keptOut.empty()) {
        return;
    }
    if (holds(keptOut, current)) {
        refuseKeptOut(current);
    }
    if (const auto entry = folderNamed(name, folder); entry && holds(keptOut, *entry)) {
        refuseKeptOut(*entry);
    }
}

void OtherAppsData::refuseKeptOut(const Folder& folder) const {
    throw FileTreeFailure(FileRequestOutcome::denied,
                          holds(programsOwn, folder) ? "kept out: the program's own data"
                                                     : "kept out: another application's data or the desktop's keys");
}

void OtherAppsData::checkFolder(int folder) const {
    if (keptOut.empty()) {
        return;
    }
    struct stat record {};
    if (::fstat(folder, &record) != 0) {
        throw fileTreeFailure(errno);
    }
    if (const auto current = identity(record); holds(keptOut, current)) {
        refuseKeptOut(current);
    }
}

void OtherAppsData::checkFile(std::uint64_t device, std::uint64_t inode) const {
    // Only a file on the device of one of the program's folders can be one of its files.
    if (std::none_of(programsOwn.begin(), programsOwn.end(), [&](const Folder& own) { return own.device == device; })) {
        return;
    }
    // The folders are looked through afresh at every open: the settings and the logs are
    // replaced by new files as they are written. They hold a few dozen entries; the walk of each
    // is bounded all the same, in depth and in entries, whatever else was put there (the secrets,
    // settings and logs come before the cache).
    constexpr int deepest = 4;
    constexpr int mostEntries = 4096;
    for (const auto& top : programFolderPaths) {
        int seen = 0;
        std::error_code error;
        std::filesystem::recursive_directory_iterator entries(
            top, std::filesystem::directory_options::skip_permission_denied, error);
        for (const std::filesystem::recursive_directory_iterator end; !error && entries != end;
             entries.increment(error)) {
            if (++seen > mostEntries) {
                break;
            }
            if (entries.depth() >= deepest) {
                entries.disable_recursion_pending();
            }
            struct stat record {};
            if (::lstat(entries->path().c_str(), &record) == 0 && S_ISREG(record.st_mode) &&
                static_cast<std::uint64_t>(record.st_dev) == device && static_cast<std::uint64_t>(record.st_ino) == inode) {
                throw FileTreeFailure(FileRequestOutcome::denied, "kept out: the program's own data");
            }
        }
    }
}

void OtherAppsData::checkMove(std::string_view name, int folder) const {
    checkEntry(name, folder);
    if (holdingKeptOut.empty()) {
        return;
    }
    if (const auto entry = folderNamed(name, folder); entry && holds(holdingKeptOut, *entry)) {
        throw FileTreeFailure(FileRequestOutcome::denied, "it holds data kept out, which may not be moved away");
    }
}

} // namespace ov
