#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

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

    /// Looks both folders up under `home`, following links; a field stays absent when its folder
    /// is missing or not a folder.
    static OtherAppsData make(const std::filesystem::path& home, std::set<std::string> ownGroups);

    /// Whether a step from the open `folder` into `name` is allowed; throws `denied`, or the
    /// failure of a failed status read.
    void checkEntry(std::string_view name, int folder) const;

    friend bool operator==(const OtherAppsData&, const OtherAppsData&) = default;
};

} // namespace ov
