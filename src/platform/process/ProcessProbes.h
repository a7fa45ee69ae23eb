#pragma once

#include "core/time/TimeSpan.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// User plus system CPU time of this process (getrusage), saturating.
struct ProcessCPUTime {
    static TimeSpan current() noexcept;
};

/// The physical memory this process uses: its resident set (anonymous, file-backed and shared
/// pages) from /proc/self/status. None when it cannot be read: a failed reading is not 0 bytes.
struct ProcessMemory {
    static std::optional<std::int64_t> footprint() noexcept;
    /// Parses the "VmRSS:" line of a status text (kB) into bytes.
    static std::optional<std::int64_t> footprint(std::string_view statusText) noexcept;
};

/// A kernel or machine text value by its dotted name, trimmed; none when it is missing or blank.
/// Names the application asks for map to their Linux homes: "kern.osversion" reads the kernel's
/// build version, "hw.model" the machine's product name; any other name reads
/// /proc/sys/<name with dots as slashes>.
struct SystemControlText {
    static std::optional<std::string> value(std::string_view name);
    /// The trimming and validation rules applied to raw bytes: up to the first zero byte, invalid
    /// UTF-8 repaired, white space trimmed at both ends, empty gives none.
    static std::optional<std::string> fromRawBytes(std::string_view bytes);
    static std::filesystem::path pathFor(std::string_view name);
};

} // namespace ov
