/*
 * Lists the log files present in a folder by building the layout of each known base name and
 * testing its two paths.
 */
#include "platform/logging/LogFileLayout.h"

#include <system_error>

namespace ov {

std::vector<std::filesystem::path> LogFileLayout::existingFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto baseName : allBaseNames) {
        const LogFileLayout layout{folder, std::string(baseName)};
        for (const auto& path : {layout.previousFile(), layout.liveFile()}) {
            // A path that cannot be examined is left out instead of throwing.
            std::error_code error;
            if (std::filesystem::is_regular_file(path, error)) {
                files.push_back(path);
            }
        }
    }
    return files;
}

} // namespace ov
