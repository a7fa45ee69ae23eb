#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The log files of one role in the log folder: the live file "<Base>.log", the file it was last
/// rotated into, "<Base>-previous.log", and the hidden, always empty lock file ".<Base>.lock" that
/// only carries the advisory lock shared by every process writing these files.
struct LogFileLayout {
    std::filesystem::path folder;
    std::string baseName; ///< "Computer", "Display" or "Onboarding"

    static constexpr std::array<std::string_view, 3> allBaseNames{"Computer", "Display", "Onboarding"};

    std::filesystem::path liveFile() const { return folder / (baseName + ".log"); }
    std::filesystem::path previousFile() const { return folder / (baseName + "-previous.log"); }
    std::filesystem::path lockFile() const { return folder / ("." + baseName + ".lock"); }

    /// The log files in `folder` that exist now: per base name in `allBaseNames` order, the previous
    /// file before the live one. Lock files are never listed.
    static std::vector<std::filesystem::path> existingFiles(const std::filesystem::path& folder);

    bool operator==(const LogFileLayout&) const = default;
};

} // namespace ov
