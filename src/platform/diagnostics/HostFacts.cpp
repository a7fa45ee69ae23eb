/*
 * Gathers what the diagnostics summary tells of this machine from os-release, `uname`, `sysconf`,
 * the boot clock and sysfs. `HostFacts::current` fills one record step by step; a source that
 * fails leaves its field at a default, and the others are still filled. The sysfs part rests on
 * small helpers that list numbered folders, read a first line and turn it into a number, which the
 * two throttling readers combine. Absent and zero stay apart in that part, so a kernel that
 * reports nothing is not shown as one that never throttled.
 */
#include "platform/diagnostics/HostFacts.h"

#include "core/time/Saturating.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <limits>
#include <map>
#include <system_error>

#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace ov {
namespace {

namespace fs = std::filesystem;

/// The first line of a small kernel file, without its line feed; none when it cannot be read.
std::optional<std::string> firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::array<char, 256> buffer{};
    // A short read sets the stream's fail state, so `gcount` decides, not the stream. At most 256
    // bytes are taken; a file that starts with a line feed gives an empty string, not none.
    in.read(buffer.data(), buffer.size());
    if (in.gcount() <= 0) {
        return std::nullopt;
    }
    std::string_view text(buffer.data(), static_cast<std::size_t>(in.gcount()));
    text = text.substr(0, text.find('\n'));
    return std::string(text);
}

std::optional<std::int64_t> number(const fs::path& file) {
    const auto line = firstLine(file);
    if (!line) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto* end = line->data() + line->size();
    const auto [next, error] = std::from_chars(line->data(), end, value);
    // The whole line has to be the number: "42" gives 42, while "42 C", an empty line or a value
    // past 64 bits gives none.
    if (error != std::errc{} || next != end) {
        return std::nullopt;
    }
    return value;
}

/// Entries of `folder` whose names start with `prefix` and go on with digits only.
std::vector<fs::path> numbered(const fs::path& folder, std::string_view prefix) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        // Takes "cpu0" and "cpu12" but neither "cpufreq" nor a bare "cpu".
        if (name.size() > prefix.size() && name.starts_with(prefix) &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

/// Core events are counted per processor; package events once per package, although every
/// processor of the package shows the package's count.
std::optional<std::int64_t> throttleCount(const fs::path& sysfs) {
    std::optional<std::int64_t> total;
    std::map<std::string, std::int64_t> packages;
    for (const auto& cpu : numbered(sysfs / "devices/system/cpu", "cpu")) {
        if (const auto core = number(cpu / "thermal_throttle/core_throttle_count"); core && *core >= 0) {
            total = addingSaturating(total.value_or(0), *core);
        }
        if (const auto package = number(cpu / "thermal_throttle/package_throttle_count"); package && *package >= 0) {
            // The highest reading stands for a package. Two processors of package 0 with core
            // counts 3 and 4 and package counts 5 and 5 give 3 + 4 + 5 = 12, not 17. Without a
            // package id the processor's folder name is the key, so it counts as a package of its
            // own.
            const auto id = firstLine(cpu / "topology/physical_package_id").value_or(cpu.filename().string());
            packages[id] = std::max(packages[id], *package);
            total = total.value_or(0);
        }
    }
    for (const auto& [id, count] : packages) {
        total = addingSaturating(total.value_or(0), count);
    }
    return total;
}

std::optional<bool> pastPassiveTrip(const fs::path& sysfs) {
    // Stays absent until a usable passive trip point is compared; from then on it is false or
    // true, and one zone at or past its point is enough.
    std::optional<bool> past;
    for (const auto& zone : numbered(sysfs / "class/thermal", "thermal_zone")) {
        if (firstLine(zone / "mode") == "disabled") {
            continue;
        }
        const auto temperature = number(zone / "temp");
        if (!temperature) {
            continue;
        }
        // The first number without a type file ends the zone's trip points; 32 bounds the loop.
        for (int trip = 0; trip < 32; ++trip) {
            const auto prefix = "trip_point_" + std::to_string(trip) + "_";
            const auto type = firstLine(zone / (prefix + "type"));
            if (!type) {
                break;
            }
            const auto at = number(zone / (prefix + "temp"));
            if (*type != "passive" || !at || *at <= 0) {
                continue;
            }
            past = past.value_or(false) || *temperature >= *at;
        }
    }
    return past;
}

} // namespace

ThermalThrottling ThermalThrottling::read(const fs::path& sysfs) {
    return ThermalThrottling{.countSinceBoot = throttleCount(sysfs), .now = pastPassiveTrip(sysfs)};
}

std::string HostFacts::distributionName(std::string_view osRelease) {
    std::size_t start = 0;
    while (start < osRelease.size()) {
        auto end = osRelease.find('\n', start);
        if (end == std::string_view::npos) {
            end = osRelease.size();
        }
        const auto line = osRelease.substr(start, end - start);
        if (line.starts_with("PRETTY_NAME=")) {
            // Drops the 12 characters of the key. Quotes go only as a matching pair, and an empty
            // value lets the search go on to later lines.
            auto value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            if (!value.empty()) {
                return std::string(value);
            }
        }
        start = end + 1;
    }
    return "Linux";
}

HostFacts HostFacts::current(std::optional<VPNConfigurations> vpnConfigurations,
                             std::optional<std::string> powerProfile) {
    HostFacts facts;
    std::string osRelease;
    // The second file is read only when the first yields no bytes; with neither, the text stays
    // empty and the name becomes "Linux".
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        std::array<char, 8192> buffer{};
        in.read(buffer.data(), buffer.size());
        if (in.gcount() > 0) {
            osRelease.assign(buffer.data(), static_cast<std::size_t>(in.gcount()));
            break;
        }
    }
    facts.systemDescription = distributionName(osRelease);
    if (utsname names{}; ::uname(&names) == 0) {
        facts.kernelRelease = names.release;
    }
    // `sysconf` answers -1 on failure, which becomes 0 here.
    facts.processorCount = std::max<long>(::sysconf(_SC_NPROCESSORS_CONF), 0);
    facts.activeProcessorCount = std::max<long>(::sysconf(_SC_NPROCESSORS_ONLN), 0);
    const auto pages = ::sysconf(_SC_PHYS_PAGES);
    const auto pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) {
        facts.physicalMemory = ByteCount(multiplyingSaturating<std::int64_t>(pages, pageSize));
    }
    facts.powerProfile = std::move(powerProfile);
    facts.thermalThrottling = ThermalThrottling::read("/sys");
    // `CLOCK_BOOTTIME` runs on during suspend, unlike `CLOCK_MONOTONIC`. 12 s and 500,000,000 ns
    // make 12,500,000,000 ns.
    if (timespec boot{}; ::clock_gettime(CLOCK_BOOTTIME, &boot) == 0) {
        facts.uptime = TimeSpan(addingSaturating(multiplyingSaturating<std::int64_t>(boot.tv_sec, 1'000'000'000),
                                                 static_cast<std::int64_t>(boot.tv_nsec)));
    }
    facts.vpnConfigurations = vpnConfigurations;
    return facts;
}

} // namespace ov
