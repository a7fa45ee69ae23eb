#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The folders of other applications' data that computers are kept out of, known by identity
/// (device and inode) so that another path to the same folder is refused the same way.
struct OtherAppsData {
    struct Folder {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const Folder&, const Folder&) = default;
    };

    /// "Library/Containers" of the home folder: nothing inside may be entered.
    std::optional<Folder> containers;
    /// "Library/Group Containers": only the groups this application holds may be entered.
    std::optional<Folder> groupContainers;
    std::set<std::string> ownGroups;
    /// Folders that are not the person's files (this program's own, other applications' sandboxes,
    /// the desktop's secret stores): nothing inside may be reached, and they may not be moved,
    /// trashed or replaced. Listing their parent still shows them.
    std::vector<Folder> keptOut;
    /// The kept-out folders that are the program's own.
    std::vector<Folder> programsOwn;
    /// The folders that hold a kept-out folder, at any depth. They stay open, but may not be moved
    /// or trashed: that would carry a kept-out folder away from the path its owner finds it by,
    /// and the next start, looking the folders up by path again, would leave the moved one open.
    std::vector<Folder> holdingKeptOut;
    /// The program's own folders, whose files (its identity seed, settings, peer records, logs,
    /// approvals) are refused by what they are wherever a computer opens them from: a hard link to
    /// one, or a bind mount of one, in the person's files is the same file.
    std::vector<std::filesystem::path> programFolderPaths;

    /// Looks both folders up under `home`, and each of `keptOutFolders` with its parents, following
    /// links; a field or entry stays absent when its folder is missing or not a folder.
    /// Those of `keptOutFolders` that are also among `programFolders` are told apart in the
    /// reasons of refusals as the program's own data.
    static OtherAppsData make(const std::filesystem::path& home, std::set<std::string> ownGroups,
                              const std::vector<std::filesystem::path>& keptOutFolders = {},
                              const std::vector<std::filesystem::path>& programFolders = {});

    /// Whether a step from the open `folder` into `name`, or an operation on `name` there, is
    /// allowed; throws `denied`, or the failure of a failed status read.
    void checkEntry(std::string_view name, int folder) const;
    /// Refuses an open folder that is kept out.
    void checkFolder(int folder) const;
    /// As `checkEntry`, and refuses moving or trashing a folder that holds a kept-out folder.
    void checkMove(std::string_view name, int folder) const;
    /// Refuses a file opened for a computer that is one of the program's own files (by device and
    /// inode), whatever name led to it.
    void checkFile(std::uint64_t device, std::uint64_t inode) const;

    friend bool operator==(const OtherAppsData&, const OtherAppsData&) = default;

private:
    bool checksNothing() const noexcept {
        return !containers && !groupContainers && keptOut.empty() && programFolderPaths.empty();
    }
    /// Refuses reaching the kept-out `folder`, with the reason the log tells.
    [[noreturn]] void refuseKeptOut(const Folder& folder) const;
    /// The identity of `name` in `folder` when it is a folder, links not followed.
    static std::optional<Folder> folderNamed(std::string_view name, int folder);
};

} // namespace ov
