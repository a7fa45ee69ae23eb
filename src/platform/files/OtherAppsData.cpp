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
                                  const std::vector<std::filesystem::path>& keptOutFolders) {
    OtherAppsData data{.containers = folderAt(home / "Library" / "Containers"),
                       .groupContainers = folderAt(home / "Library" / "Group Containers"),
                       .ownGroups = std::move(ownGroups),
                       .keptOut = {},
                       .holdingKeptOut = {}};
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
        throw FileTreeFailure(FileRequestOutcome::denied);
    }
    if (groupContainers && *groupContainers == current && !ownGroups.contains(std::string(name))) {
        throw FileTreeFailure(FileRequestOutcome::denied);
    }
    if (keptOut.empty()) {
        return;
    }
    if (holds(keptOut, current)) {
        throw FileTreeFailure(FileRequestOutcome::denied);
    }
    if (const auto entry = folderNamed(name, folder); entry && holds(keptOut, *entry)) {
        throw FileTreeFailure(FileRequestOutcome::denied);
    }
}

void OtherAppsData::checkFolder(int folder) const {
    if (keptOut.empty()) {
        return;
    }
    struct stat record {};
    if (::fstat(folder, &record) != 0) {
        throw fileTreeFailure(errno);
    }
    if (holds(keptOut, identity(record))) {
        throw FileTreeFailure(FileRequestOutcome::denied);
    }
}

void OtherAppsData::checkMove(std::string_view name, int folder) const {
    checkEntry(name, folder);
    if (holdingKeptOut.empty()) {
        return;
    }
    if (const auto entry = folderNamed(name, folder); entry && holds(holdingKeptOut, *entry)) {
        throw FileTreeFailure(FileRequestOutcome::denied);
    }
}

} // namespace ov
