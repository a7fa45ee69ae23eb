#pragma once

#include "core/time/TimeSpan.h"
#include "core/time/WallClockDate.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ov {

/// Finds the recent crash, hang and spin reports of this application's own processes: files
/// named after a process name and a separator ("-", "_" or "."), with a report extension, no
/// older than the window, newest first.
class CrashReportLocator {
public:
    static constexpr TimeSpan defaultMaximumAge = TimeSpan::days(30);
    static constexpr std::int64_t defaultMaximumCount = 10;

    /// Empty process names are dropped; a negative count counts as 0.
    CrashReportLocator(std::vector<std::string> processNames, std::vector<std::filesystem::path> folders,
                       TimeSpan maximumAge = defaultMaximumAge, std::int64_t maximumCount = defaultMaximumCount);

    /// The user's crash-report folder under the state folder, then the system's "/var/crash".
    static std::vector<std::filesystem::path> systemFolders();

    /// Never fails: folders that cannot be listed and entries that cannot be read are skipped.
    std::vector<std::filesystem::path> recentReports(WallClockDate now) const;

    const std::vector<std::string>& processNames() const noexcept { return processNames_; }
    std::int64_t maximumCount() const noexcept { return maximumCount_; }

private:
    bool matchesName(const std::string& name) const;

    std::vector<std::string> processNames_;
    std::vector<std::filesystem::path> folders_;
    TimeSpan maximumAge_;
    std::int64_t maximumCount_;
};

} // namespace ov
