#include "platform/files/OtherAppsData.h"

#include "platform/files/FileStatus.h"
#include "platform/files/FileTreeErrors.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ov {
namespace {

std::optional<OtherAppsData::Folder> folderAt(const std::filesystem::path& path) {
    struct stat record {};
    if (::fstatat(AT_FDCWD, path.c_str(), &record, 0) != 0 || !S_ISDIR(record.st_mode)) {
        return std::nullopt;
    }
    return OtherAppsData::Folder{static_cast<std::uint64_t>(record.st_dev), static_cast<std::uint64_t>(record.st_ino)};
}

} // namespace

OtherAppsData OtherAppsData::make(const std::filesystem::path& home, std::set<std::string> ownGroups) {
    return OtherAppsData{.containers = folderAt(home / "Library" / "Containers"),
                         .groupContainers = folderAt(home / "Library" / "Group Containers"),
                         .ownGroups = std::move(ownGroups)};
}

void OtherAppsData::checkEntry(std::string_view name, int folder) const {
    if (!containers && !groupContainers) {
        return;
    }
    struct stat record {};
    if (::fstat(folder, &record) != 0) {
        throw fileTreeFailure(errno);
    }
    const Folder current{static_cast<std::uint64_t>(record.st_dev), static_cast<std::uint64_t>(record.st_ino)};
    if (containers && *containers == current) {
        throw FileTreeFailure(FileRequestOutcome::denied);
    }
    if (groupContainers && *groupContainers == current && !ownGroups.contains(std::string(name))) {
        throw FileTreeFailure(FileRequestOutcome::denied);
    }
}

} // namespace ov
