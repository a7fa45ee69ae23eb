#pragma once

#include "core/time/WallClockDate.h"
#include "platform/logging/LogLineFormatter.h"

#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// The diagnostics archive's base name: product, "Diagnostics", qualifier (each reduced to ASCII
/// letters and digits joined by single hyphens, empty parts dropped) and the local time stamp,
/// e.g. "Orvane-Diagnostics-display-2026-12-12-172332".
struct ArchiveNaming {
    static std::string baseName(std::string_view product, const std::optional<std::string>& qualifier,
                                WallClockDate date, const LogTimeZone& timeZone);

    /// Keeps ASCII letters and digits; apostrophes vanish without splitting a word; every run of
    /// anything else (a character of several scalars, non-ASCII, punctuation, blanks) becomes one
    /// "-", never leading or trailing. "Tom's  Mac 2" gives "Toms-Mac-2".
    static std::string slug(std::string_view text);
    /// "yyyy-MM-dd-HHmmss" in the zone.
    static std::string stamp(WallClockDate date, const LogTimeZone& timeZone);
};

} // namespace ov
