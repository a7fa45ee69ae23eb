#include "platform/diagnostics/CrashReportLocator.h"
#include "platform/account/HomeFolder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace ov {
namespace {

constexpr std::array<std::string_view, 5> reportExtensions{"ips", "crash", "hang", "spin", "diag"};
constexpr std::string_view nameSeparators = "-_.";

bool hasReportExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    std::string extension = name.substr(dot + 1);
    for (auto& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return std::find(reportExtensions.begin(), reportExtensions.end(), extension) != reportExtensions.end();
}

} // namespace

CrashReportLocator::CrashReportLocator(std::vector<std::string> processNames, std::vector<std::filesystem::path> folders,
                                       TimeSpan maximumAge, std::int64_t maximumCount)
    : folders_(std::move(folders)), maximumAge_(maximumAge), maximumCount_(std::max<std::int64_t>(maximumCount, 0)) {
    for (auto& name : processNames) {
        if (!name.empty()) {
            processNames_.push_back(std::move(name));
        }
    }
}

CrashReportLocator CrashReportLocator::forProgram(std::string processName, const std::filesystem::path& program,
                                                  unsigned uid, std::vector<std::filesystem::path> folders) {
    CrashReportLocator locator({processName}, std::move(folders));
    if (!program.empty()) {
        locator.exactNames_.push_back(apportReportName(program, uid));
    }
    if (!processName.empty()) {
        // The kernel's name of the process, which systemd-coredump uses, keeps 15 bytes.
        locator.imagePrefixes_.push_back("core." + processName.substr(0, 15) + "." + std::to_string(uid) + ".");
    }
    return locator;
}

std::string CrashReportLocator::apportReportName(const std::filesystem::path& program, unsigned uid) {
    std::string name = program.string();
    std::replace(name.begin(), name.end(), '/', '_');
    return name + "." + std::to_string(uid) + ".crash";
}

bool CrashReportLocator::isMemoryImage(const std::filesystem::path& report) {
    return report.filename().string().starts_with("core.");
}

std::vector<std::filesystem::path> CrashReportLocator::systemFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        folders.push_back(std::filesystem::path(state) / "orvane" / "Crash Reports");
    } else if (const auto home = homeFolder()) {
        folders.push_back(*home / ".local" / "state" / "orvane" / "Crash Reports");
    }
    folders.emplace_back("/var/crash");
    folders.emplace_back("/var/lib/systemd/coredump");
    return folders;
}

bool CrashReportLocator::matchesName(const std::string& name) const {
    return std::any_of(processNames_.begin(), processNames_.end(), [&name](const std::string& process) {
        return name.size() > process.size() && name.starts_with(process) &&
               nameSeparators.find(name[process.size()]) != std::string_view::npos;
    });
}

std::vector<std::filesystem::path> CrashReportLocator::recentReports(WallClockDate now) const {
    const double cutoff = now.unixSeconds() - static_cast<double>(maximumAge_.nanoseconds()) / 1e9;
    struct Found {
        std::filesystem::path path;
        double modified;
    };
    std::vector<Found> found;
    for (const auto& folder : folders_) {
        DIR* stream = ::opendir(folder.c_str());
        if (stream == nullptr) {
            continue;
        }
        while (const dirent* entry = ::readdir(stream)) {
            const std::string name(entry->d_name);
            const bool wanted =
                (hasReportExtension(name) && matchesName(name)) ||
                std::find(exactNames_.begin(), exactNames_.end(), name) != exactNames_.end() ||
                std::any_of(imagePrefixes_.begin(), imagePrefixes_.end(),
                            [&name](const std::string& prefix) { return name.starts_with(prefix); });
            if (name == "." || name == ".." || !wanted) {
                continue;
            }
            struct stat record {};
            if (::fstatat(::dirfd(stream), entry->d_name, &record, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(record.st_mode)) {
                continue;
            }
            const double modified = static_cast<double>(record.st_mtim.tv_sec) +
                                    static_cast<double>(record.st_mtim.tv_nsec) / 1e9;
            if (modified >= cutoff) {
                found.push_back({folder / name, modified});
            }
        }
        ::closedir(stream);
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.modified > b.modified; });
    std::vector<std::filesystem::path> reports;
    for (std::size_t index = 0; index < found.size() && static_cast<std::int64_t>(index) < maximumCount_; ++index) {
        reports.push_back(found[index].path);
    }
    return reports;
}

} // namespace ov
