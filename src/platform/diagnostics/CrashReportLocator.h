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

    /// Also finds the reports Linux writes of `program` run by `uid`: apport's
    /// "_<path, each / a _>.<uid>.crash" and systemd-coredump's "core.<process name>.<uid>.*".
    static CrashReportLocator forProgram(std::string processName, const std::filesystem::path& program, unsigned uid,
                                         std::vector<std::filesystem::path> folders);

    /// The user's crash-report folder under the state folder, then where Linux writes crash
    /// reports: apport's "/var/crash" and systemd-coredump's "/var/lib/systemd/coredump".
    static std::vector<std::filesystem::path> systemFolders();
    /// apport's name for a report of `program` run by `uid`.
    static std::string apportReportName(const std::filesystem::path& program, unsigned uid);
    /// Whether a report is a memory image (systemd-coredump's), which holds what the program held
    /// (its keys among it) and so never leaves this machine.
    static bool isMemoryImage(const std::filesystem::path& report);

    /// Never fails: folders that cannot be listed and entries that cannot be read are skipped.
    std::vector<std::filesystem::path> recentReports(WallClockDate now) const;

    const std::vector<std::string>& processNames() const noexcept { return processNames_; }
    std::int64_t maximumCount() const noexcept { return maximumCount_; }

private:
    bool matchesName(const std::string& name) const;

    std::vector<std::string> processNames_;
    /// Whole names of reports (apport's) and prefixes of memory images (systemd-coredump's).
    std::vector<std::string> exactNames_;
    std::vector<std::string> imagePrefixes_;
    std::vector<std::filesystem::path> folders_;
    TimeSpan maximumAge_;
    std::int64_t maximumCount_;
};

} // namespace ov
