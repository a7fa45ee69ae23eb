#pragma once

#include "core/settings/ScreenshotSettings.h"
#include "core/time/WallClockDate.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov::computer {

/// The pieces of the names screenshots and recordings are saved under: the date in fixed digits,
/// the time in the person's 12- or 24-hour style, a name not yet used in the folder, and the folder.
namespace ScreenshotFileName {

/// "yyyy-MM-dd" in the time zone (an ICU zone id such as "Europe/Paris"), with digits and
/// separators that never depend on the person's locale.
std::string dateText(WallClockDate date, std::string_view timeZone);
/// "HH.mm.ss", or "h.mm.ss a" where the locale (an ICU locale id) uses a 12-hour clock.
std::string timeText(WallClockDate date, std::string_view locale, std::string_view timeZone);
/// The locale's preferred hour field shows a day period; false when the locale gives no pattern.
bool usesTwelveHours(std::string_view locale);

/// What an exclusive creation of one file name found.
enum class Creation : std::uint8_t { created, exists, failed };

/// Candidate names are tried at most this many times before giving up.
inline constexpr std::int64_t maximumAttempts = 10'000;

/// Creates the first free name of base.extension, "base (2).extension", "base (3).extension", ...
/// through `create`, which must create the file exclusively (failing when it exists), so that no
/// other writer can take the name between the check and the write. None when creation fails for
/// another reason or no name is free within `maximumAttempts`.
std::optional<std::string> unique(std::string_view base, std::string_view extension,
                                  const std::function<Creation(const std::string&)>& create);

/// The folder setting when it is not empty, else the desktop; not checked to exist.
std::filesystem::path saveFolder(const ScreenshotSettings& settings, const std::filesystem::path& desktop);

} // namespace ScreenshotFileName

} // namespace ov::computer
